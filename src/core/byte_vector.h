// A growable byte array for sequence codes and other texts of chromosome size.
//
// It behaves like std::vector<std::uint8_t> with two differences that matter
// on genomes:
// - Large blocks come straight from the kernel as 2 MiB-aligned mappings
//   marked for transparent huge pages, and grow by moving their page tables
//   (mremap) instead of copying their bytes. Every page that is touched for
//   the first time costs a fault, and on virtual machines a dear one.
// - Copies share their bytes until one side is changed (copy on write), and
//   slice() gives a part of an array without copying it. A piece cut out of a
//   chromosome thus costs no memory until something changes it.
// Every non-const accessor makes the array's bytes its own first, so values
// behave exactly as independent copies; a pointer taken from a non-const
// data() stays valid only until the array is next copied or resized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

class ByteVector {
 public:
  using value_type = std::uint8_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = std::uint8_t&;
  using const_reference = const std::uint8_t&;
  using pointer = std::uint8_t*;
  using const_pointer = const std::uint8_t*;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ByteVector() noexcept = default;
  explicit ByteVector(size_type n) { resize(n); }
  ByteVector(size_type n, std::uint8_t value) { assign(n, value); }
  ByteVector(std::initializer_list<std::uint8_t> values) { assign(values.begin(), values.end()); }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  ByteVector(It first, It last) { assign(first, last); }
  ByteVector(const ByteVector& other) noexcept { share(other); }
  ByteVector(ByteVector&& other) noexcept { swap(other); }
  ByteVector& operator=(const ByteVector& other) noexcept {
    if (this != &other) {
      ByteVector copy(other);
      swap(copy);
    }
    return *this;
  }
  ByteVector& operator=(ByteVector&& other) noexcept {
    ByteVector(std::move(other)).swap(*this);
    return *this;
  }
  ByteVector& operator=(std::initializer_list<std::uint8_t> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  ~ByteVector() {
    if (block_ != nullptr) release();  // no call for the many that end empty (moved from, never filled)
  }

  /// Bytes [from, to) of this array, sharing them until either side changes.
  ByteVector slice(size_type from, size_type to) const noexcept;
  /// Makes this array source.slice(from, to) in place, without a temporary
  /// array in between (a piece cut per read).
  void assignSlice(const ByteVector& source, size_type from, size_type to) noexcept;

  /// True when another array shares these bytes (writing would copy them first).
  bool shared() const noexcept { return !isOwner(); }

  /// Moves the bytes into storage of their own size when the storage they
  /// lie in is more than twice as large: a short slice kept long after the
  /// chromosome it was cut from then no longer keeps that chromosome alive.
  void compact();

  size_type size() const noexcept { return size_; }
  size_type capacity() const noexcept { return isOwner() ? capacity_ : size_; }
  bool empty() const noexcept { return size_ == 0; }

  const std::uint8_t* data() const noexcept { return data_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const std::uint8_t& operator[](size_type i) const noexcept { return data_[i]; }
  const std::uint8_t& front() const noexcept { return data_[0]; }
  const std::uint8_t& back() const noexcept { return data_[size_ - 1]; }

  std::uint8_t* data() {
    own();
    return data_;
  }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  std::uint8_t& operator[](size_type i) { return data()[i]; }
  std::uint8_t& front() { return data()[0]; }
  std::uint8_t& back() { return data()[size_ - 1]; }

  void reserve(size_type n) {
    if (!isOwner() || n > capacity_) reallocate(n > size_ ? n : size_);
  }
  /// New bytes are left as they are (not zeroed): callers fill what they add.
  void resizeUninitialized(size_type n) {
    reserve(n);
    size_ = n;
  }
  /// Makes this a new array of n bytes left as they are (not zeroed), to be
  /// written in a few scattered places only (a record read in stretches
  /// through an index): a large array then takes small pages from the start,
  /// so that each write, its own header's included, costs the page it
  /// touches rather than a huge page cleared. Its mapping takes huge pages
  /// again when it is given back.
  void resizeForScatteredWrites(size_type n);
  void resize(size_type n) { resize(n, 0); }
  void resize(size_type n, std::uint8_t value) {
    if (n > size_) {
      reserve(n);
      std::memset(data_ + size_, value, n - size_);
    }
    size_ = n;
  }
  void clear() noexcept {
    if (!isOwner()) release();
    size_ = 0;
  }
  void push_back(std::uint8_t value) {
    if (!isOwner() || size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() noexcept { --size_; }
  void append(const void* bytes, size_type n) {
    if (n == 0) return;
    if (!isOwner() || size_ + n > capacity_) {
      if (isInside(static_cast<const std::uint8_t*>(bytes))) {
        ByteVector copy(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + n);
        append(copy.data_, n);
        return;
      }
      grow(size_ + n);
    }
    std::memmove(data_ + size_, bytes, n);
    size_ += n;
  }
  void assign(size_type n, std::uint8_t value) {
    clear();
    resize(n, value);
  }
  template <class It>
  void assign(It first, It last) {
    if constexpr (std::is_pointer_v<It>) {
      if (isInside(first)) {  // a part of this array itself
        ByteVector copy(first, last);
        swap(copy);
        return;
      }
    }
    clear();
    insert(end(), first, last);
  }
  iterator insert(const_iterator pos, std::uint8_t value) { return insert(pos, size_type{1}, value); }
  iterator insert(const_iterator pos, size_type n, std::uint8_t value) {
    size_type at = openGap(pos, n);
    if (n > 0) std::memset(data_ + at, value, n);
    return data_ + at;
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  iterator insert(const_iterator pos, It first, It last) {
    size_type at = static_cast<size_type>(pos - data_);
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<It>::iterator_category>) {
      size_type n = static_cast<size_type>(std::distance(first, last));
      if constexpr (std::is_pointer_v<It>) {
        if (n > 0 && isInside(first)) {  // the source lies inside this array
          ByteVector copy(first, last);
          return insert(data_ + at, copy.data_, copy.data_ + n);
        }
      }
      at = openGap(data_ + at, n);
      for (size_type i = 0; i < n; ++i, ++first) data_[at + i] = static_cast<std::uint8_t>(*first);
    } else {
      for (; first != last; ++first, ++at) insert(data_ + at, static_cast<std::uint8_t>(*first));
    }
    return data_ + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    size_type at = static_cast<size_type>(first - data_);
    size_type n = static_cast<size_type>(last - first);
    own();
    if (n > 0) std::memmove(data_ + at, data_ + at + n, size_ - at - n);
    size_ -= n;
    return data_ + at;
  }
  void shrink_to_fit() {
    if (size_ == 0) {
      release();
    } else if (isOwner() && size_ < capacity_) {
      reallocate(size_);
    }
  }
  void swap(ByteVector& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  friend bool operator==(const ByteVector& a, const ByteVector& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  // Storage shared by arrays and their slices: this header, then the bytes.
  struct Block {
    std::size_t refs;   // arrays that use the block
    std::size_t bytes;  // room after the header
    bool mapped;        // a huge-page mapping of exactly header + bytes; else malloc'd
    bool scattered;     // mapped with small pages for now (resizeForScatteredWrites)
    std::size_t pad;    // keeps the bytes 32-byte aligned
  };
  static std::uint8_t* bytesOf(Block* block) noexcept { return reinterpret_cast<std::uint8_t*>(block + 1); }

  // True when no other array shares the bytes, so they may be written and
  // grown in place (an array without a block owns its nothing).
  bool isOwner() const noexcept { return block_ == nullptr || block_->refs == 1; }
  template <class It>
  bool isInside(It it) const {
    if constexpr (std::is_pointer_v<It>) {
      auto p = reinterpret_cast<const std::uint8_t*>(&*it);
      return data_ != nullptr && p >= data_ && p <= data_ + size_;
    } else {
      return false;
    }
  }
  void own() {
    if (!isOwner()) reallocate(size_);
  }
  size_type openGap(const_iterator pos, size_type n) {
    size_type at = static_cast<size_type>(pos - data_);
    if (!isOwner() || size_ + n > capacity_) grow(size_ + n);
    if (n > 0 && size_ > at) std::memmove(data_ + at + n, data_ + at, size_ - at);
    size_ += n;
    return at;
  }
  void share(const ByteVector& other) noexcept;
  void grow(size_type need);
  void reallocate(size_type capacity);
  void release() noexcept;

  Block* block_ = nullptr;      // the shared storage, or null when there is none
  std::uint8_t* data_ = nullptr;  // first byte of this array inside the block
  size_type size_ = 0;
  size_type capacity_ = 0;      // bytes from data_ to the block's end
};

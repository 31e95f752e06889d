// A growable byte array for sequence codes and other texts of chromosome size.
//
// It behaves like std::vector<std::uint8_t>, but large blocks come straight
// from the kernel as 2 MiB-aligned mappings marked for transparent huge pages,
// and grow by moving their page tables (mremap) instead of copying their bytes.
// On a genome this saves most of the page faults and TLB misses that a chain of
// doubling copies of small-page memory costs.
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
  ByteVector(const ByteVector& other) { assign(other.begin(), other.end()); }
  ByteVector(ByteVector&& other) noexcept { swap(other); }
  ByteVector& operator=(const ByteVector& other) {
    if (this != &other) assign(other.begin(), other.end());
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
  ~ByteVector() { release(); }

  size_type size() const noexcept { return size_; }
  size_type capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  std::uint8_t& operator[](size_type i) noexcept { return data_[i]; }
  const std::uint8_t& operator[](size_type i) const noexcept { return data_[i]; }
  std::uint8_t& front() noexcept { return data_[0]; }
  std::uint8_t& back() noexcept { return data_[size_ - 1]; }
  const std::uint8_t& front() const noexcept { return data_[0]; }
  const std::uint8_t& back() const noexcept { return data_[size_ - 1]; }

  void reserve(size_type n) {
    if (n > capacity_) reallocate(n);
  }
  /// New bytes are left as they are (not zeroed): callers fill what they add.
  void resizeUninitialized(size_type n) {
    reserve(n);
    size_ = n;
  }
  void resize(size_type n) { resize(n, 0); }
  void resize(size_type n, std::uint8_t value) {
    if (n > size_) {
      reserve(n);
      std::memset(data_ + size_, value, n - size_);
    }
    size_ = n;
  }
  void clear() noexcept { size_ = 0; }
  void push_back(std::uint8_t value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() noexcept { --size_; }
  void append(const void* bytes, size_type n) {
    if (n == 0) return;
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  void assign(size_type n, std::uint8_t value) {
    size_ = 0;
    resize(n, value);
  }
  template <class It>
  void assign(It first, It last) {
    size_ = 0;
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
      ByteVector copy;  // the source may lie inside this array
      if (n > 0 && isInside(first)) {
        copy.assign(first, last);
        return insert(pos, copy.begin(), copy.end());
      }
      at = openGap(pos, n);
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
    if (n > 0) std::memmove(data_ + at, data_ + at + n, size_ - at - n);
    size_ -= n;
    return data_ + at;
  }
  void shrink_to_fit() {
    if (size_ == 0) {
      release();
    } else if (size_ < capacity_) {
      reallocate(size_);
    }
  }
  void swap(ByteVector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
  }
  friend bool operator==(const ByteVector& a, const ByteVector& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  template <class It>
  bool isInside(It it) const {
    if constexpr (std::is_pointer_v<It>) {
      auto p = reinterpret_cast<const std::uint8_t*>(it);
      return data_ != nullptr && p >= data_ && p <= data_ + size_;
    } else {
      return false;
    }
  }
  size_type openGap(const_iterator pos, size_type n) {
    size_type at = static_cast<size_type>(pos - data_);
    if (size_ + n > capacity_) grow(size_ + n);
    if (n > 0 && size_ > at) std::memmove(data_ + at + n, data_ + at, size_ - at);
    size_ += n;
    return at;
  }
  void grow(size_type need);
  void reallocate(size_type capacity);
  void release() noexcept;

  std::uint8_t* data_ = nullptr;
  size_type size_ = 0;
  size_type capacity_ = 0;
  bool mapped_ = false;  // data_ is a huge-page mapping of capacity_ bytes
};

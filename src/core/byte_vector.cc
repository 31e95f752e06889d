#include "core/byte_vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;  // the huge page size
constexpr std::size_t kMapFrom = kHuge;               // smaller blocks stay with malloc

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Maps `size` bytes starting at a huge-page boundary, marked for huge pages.
// Returns null when the kernel refuses.
void* mapAligned(std::size_t size) {
  std::size_t span = size + kHuge;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = roundUp(base, kHuge);
  if (aligned > base) ::munmap(raw, aligned - base);
  std::uintptr_t tail = aligned + size;
  std::uintptr_t spanEnd = base + span;
  if (spanEnd > tail) ::munmap(reinterpret_cast<void*>(tail), spanEnd - tail);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// The last large block given back, kept for the next large request: a stream
// of chromosomes or long reads then writes into pages that are already
// there instead of having the kernel clear fresh ones for every record
// (which costs more than reading the bytes). One block for the process, the
// largest seen, so memory stays at the size of the longest record: with
// --threads the workers give back the blocks the reader asks for again.
struct SpareBlock {
  void* mapping = nullptr;
  std::size_t size = 0;  // bytes mapped, header included
  ~SpareBlock() {
    if (mapping != nullptr) ::munmap(mapping, size);
  }
};
SpareBlock spare;
std::mutex spareMutex;  // taken once per block of at least kMapFrom bytes

// A mapping of at least `size` bytes: the spare one when it is large enough.
void* takeMapping(std::size_t size, std::size_t& mapped) {
  std::lock_guard lock(spareMutex);
  if (spare.mapping != nullptr && spare.size >= size) {
    void* block = spare.mapping;
    mapped = spare.size;
    spare.mapping = nullptr;
    spare.size = 0;
    return block;
  }
  mapped = size;
  return mapAligned(size);
}

void giveBackMapping(void* mapping, std::size_t size) {
  std::lock_guard lock(spareMutex);
  if (spare.mapping != nullptr) {
    if (spare.size >= size) {
      ::munmap(mapping, size);
      return;
    }
    ::munmap(spare.mapping, spare.size);
  }
  spare.mapping = mapping;
  spare.size = size;
}

// Memory that cannot be had now is waited for, as everywhere in the program.
void waitForMemory() {
  if (std::new_handler handler = std::get_new_handler()) {
    handler();
  } else {
    throw std::bad_alloc();
  }
}

}  // namespace

void ByteVector::share(const ByteVector& other) noexcept {
  block_ = other.block_;
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  if (block_ != nullptr) ++block_->refs;
}

ByteVector ByteVector::slice(size_type from, size_type to) const noexcept {
  ByteVector part;
  if (to <= from) return part;
  part.share(*this);
  part.data_ = data_ + from;
  part.size_ = to - from;
  part.capacity_ = capacity_ - from;
  return part;
}

void ByteVector::assignSlice(const ByteVector& source, size_type from, size_type to) noexcept {
  if (to <= from) {
    release();
    return;
  }
  // The source's block is taken before this array lets go of its own, which
  // may be the same one.
  Block* const block = source.block_;
  std::uint8_t* const data = source.data_ + from;
  const size_type capacity = source.capacity_ - from;
  if (block != nullptr) ++block->refs;
  release();
  block_ = block;
  data_ = data;
  size_ = to - from;
  capacity_ = capacity;
}

void ByteVector::compact() {
  if (block_ == nullptr || block_->bytes / 2 <= size_) return;
  if (size_ == 0) {
    release();
    return;
  }
  ByteVector own(data_, data_ + size_);
  swap(own);
}

void ByteVector::grow(size_type need) {
  size_type capacity = std::max(need, capacity_ < 64 ? size_type{64} : capacity_ * 2);
  reallocate(capacity);
}

void ByteVector::reallocate(size_type capacity) {
  capacity = std::max(capacity, size_);
  if (capacity == 0) {
    release();
    return;
  }
  const std::size_t header = sizeof(Block);
  const bool inPlace = block_ != nullptr && block_->refs == 1 && data_ == bytesOf(block_);
  Block* block = nullptr;

  if (header + capacity < kMapFrom) {
    if (inPlace && !block_->mapped) {
      // The block is ours alone: let malloc grow or shrink it where it stands.
      for (;;) {
        block = static_cast<Block*>(std::realloc(block_, header + capacity));
        if (block != nullptr) break;
        waitForMemory();
      }
      block->bytes = capacity;
      block_ = block;
      data_ = bytesOf(block);
      capacity_ = capacity;
      return;
    }
    for (;;) {
      block = static_cast<Block*>(std::malloc(header + capacity));
      if (block != nullptr) break;
      waitForMemory();
    }
    block->mapped = false;
    block->scattered = false;
    block->bytes = capacity;
  } else {
    const std::size_t mapping = roundUp(header + capacity, kHuge);
    if (inPlace && block_->mapped && mapping > header + block_->bytes) {
      // Move the pages already written into a larger aligned mapping instead
      // of copying their bytes.
      void* target = mapAligned(mapping);
      while (target == nullptr) {
        waitForMemory();
        target = mapAligned(mapping);
      }
      const std::size_t old = header + block_->bytes;
      if (::mremap(block_, old, old, MREMAP_MAYMOVE | MREMAP_FIXED, target) != MAP_FAILED) {
        block = static_cast<Block*>(target);
        block->bytes = mapping - header;
        block_ = block;
        data_ = bytesOf(block);
        capacity_ = block->bytes;
        return;
      }
      ::munmap(target, mapping);
    }
    std::size_t mapped = mapping;
    void* fresh = takeMapping(mapping, mapped);
    while (fresh == nullptr) {
      waitForMemory();
      fresh = takeMapping(mapping, mapped);
    }
    block = static_cast<Block*>(fresh);
    block->mapped = true;
    block->scattered = false;
    block->bytes = mapped - header;
  }
  block->refs = 1;
  if (size_ > 0) std::memcpy(bytesOf(block), data_, size_);
  size_type size = size_;
  release();
  block_ = block;
  data_ = bytesOf(block);
  size_ = size;
  capacity_ = block->bytes;
}

void ByteVector::resizeForScatteredWrites(size_type n) {
  release();
  const std::size_t header = sizeof(Block);
  if (header + n < kMapFrom) {
    resizeUninitialized(n);
    return;
  }
  const std::size_t mapping = roundUp(header + n, kHuge);
  std::size_t mapped = mapping;
  void* fresh = takeMapping(mapping, mapped);
  while (fresh == nullptr) {
    waitForMemory();
    fresh = takeMapping(mapping, mapped);
  }
  // Small pages before the header is written: a fresh mapping would clear
  // a huge page for it (milliseconds on a virtual machine).
  ::madvise(fresh, mapped, MADV_NOHUGEPAGE);
  Block* block = static_cast<Block*>(fresh);
  block->refs = 1;
  block->mapped = true;
  block->scattered = true;
  block->bytes = mapped - header;
  block_ = block;
  data_ = bytesOf(block);
  size_ = n;
  capacity_ = block->bytes;
}

void ByteVector::release() noexcept {
  if (block_ != nullptr && --block_->refs == 0) {
    if (block_->mapped) {
      if (block_->scattered) ::madvise(block_, sizeof(Block) + block_->bytes, MADV_HUGEPAGE);
      giveBackMapping(block_, sizeof(Block) + block_->bytes);
    } else {
      std::free(block_);
    }
  }
  block_ = nullptr;
  data_ = nullptr;
  size_ = capacity_ = 0;
}

#include "core/byte_vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;  // the huge page size
constexpr std::size_t kMapFrom = kHuge;               // smaller blocks stay with malloc

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Reserves `size` bytes of address space starting at a huge-page boundary.
// Returns null when the kernel refuses.
std::uint8_t* reserveAligned(std::size_t size) {
  std::size_t span = size + kHuge;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = roundUp(base, kHuge);
  if (aligned > base) ::munmap(raw, aligned - base);
  std::uintptr_t tail = aligned + size;
  std::uintptr_t spanEnd = base + span;
  if (spanEnd > tail) ::munmap(reinterpret_cast<void*>(tail), spanEnd - tail);
  return reinterpret_cast<std::uint8_t*>(aligned);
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

void ByteVector::grow(size_type need) {
  size_type capacity = std::max(need, capacity_ < 64 ? size_type{64} : capacity_ * 2);
  reallocate(capacity);
}

void ByteVector::reallocate(size_type capacity) {
  if (capacity < kMapFrom) {
    if (mapped_) {
      // Shrinking a mapping into a small block.
      for (;;) {
        auto* block = static_cast<std::uint8_t*>(std::malloc(capacity));
        if (block != nullptr) {
          std::memcpy(block, data_, std::min(size_, capacity));
          ::munmap(data_, capacity_);
          data_ = block;
          break;
        }
        waitForMemory();
      }
      mapped_ = false;
    } else {
      for (;;) {
        auto* block = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
        if (block != nullptr) {
          data_ = block;
          break;
        }
        waitForMemory();
      }
    }
    capacity_ = capacity;
    size_ = std::min(size_, capacity_);
    return;
  }

  capacity = roundUp(capacity, kHuge);
  for (;;) {
    std::uint8_t* block = reserveAligned(capacity);
    if (block != nullptr) {
      ::madvise(block, capacity, MADV_HUGEPAGE);
      if (mapped_) {
        // Move the pages already written instead of copying their bytes.
        if (capacity >= capacity_ &&
            ::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, block) != MAP_FAILED) {
          data_ = block;
        } else {
          std::memcpy(block, data_, std::min(size_, capacity));
          ::munmap(data_, capacity_);
          data_ = block;
        }
      } else {
        if (size_ > 0) std::memcpy(block, data_, size_);
        std::free(data_);
        data_ = block;
      }
      break;
    }
    waitForMemory();
  }
  mapped_ = true;
  capacity_ = capacity;
  size_ = std::min(size_, capacity_);
}

void ByteVector::release() noexcept {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

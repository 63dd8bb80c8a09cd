/*
 * Switches between owned and lent memory, allocating only when a request exceeds the current
 * capacity.
 */
#include "base/ByteBuffer.h"

#include <new>

#include "base/RunError.h"

namespace pimbrook {

void ByteBuffer::ResizeDiscarding(std::size_t size) {
  if (size > capacity_) {
    // Freed first so that old and new never coexist; the cleared fields leave an empty buffer if
    // allocation fails.
    bytes_.reset();
    data_ = nullptr;
    capacity_ = 0;
    try {
      bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
      size_ = 0;
      throw RunError(Fault::kOutOfMemory);
    }
    data_ = bytes_.get();
    capacity_ = size;
  }
  size_ = size;
}

void ByteBuffer::Lend(std::span<std::uint8_t> room) noexcept {
  bytes_.reset();
  data_ = room.data();
  capacity_ = room.size();
  size_ = 0;
}

}  // namespace pimbrook

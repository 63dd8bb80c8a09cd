#include "base/ByteBuffer.h"

#include <new>

#include "base/RunError.h"

namespace pimbrook {

void ByteBuffer::ResizeDiscarding(std::size_t size) {
  if (size > capacity_) {
    bytes_.reset();
    capacity_ = 0;
    try {
      bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
      size_ = 0;
      throw RunError(Fault::kOutOfMemory);
    }
    capacity_ = size;
  }
  size_ = size;
}

}  // namespace pimbrook

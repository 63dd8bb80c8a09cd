/*
 * Allocates, enlarges and frees the buffer's aligned memory, or works in room lent by a caller,
 * which it never frees because bytes_ is null meanwhile.
 */
#include "base/ByteBuffer.h"

#include <cstring>
#include <new>

#include "base/RunError.h"

namespace pimbrook {

void ByteBuffer::Grow(std::size_t size) {
  // The old memory goes first, so that both are never held at once; a failure then leaves an empty
  // buffer.
  bytes_.reset();
  data_ = nullptr;
  capacity_ = 0;
  bytes_.reset(static_cast<std::uint8_t*>(
      ::operator new (size, std::align_val_t{kAlignment}, std::nothrow)));
  if (!bytes_) {
    size_ = 0;
    throw RunError(Fault::kOutOfMemory);
  }
  data_ = bytes_.get();
  capacity_ = size;
}

void ByteBuffer::ResizeKeeping(std::size_t size) {
  if (size > capacity_) {
    // Grown apart, so that a failed allocation throws with this buffer's contents intact.
    ByteBuffer larger;
    larger.Grow(size);
    if (size_ != 0) std::memcpy(larger.data_, data_, size_);
    larger.size_ = size_;
    *this = std::move(larger);
  }
  size_ = size;
}

// Must name the same alignment as the operator new in Grow.
void ByteBuffer::Free::operator()(std::uint8_t* bytes) const noexcept {
  ::operator delete (bytes, std::align_val_t{kAlignment});
}

void ByteBuffer::Lend(std::span<std::uint8_t> room) noexcept {
  bytes_.reset();
  data_ = room.data();
  capacity_ = room.size();
  size_ = 0;
}

}  // namespace pimbrook

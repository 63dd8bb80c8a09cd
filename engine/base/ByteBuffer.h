#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace pimbrook {

// A growable byte buffer that never zero-fills: every byte handed out is written before it is read.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  // A moved-from buffer is empty, ready to be used again.
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  // Makes room for `size` bytes, keeping the allocation when it is large enough already. The
  // contents are not kept. Throws an out-of-memory RunError when the memory cannot be had.
  void ResizeDiscarding(std::size_t size);

  // Makes `room` the buffer's memory, owned by the caller, so that what is written next lands
  // there without a copy as long as it fits; a larger size moves to memory of the buffer's own.
  void Lend(std::span<std::uint8_t> room) noexcept;

  std::uint8_t* Data() noexcept { return data_; }
  const std::uint8_t* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }
  std::size_t Capacity() const noexcept { return capacity_; }
  std::span<const std::uint8_t> View() const noexcept { return {data_, size_}; }
  std::span<std::uint8_t> View() noexcept { return {data_, size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint8_t* data_ = nullptr;  // bytes_, or the lent room
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace pimbrook

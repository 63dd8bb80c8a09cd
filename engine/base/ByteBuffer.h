#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pimbrook {

// A growable byte buffer that never zero-fills: every byte handed out is written before it is read.
class ByteBuffer {
 public:
  // Makes room for `size` bytes, keeping the allocation when it is large enough already. The
  // contents are not kept. Throws an out-of-memory RunError when the memory cannot be had.
  void ResizeDiscarding(std::size_t size);

  std::uint8_t* Data() noexcept { return bytes_.get(); }
  const std::uint8_t* Data() const noexcept { return bytes_.get(); }
  std::size_t Size() const noexcept { return size_; }
  std::span<const std::uint8_t> View() const noexcept { return {bytes_.get(), size_}; }
  std::span<std::uint8_t> View() noexcept { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace pimbrook

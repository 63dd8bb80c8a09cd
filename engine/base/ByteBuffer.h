#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace pimbrook {

// A growable byte buffer that never zero-fills: every byte handed out is written before it is read.
//
// Its memory starts on a cache line. The kernel copies a file's pages to and from memory with
// `rep movsb`, which on some processors runs at a quarter of its speed where the destination lies
// 1 to 32 bytes past the source within a page: a ROM read in 1 MiB pieces into memory fresh from
// the allocator (16 bytes into its pages) took 20-30 ms instead of 5-7 for 43 MiB, the first
// extraction of every process paying it (bench/ExtractBench: BM_CliExtract). A destination at a
// multiple of 64 from a page start never falls there for reads from a page start.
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
  // Inline while the room suffices: a buffer reused for many tiny blocks only resizes.
  void ResizeDiscarding(std::size_t size) {
    if (size > capacity_) Grow(size);
    size_ = size;
  }

  // Makes the buffer `size` bytes long, keeping its contents: in place while the allocation is
  // large enough, else copied once into a larger one.
  void ResizeKeeping(std::size_t size);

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
  void Grow(std::size_t size);

  static constexpr std::size_t kAlignment = 64;
  struct Free {
    void operator()(std::uint8_t* bytes) const noexcept;
  };

  std::unique_ptr<std::uint8_t[], Free> bytes_;
  std::uint8_t* data_ = nullptr;  // bytes_, or the lent room
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace pimbrook

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pimbrook {

// How many processors this process may run on.
unsigned UsableProcessors();

// How many threads of the whole machine, besides the caller, are ready to run at this moment; 0
// where the system does not tell.
unsigned OtherRunnableThreads();

// Memory of its own for a buffer written and read over and over, such as a ring between threads.
// Where the system allows, it comes in large pages, so that the first touch of it costs a fault
// per 2 MiB rather than per 4 KiB: on a virtual machine such a fault costs microseconds. Not
// zero-filled for the caller's sake: every byte is written before it is read. Throws an
// out-of-memory RunError.
class RingMemory {
 public:
  explicit RingMemory(std::size_t size);
  RingMemory(const RingMemory&) = delete;
  RingMemory& operator=(const RingMemory&) = delete;
  ~RingMemory();

  std::span<std::uint8_t> Bytes() const noexcept { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace pimbrook

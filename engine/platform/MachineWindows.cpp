#include <windows.h>

#include <bit>

#include "base/RunError.h"
#include "platform/Machine.h"

namespace pimbrook {

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
    return static_cast<unsigned>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

// The system keeps no count of runnable threads that a process may read cheaply.
unsigned OtherRunnableThreads() {
  return 0;
}

// Large pages need a privilege that users lack, so the memory comes in ordinary pages.
RingMemory::RingMemory(std::size_t size) : size_(size) {
  if (size == 0) return;
  void* at = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (at == nullptr) throw RunError(Fault::kOutOfMemory);
  data_ = static_cast<std::uint8_t*>(at);
  mapped_ = size;
}

RingMemory::~RingMemory() {
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace pimbrook

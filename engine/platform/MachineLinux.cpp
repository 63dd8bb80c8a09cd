#include <sched.h>
#include <sys/mman.h>

#include <cstdio>

#include "base/RunError.h"
#include "platform/Machine.h"

namespace pimbrook {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// The fourth field of /proc/loadavg counts the threads runnable right now, the reader among them.
unsigned OtherRunnableThreads() {
  std::FILE* file = std::fopen("/proc/loadavg", "re");
  if (file == nullptr) return 0;
  unsigned runnable = 0;
  const int got = std::fscanf(file, "%*f %*f %*f %u/", &runnable);
  std::fclose(file);
  return got == 1 && runnable > 0 ? runnable - 1 : 0;
}

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

// Mapped a large page beyond the size, so that the part kept starts on a large page boundary.
RingMemory::RingMemory(std::size_t size) : size_(size) {
  if (size == 0) return;
  const std::size_t rounded = (size + kLargePage - 1) & ~(kLargePage - 1);
  void* at = ::mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw RunError(Fault::kOutOfMemory);
  auto* start = static_cast<std::uint8_t*>(at);
  const std::size_t skip =
      (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
  if (skip != 0) ::munmap(start, skip);
  ::munmap(start + skip + rounded, kLargePage - skip);
  data_ = start + skip;
  mapped_ = rounded;
  ::madvise(data_, mapped_, MADV_HUGEPAGE);  // a hint: without large pages it works as well
}

RingMemory::~RingMemory() {
  if (data_ != nullptr) ::munmap(data_, mapped_);
}

}  // namespace pimbrook

#pragma once

#include <atomic>

#include "base/RunError.h"

namespace pimbrook {

// How a caller asks long work to stop before its end: a run, or a codec call on a large input. The
// work looks between pieces (a MiB of the scan, a block, a piece of a large block read, 64 to 256
// KiB of an encoder's input) and then throws RunError(Fault::kInterrupted), leaving things as any
// error does: no temporary file, no partial output. It may be asked from any thread, a signal
// handler included.
class StopRequest {
 public:
  void Ask() noexcept { asked_.store(true, std::memory_order_relaxed); }
  bool Asked() const noexcept { return asked_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> asked_{false};
};

// For the work: throws kInterrupted when there is a request and it was asked.
inline void StopIfAsked(const StopRequest* stop) {
  if (stop != nullptr && stop->Asked()) throw RunError(Fault::kInterrupted);
}

}  // namespace pimbrook

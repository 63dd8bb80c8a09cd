#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "base/RunError.h"

namespace pimbrook {

// Calls work(i, state) for every i below `count` on up to `threads` threads (0: one per core),
// each with a State of its own. When items fail, the error of the lowest one is thrown once all
// are done, so that the outcome does not depend on the timing.
template <typename State, typename Work>
void ParallelFor(std::size_t count, unsigned threads, Work&& work) {
  std::vector<std::optional<RunError>> errors(count);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    State state;
    for (std::size_t i; (i = next++) < count;) {
      try {
        work(i, state);
      } catch (const RunError& error) {
        errors[i] = error;
      } catch (const std::bad_alloc&) {
        errors[i] = RunError(Fault::kOutOfMemory);
      }
    }
  };
  const std::size_t wanted = threads != 0 ? threads : std::thread::hardware_concurrency();
  const std::size_t used = std::clamp<std::size_t>(std::min(wanted, count), 1, 256);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < used; ++t) helpers.emplace_back(worker);
    worker();
  }
  for (const auto& error : errors) {
    if (error) throw *error;
  }
}

}  // namespace pimbrook

#pragma once

#include <filesystem>
#include <new>

#include "base/RunError.h"

namespace pimbrook {

// Runs `step`, turning a failed allocation anywhere inside it into an out-of-memory error against
// `path`.
template <typename Step>
auto GuardMemory(const std::filesystem::path& path, Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    throw RunError(Fault::kOutOfMemory).About(path);
  }
}

}  // namespace pimbrook

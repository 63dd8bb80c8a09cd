#pragma once

#include <filesystem>
#include <new>

#include "base/RunError.h"

namespace pimbrook {

// Runs `step`, turning a failed allocation anywhere inside it into the user's "Out of memory",
// against `path`.
template <typename Step>
auto GuardMemory(const std::filesystem::path& path, Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    throw RunError(ErrorKind::kOutOfMemory, kOutOfMemory, path);
  }
}

}  // namespace pimbrook

#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pimbrook::fuzz {

// A broken promise is a finding: say which one and stop, so that the fuzzer keeps the input.
inline void Require(bool holds, const std::string& promise) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", promise.c_str());
  std::abort();
}

}  // namespace pimbrook::fuzz

/*
 * Detects the instruction sets on the first request and keeps them in a function-local static,
 * whose initialisation is thread-safe.
 */
#include "base/CpuFeatures.h"

namespace pimbrook {
namespace {

CpuFeatures Detect() {
  CpuFeatures features;
#if defined(__x86_64__) && defined(__GNUC__)
  features.avx2 = __builtin_cpu_supports("avx2");
  features.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
  return features;
}

}  // namespace

const CpuFeatures& ProcessorFeatures() {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace pimbrook

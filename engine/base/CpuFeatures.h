#pragma once

namespace pimbrook {

// The instruction sets beyond the build's own that the processor offers, asked once per process;
// the one place that asks. All false on processors and compilers that cannot tell.
struct CpuFeatures {
  bool avx2 = false;        // the signature scan's 32-byte compares
  bool avx512vbmi = false;  // Yaz0's literal groups, eight a step in one byte permutation
};

const CpuFeatures& ProcessorFeatures();

}  // namespace pimbrook

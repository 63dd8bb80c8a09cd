#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/RunError.h"
#include "formats/BlockFormat.h"

namespace pimbrook {

struct SignatureFound {
  std::uint64_t offset;
  std::uint64_t bytesChecked;  // the scan has read this far
  std::uint64_t romSize;
  BlockFormat format;
};

struct BlockStarted {
  std::uint64_t offset;
  std::size_t index;  // from 0, in ROM order
  std::size_t count;
  BlockFormat format;
};

struct BlockWritten {
  std::uint64_t offset;
  std::uint64_t size;
  std::filesystem::path file;
  std::uint64_t compressedSize = 0;  // the block's extent from its signature
};

// What a run has done so far, told as it happens. Every method does nothing unless overridden.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void OnSignatureFound(const SignatureFound&) {}
  virtual void OnScanFinished(std::size_t /*blockCount*/) {}
  virtual void OnBlockStarted(const BlockStarted&) {}
  virtual void OnBlockWritten(const BlockWritten&) {}
  virtual void OnBlockSkipped(std::uint64_t /*offset*/, const RunError&) {}
};

}  // namespace pimbrook

#include "ReferenceDecode.h"

#include <cstdio>

#include "PlainDecode.h"
#include "base/RunError.h"

namespace pimbrook::fuzz {

std::string CorruptPrefix(BlockFormat format, std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return std::string(FormatName(format)) + " block at " + name + " is corrupt: ";
}

ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset) {
  plain::Decoded decoded = plain::Decode(plain::FormatNamed(FormatName(format)), rom, offset);
  ReferenceResult result{std::move(decoded.bytes), decoded.consumed, ""};
  switch (decoded.fault) {
    case plain::Fault::kNone:
      break;
    case plain::Fault::kPastEnd:
      result.error = kReadBeyondEndOfFile;
      break;
    case plain::Fault::kNegative:
      result.error = kRangeCheckError;
      break;
    case plain::Fault::kCorrupt:
      result.error = CorruptPrefix(format, offset) + decoded.reason;
      break;
  }
  return result;
}

bool SameFailure(const std::string& engine, const std::string& reference) {
  if (engine == reference) return true;
  const std::string::size_type reason = reference.find(" is corrupt: ");
  if (reason == std::string::npos) return false;
  const std::string prefix = reference.substr(0, reason) + " is corrupt: ";
  return engine == prefix + "streams too short for its decompressed size" ||
         engine == prefix + "stream too short for its decompressed size";
}

}  // namespace pimbrook::fuzz

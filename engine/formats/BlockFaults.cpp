#include "formats/BlockFaults.h"

#include <cstdio>
#include <string>

#include "base/BigEndian.h"
#include "base/RunError.h"

namespace pimbrook {

void ThrowCorrupt(std::string_view format, std::uint64_t offset, std::string_view reason) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  std::string message(format);
  message.append(" block at ").append(name).append(" is corrupt: ").append(reason);
  throw RunError(message);
}

void ThrowTooLarge(std::string_view format) {
  throw RunError("Input too large for a " + std::string(format) + " block (limit 4 GiB)");
}

std::int32_t ReadSignedField(std::span<const std::uint8_t> block, std::size_t at) {
  if (block.size() < at + 4) throw RunError(kReadBeyondEndOfFile);
  return static_cast<std::int32_t>(LoadBig32(block.data() + at));
}

void CheckStreamBounds(std::uint64_t blockSize, std::int64_t at, std::int64_t length) {
  if (length < 0) throw RunError(kRangeCheckError);
  if (length > 0 && static_cast<std::uint64_t>(at + length) > blockSize) {
    throw RunError(kReadBeyondEndOfFile);
  }
}

}  // namespace pimbrook

#include "formats/BlockFaults.h"

#include <string>

#include "base/BigEndian.h"
#include "base/BlockFileName.h"
#include "base/RunError.h"

namespace pimbrook {

void ThrowCorrupt(BlockFormat format, std::uint64_t offset, std::string_view reason) {
  std::string message(FormatName(format));
  message.append(" block at ").append(BlockFileName(offset)).append(" is corrupt: ").append(reason);
  throw RunError(message);
}

void ThrowTooLarge(BlockFormat format) {
  throw RunError("Input too large for a " + std::string(FormatName(format)) +
                 " block (limit 4 GiB)");
}

std::int32_t ReadSignedField(std::span<const std::uint8_t> block, std::size_t at) {
  if (block.size() < at + 4) throw RunError(kReadBeyondEndOfFile);
  return static_cast<std::int32_t>(LoadBig32(block.data() + at));
}

std::span<const std::uint8_t> StreamAt(std::span<const std::uint8_t> block, std::int64_t at,
                                       std::int64_t length) {
  if (length < 0) throw RunError(kRangeCheckError);
  if (length == 0) return {};
  if (static_cast<std::uint64_t>(at + length) > block.size()) throw RunError(kReadBeyondEndOfFile);
  return block.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

}  // namespace pimbrook

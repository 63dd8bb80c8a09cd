#include "formats/BlockFormat.h"

#include <algorithm>

#include "formats/EncodeYay0.h"
#include "formats/Yay0Format.h"

namespace pimbrook {

std::string_view FormatName(BlockFormat format) {
  switch (format) {
    case BlockFormat::kMio0:
      return "MIO0";
    case BlockFormat::kYaz0:
      return "Yaz0";
    case BlockFormat::kYay0:
      break;
  }
  return "Yay0";
}

std::array<std::uint8_t, 4> FormatMagic(BlockFormat format) {
  const std::string_view name = FormatName(format);
  return {static_cast<std::uint8_t>(name[0]), static_cast<std::uint8_t>(name[1]),
          static_cast<std::uint8_t>(name[2]), static_cast<std::uint8_t>(name[3])};
}

std::optional<BlockFormat> FormatOfMagic(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  for (BlockFormat format : kAllFormats) {
    const auto magic = FormatMagic(format);
    if (std::equal(magic.begin(), magic.end(), bytes.begin())) return format;
  }
  return std::nullopt;
}

DecodedBlock DecodeBlockWindow(BlockFormat, std::span<const std::uint8_t> window,
                               std::uint64_t offset, ByteBuffer& out) {
  return DecodeYay0Window(window, offset, out);
}

std::uint64_t BlockReach(BlockFormat, std::span<const std::uint8_t> header) {
  return BlockReach(header);
}

std::vector<std::uint8_t> EncodeBlock(BlockFormat, std::span<const std::uint8_t> input) {
  return EncodeYay0(input);
}

}  // namespace pimbrook

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/ByteBuffer.h"
#include "formats/DecodeYay0Block.h"

namespace pimbrook {

enum class BlockFormat { kYay0, kMio0, kYaz0 };

inline constexpr std::array<BlockFormat, 3> kAllFormats = {BlockFormat::kYay0, BlockFormat::kMio0,
                                                           BlockFormat::kYaz0};

std::string_view FormatName(BlockFormat format);
std::array<std::uint8_t, 4> FormatMagic(BlockFormat format);
std::optional<BlockFormat> FormatOfMagic(std::span<const std::uint8_t> bytes);

DecodedBlock DecodeBlockWindow(BlockFormat format, std::span<const std::uint8_t> window,
                               std::uint64_t offset, ByteBuffer& out);
std::uint64_t BlockReach(BlockFormat format, std::span<const std::uint8_t> header);
std::vector<std::uint8_t> EncodeBlock(BlockFormat format, std::span<const std::uint8_t> input);

}  // namespace pimbrook

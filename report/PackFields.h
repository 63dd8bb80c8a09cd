#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runs/PackBlocks.h"

namespace pimbrook::cli {

// One field of a block's object in `pack --json`: null, a number or a text.
struct PackField {
  std::string_view name;
  std::variant<std::monostate, std::uint64_t, std::string> value;
};

// The fields of the block's object, in their printed order; every front end that reports a pack
// in objects takes them from here.
std::vector<PackField> PackedBlockFields(const PackedBlock& block);

}  // namespace pimbrook::cli

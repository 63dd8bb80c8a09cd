#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "formats/BlockFormat.h"
#include "runs/BlockReport.h"

namespace pimbrook::cli {

// A field's value: null, a number, a text, a format (each front end spells it) or a list of
// offsets.
using FieldValue = std::variant<std::monostate, std::uint64_t, std::string, BlockFormat,
                                std::vector<std::uint64_t>>;

// One field of a block's object. The JSON object and the Python one are both written from these
// rows, in their order; a new field is one row in BlockFields.cpp.
struct BlockField {
  const char* json;    // its key in --json, and in Python's pack objects
  const char* python;  // its attribute on Python's Block; null where it has none
  // Its value for the block; none leaves the field out of the object.
  std::optional<FieldValue> (*value)(const BlockReport& block);
};

// A block as list and extract report it (Python's Block); the first row is the offset.
std::span<const BlockField> ListedBlockFields();
// A file as pack reports it.
std::span<const BlockField> PackedBlockFields();

// The block's object in JSON, on one line, formats by their own names.
std::string BlockJson(const BlockReport& block, std::span<const BlockField> fields);

}  // namespace pimbrook::cli

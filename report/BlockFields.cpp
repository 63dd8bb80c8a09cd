/*
 * Turns one block's report into named values by way of two constant tables, one for listings and
 * one for pack. Each row pairs a JSON key and a Python attribute, either of which may be null,
 * with a function that draws the value from the report. BlockJson walks a table to write an
 * object, and the Python module walks the same tables, so a row's place sets the order in both. A
 * row's function has two ways to give nothing: std::nullopt leaves the field out, while Null()
 * keeps it and shows null.
 */
#include "BlockFields.h"

#include <array>

#include "ErrorLine.h"
#include "JsonText.h"
#include "base/BlockFileName.h"

namespace pimbrook::cli {
namespace {

using Status = BlockReport::Status;
using Offsets = std::vector<std::uint64_t>;

// Failed and refused blocks share "error". With no default case, a compiler that warns of
// unhandled enumerators points out a newly added status.
const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kUnchanged:
      return "unchanged";
    case Status::kReplaced:
      return "replaced";
    case Status::kMoved:
      return "moved";
    case Status::kTooLarge:
      return "too-large";
    case Status::kWouldReplace:
      return "would-replace";
    case Status::kWouldMove:
      return "would-move";
    case Status::kFailed:
    case Status::kRefused:
      break;
  }
  return "error";
}

const char* EncoderName(PackEncoder encoder) {
  return encoder == PackEncoder::kMatching ? "matching" : "smallest";
}

// Each value is built in its place: GCC 12 takes a moved variant's string and vector for
// uninitialized under the sanitizers, and warnings are errors.
template <class T>
std::optional<FieldValue> Value(T&& value) {
  return std::optional<FieldValue>(std::in_place, std::forward<T>(value));
}

// Holds a default-built variant, so std::monostate has to stay the first alternative of FieldValue
// for this to read as null.
std::optional<FieldValue> Null() {
  return std::optional<FieldValue>(std::in_place);
}

// An unknown size stays in the output as null, so it can't be mistaken for a size of 0.
std::optional<FieldValue> Size(const std::optional<std::uint64_t>& size) {
  return size ? Value(*size) : Null();
}

// Pack's offsets of a moved block: its old place and new one, and the references rewritten.
template <class T>
std::optional<FieldValue> IfMoved(const BlockReport& block, T value) {
  // One end alone isn't a move. The argument is built before this test, so callers pass
  // value_or(0) for the two places, and that 0 is dropped here. The empty list passed for
  // references can be shown: a moved block without any gives [].
  if (!block.from || !block.to) return std::nullopt;
  return Value(std::move(value));
}

std::optional<FieldValue> Offset(const BlockReport& block) {
  return block.offset;
}

std::optional<FieldValue> Format(const BlockReport& block) {
  return block.format ? Value(*block.format) : Null();
}

// A failed block's status is why it failed.
constexpr std::array kListed = {
    BlockField{"offset", "offset", &Offset},
    BlockField{
        "fileName", nullptr,
        [](const BlockReport& b) -> std::optional<FieldValue> { return BlockFileName(b.offset); }},
    BlockField{"format", "format", &Format},
    BlockField{"decompressedSize", "decompressed_size",
               [](const BlockReport& b) { return Size(b.decompressedSize); }},
    BlockField{"compressedSize", "compressed_size",
               [](const BlockReport& b) { return Size(b.compressedSize); }},
    BlockField{"status", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 return b.error ? ErrorWords(*b.error) : StatusName(b.status);
               }},
    BlockField{nullptr, "error",
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 // With no JSON key, this row reaches Python alone, where a block without an error
                 // reads None.
                 return b.error ? Value(ErrorWords(*b.error)) : Null();
               }},
    // Only where the run looked for them.
    BlockField{"references", "references",
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 // An empty list means the run looked and found none; an absent one means it
                 // didn't look.
                 if (!b.references) return std::nullopt;
                 return *b.references;
               }},
};

// The reason names the file and the block beside it, so its words leave them out.
constexpr std::array kPacked = {
    BlockField{"offset", nullptr, &Offset},
    BlockField{"fileName", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 return b.file.filename().string();
               }},
    BlockField{"format", nullptr, &Format},
    BlockField{
        "status", nullptr,
        [](const BlockReport& b) -> std::optional<FieldValue> { return StatusName(b.status); }},
    BlockField{"slotSize", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> { return b.slotSize; }},
    BlockField{"oldSize", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 // Unlike the listing's sizes, an unknown one is written as 0 here, not null.
                 return b.decompressedSize.value_or(0);
               }},
    BlockField{"newSize", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> { return b.newSize; }},
    BlockField{"packedSize", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> { return b.packedSize; }},
    BlockField{"encoder", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 if (!b.encoder) return std::nullopt;
                 return EncoderName(*b.encoder);
               }},
    BlockField{"from", nullptr,
               [](const BlockReport& b) { return IfMoved(b, b.from.value_or(0)); }},
    BlockField{"to", nullptr, [](const BlockReport& b) { return IfMoved(b, b.to.value_or(0)); }},
    BlockField{"references", nullptr,
               [](const BlockReport& b) { return IfMoved(b, b.references.value_or(Offsets{})); }},
    BlockField{"reason", nullptr,
               [](const BlockReport& b) -> std::optional<FieldValue> {
                 if (!b.error) return std::nullopt;
                 return FaultWords(*b.error);
               }},
};

// The visitor needs an overload for each alternative of FieldValue, or std::visit won't compile.
// Formats are written by FormatName here, while the Python module gives their keys.
std::string JsonValue(const FieldValue& value) {
  struct {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(std::uint64_t number) const { return std::to_string(number); }
    std::string operator()(const std::string& text) const { return JsonString(text); }
    std::string operator()(BlockFormat format) const { return JsonString(FormatName(format)); }
    std::string operator()(const std::vector<std::uint64_t>& offsets) const {
      std::string json = "[";
      for (std::uint64_t offset : offsets) {
        // The text starts as "[", so a length above 1 means an offset is already there: 16 and 32
        // give [16, 32], and no offsets give [].
        json += (json.size() > 1 ? ", " : "") + std::to_string(offset);
      }
      return json + "]";
    }
  } write;
  return std::visit(write, value);
}

}  // namespace

// The Python module stores values by position among the rows with a Python name, and its repr
// reads the first of them as an offset. The offset row must therefore stay ahead of the others.
std::span<const BlockField> ListedBlockFields() {
  return kListed;
}
std::span<const BlockField> PackedBlockFields() {
  return kPacked;
}

std::string BlockJson(const BlockReport& block, std::span<const BlockField> fields) {
  std::string json;
  for (const BlockField& field : fields) {
    if (field.json == nullptr) continue;
    const std::optional<FieldValue> value = field.value(block);
    if (!value) continue;
    // The separator depends on what has been written, not on the row's index, so skipped rows
    // leave no stray comma.
    json += (json.empty() ? "{" : ", ") + JsonString(field.json) + ": " + JsonValue(*value);
  }
  return json + "}";
}

}  // namespace pimbrook::cli

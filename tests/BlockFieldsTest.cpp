/*
 * Checks which fields a block's JSON object holds and how their values are spelled, for both the
 * packed and the listed field sets. Each test fills a BlockReport by hand and renders it with
 * BlockJson. The result is mostly parsed before it is compared; one check takes the raw text
 * instead.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "BlockFields.h"
#include "base/RunError.h"
#include "runs/BlockReport.h"

namespace pimbrook {
namespace {

using Status = BlockReport::Status;
using nlohmann::json;

// Parsing keeps the checks free of spacing, and text that is not valid JSON throws, which fails
// the test.
json PackedJson(const BlockReport& block) {
  return json::parse(cli::BlockJson(block, cli::PackedBlockFields()));
}

TEST(BlockFields, EveryPackStatusHasItsSpelling) {
  const std::pair<Status, const char*> cases[] = {
      {Status::kUnchanged, "unchanged"},  {Status::kReplaced, "replaced"},
      {Status::kMoved, "moved"},          {Status::kTooLarge, "too-large"},
      {Status::kRefused, "error"},        {Status::kWouldReplace, "would-replace"},
      {Status::kWouldMove, "would-move"},
  };
  for (const auto& [status, spelling] : cases) {
    BlockReport block{0x40, BlockFormat::kYaz0, "blocks/00000040", status};
    EXPECT_EQ(PackedJson(block)["status"], spelling);
  }
}

// What a run leaves empty stays out of the object; what it fills comes in, in the rows' order.
TEST(BlockFields, OptionalFieldsAppearOnlyWhereTheRunFilledThem) {
  BlockReport block{0x1000, BlockFormat::kYay0, "blocks/00001000", Status::kUnchanged, 64, 24};
  block.slotSize = block.packedSize = 24;
  block.newSize = 64;
  // Compared as text because nlohmann's json sorts its keys, so a parsed object could not show a
  // wrong order. Offset 0x1000 prints as decimal 4096, and the folder is dropped from the file
  // name.
  EXPECT_EQ(cli::BlockJson(block, cli::PackedBlockFields()),
            R"({"offset": 4096, "fileName": "00001000", "format": "Yay0", "status": "unchanged", )"
            R"("slotSize": 24, "oldSize": 64, "newSize": 64, "packedSize": 24})");

  block.status = Status::kMoved;
  block.encoder = PackEncoder::kSmallest;
  block.from = 0x1000;
  block.to = 0x8000;
  block.references = std::vector<std::uint64_t>{0x204, 0x20C};
  const json moved = PackedJson(block);
  EXPECT_EQ(moved["encoder"], "smallest");
  EXPECT_EQ(moved["from"], 0x1000);
  EXPECT_EQ(moved["to"], 0x8000);
  EXPECT_EQ(moved["references"], json::array({0x204, 0x20C}));
  EXPECT_FALSE(moved.contains("reason"));

  // The listed fields treat two empty values differently: unset references are left out, while an
  // unset decompressedSize stays as null.
  BlockReport listed{0x1000, BlockFormat::kMio0};
  const json alone = json::parse(cli::BlockJson(listed, cli::ListedBlockFields()));
  EXPECT_FALSE(alone.contains("references"));
  EXPECT_TRUE(alone["decompressedSize"].is_null());
  listed.references = std::vector<std::uint64_t>{0x204};
  const json found = json::parse(cli::BlockJson(listed, cli::ListedBlockFields()));
  EXPECT_EQ(found["references"], json::array({0x204}));
  EXPECT_FALSE(found.contains("error")) << "Python's attribute, not a JSON field";
}

TEST(BlockFields, AFailedBlockSaysWhy) {
  BlockReport listed{0x20, BlockFormat::kYay0, {}, Status::kFailed};
  listed.error = std::move(RunError(Fault::kCorruptBlock).InBlock("Yay0", 0x20));
  // Only a status other than "ok" is required; the exact spelling is not fixed here.
  EXPECT_NE(json::parse(cli::BlockJson(listed, cli::ListedBlockFields()))["status"], "ok");

  // With no format known, the key must still be there as null, and the error set below must come
  // out as the reason.
  BlockReport packed{0x20, std::nullopt, "blocks/00000020", Status::kRefused};
  packed.error = std::move(RunError(Fault::kNoBlockAtOffset).InBlock(0x20));
  const json object = PackedJson(packed);
  EXPECT_TRUE(object["format"].is_null());
  EXPECT_TRUE(object.contains("reason"));
  EXPECT_EQ(object["oldSize"], 0) << "the JSON keeps a number where no block was decoded";
}

}  // namespace
}  // namespace pimbrook

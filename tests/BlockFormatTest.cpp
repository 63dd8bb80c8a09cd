#include "formats/BlockFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace pimbrook::test {
namespace {

TEST(BlockFormat, NamesSignaturesAndTheirFormats) {
  const std::pair<BlockFormat, std::string> formats[] = {
      {BlockFormat::kYay0, "Yay0"}, {BlockFormat::kMio0, "MIO0"}, {BlockFormat::kYaz0, "Yaz0"}};
  for (const auto& [format, name] : formats) {
    EXPECT_EQ(FormatName(format), name);
    const std::array<std::uint8_t, 4> magic = FormatMagic(format);
    EXPECT_EQ(std::string(magic.begin(), magic.end()), name);
    Bytes bytes(magic.begin(), magic.end());
    EXPECT_EQ(FormatOfMagic(bytes), format) << name;
    bytes.push_back(0);
    EXPECT_EQ(FormatOfMagic(bytes), format) << name << " with more bytes";
    EXPECT_EQ(FormatOfMagic(std::span<const std::uint8_t>(bytes).first(3)), std::nullopt) << name;
  }
  for (const char* other : {"Yay1", "yay0", "MIO", "Yaz", "Yaz0"}) {
    const Bytes bytes(other, other + 4);
    EXPECT_EQ(FormatOfMagic(bytes).has_value(), std::string(other) == "Yaz0") << other;
  }
}

// Each format's encoder, decoder and reach behind the switch: a block encoded for one format
// decodes as that format within its reach.
TEST(BlockFormat, HandsEachFormatToItsOwnCodec) {
  const std::string text = "one format, two formats, three formats, and formats again";
  const Bytes input(text.begin(), text.end());
  for (BlockFormat format : kBlockFormats) {
    const Bytes block = EncodeBlock(format, input);
    const std::array<std::uint8_t, 4> magic = FormatMagic(format);
    ASSERT_TRUE(std::equal(magic.begin(), magic.end(), block.begin())) << FormatName(format);
    EXPECT_TRUE(Outcome(format, block) == (DecodeOutcome{kNoFault, input, block.size()}))
        << FormatName(format);
    EXPECT_GE(BlockReach(format, std::span<const std::uint8_t>(block).first(16)), block.size());
  }
  // Nor does the switch send every format to one decoder: a Yay0 block read as MIO0 differs.
  EXPECT_NE(Outcome(BlockFormat::kMio0, EncodeBlock(BlockFormat::kYay0, input)).bytes, input);
}

}  // namespace
}  // namespace pimbrook::test

#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <string_view>

#include "TestSupport.h"

namespace pimbrook::test {
namespace {

std::uint32_t CrcOf(std::string_view text) {
  return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Crc32, MatchesPublishedCheckValues) {
  EXPECT_EQ(CrcOf(""), 0x00000000u);
  EXPECT_EQ(CrcOf("a"), 0xE8B7BE43u);
  EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(CrcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Every byte value four times over, so every table entry takes part.
TEST(Crc32, CoversEveryByteValue) {
  Bytes bytes(1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Crc32(bytes), 0xB70B4C26u);
}

}  // namespace
}  // namespace pimbrook::test

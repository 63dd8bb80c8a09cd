// Yay0 and MIO0 share a header and the code that checks it: one table over both.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace pimbrook::test {
namespace {

// The cases whose bytes are the same in both formats but for the magic.
std::vector<ErrorCase> SharedErrorCases(BlockFormat format) {
  using enum Flaw;
  using enum BlockPart;
  // `block` takes the three streams as contents, while `raw` sets both offsets by hand and so can
  // make headers that contradict their data.
  const auto block = [format](std::int32_t size, const Bytes& mask, const Bytes& link,
                              const Bytes& chunk) {
    return MakeBlock(size, mask, link, chunk, format);
  };
  const auto raw = [format](std::uint32_t size, std::uint32_t linkOffset, std::uint32_t chunkOffset,
                            const Bytes& rest) {
    return MakeRawBlock(size, linkOffset, chunkOffset, rest, format);
  };
  // The size is -1 and only 8 bytes remain, so the offset fields are absent. A decoder that read
  // them before checking the size would report kPastEnd instead.
  Bytes negativeSizeOnly = raw(0xFFFFFFFF, 0, 0, {});
  negativeSizeOnly.resize(8);
  Bytes truncatedHeader = block(0, {}, {}, {});
  // The chunk offset takes up bytes 12 to 15, so 14 bytes cut it in half while the link offset
  // before it stays whole.
  truncatedHeader.resize(14);

  // In the mask case, 0xFE gives seven literals and one reference. Link 0x1000 copies 3 bytes in
  // Yay0 and 4 in MIO0, so the output stands at 10 or 11 of 12 bytes, and both formats need a
  // ninth mask bit that is not there. In the case of the link stream past the end, the block is 16
  // + 2 = 18 bytes long but its chunk offset is 32.
  return {
      {"negative size, before the offsets are read", negativeSizeOnly, 0, {kBelowRange, kSize}},
      {"header cut short", truncatedHeader, 0, {kPastEnd, kChunkOffset}},
      {"link offset below 16", raw(0, 15, 15, {}), 0, {kBelowRange, kLinkOffset}},
      {"chunk offset below link offset",
       raw(0, 20, 19, Bytes(8, 0)),
       0,
       {kBelowRange, kChunkOffset}},
      {"size 0 still checks the spans", raw(0, 16, 12, {}), 0, {kBelowRange, kChunkOffset}},
      {"mask stream past the end", raw(1, 0x20, 0x20, {0x80}), 0, {kPastEnd, kMaskStream}},
      {"link stream past the end", raw(1, 0x11, 0x20, {0x80, 0x41}), 0, {kPastEnd, kLinkStream}},
      {"mask stream runs out",
       block(12, {0xFE}, {0x10, 0x00}, Bytes(7, 0x41)),
       0,
       {kStreamTooShort, kMaskStream}},
      {"link stream runs out",
       block(3, {0x00}, {}, Bytes(3, 0x41)),
       0,
       {kStreamTooShort, kLinkStream}},
      {"chunk stream runs out",
       block(4, {0xFF}, {0x10, 0x00}, {}),
       0,
       {kStreamTooShort, kChunkStream}},
      {"huge size over a few bytes", raw(0x7FFFFFFF, 16, 16, {}), 0, {kTooShortForSize, kStreams}},
  };
}

class SharedHeader : public testing::TestWithParam<BlockFormat> {};

TEST_P(SharedHeader, RefusesMalformedBlocks) {
  ExpectMessages(GetParam(), SharedErrorCases(GetParam()));
}

TEST_P(SharedHeader, SliceCutAtReachActsAsTheWholeImage) {
  ExpectReachActsAsWholeImage(GetParam(), SharedErrorCases(GetParam()));
}

// 0xFFFFFFF0 is -16: the mask stream would end before it starts.
TEST_P(SharedHeader, ReadsHeaderFieldsAsSignedBigEndian) {
  // Link offset 0x00000100 puts 240 mask bytes before the link stream.
  Bytes rest(240, 0x80);
  // The one literal sits at 0x100, where the empty link stream also begins, so the block ends at
  // 0x101. Read in the other byte order, the offset would be 0x10000, far past the end.
  rest.push_back(0x41);
  const DecodeOutcome far = Outcome(GetParam(), MakeRawBlock(1, 0x100, 0x100, rest, GetParam()));
  EXPECT_EQ(far, (DecodeOutcome{kNoFault, {0x41}, 0x101}));
  try {
    ByteBuffer out;
    DecodeBlockAt(GetParam(), MakeRawBlock(0, 0xFFFFFFF0, 0x10, {}, GetParam()), 0, out);
    ADD_FAILURE() << "a negative link offset was taken";
  } catch (const RunError& error) {
    // Taken as unsigned, 0xFFFFFFF0 would be a huge offset and not one below the range. The error
    // must carry the signed value, -16, with the header's 16 bytes as the limit.
    EXPECT_EQ(Seen(error), FaultSeen(Flaw::kBelowRange, BlockPart::kLinkOffset));
    EXPECT_EQ(error.Value(), -16);
    EXPECT_EQ(error.Limit(), 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedHeader,
                         testing::Values(BlockFormat::kYay0, BlockFormat::kMio0), FormatParamName);

}  // namespace
}  // namespace pimbrook::test

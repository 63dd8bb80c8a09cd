#include "PlainDecode.h"

namespace pimbrook::plain {
namespace {

using Span = std::span<const std::uint8_t>;

struct Stop {
  Fault fault;
  Reason reason = Reason::kNone;
};

[[noreturn]] void Corrupt(Reason reason) {
  throw Stop{Fault::kCorrupt, reason};
}

// The signed big-endian header field at `at`.
std::int64_t Field(Span image, std::uint64_t at) {
  if (at + 4 > image.size()) throw Stop{Fault::kPastEnd};
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | image[at + i];
  return static_cast<std::int32_t>(value);
}

std::size_t DecompressedSize(Span image, std::uint64_t offset) {
  const std::int64_t size = Field(image, offset + 4);
  if (size < 0) throw Stop{Fault::kNegative};
  return static_cast<std::size_t>(size);
}

// Reads a reference's two bytes with `link`, and the long form's third with `extra`, and copies it
// into `out`, cut at `size`.
template <typename LinkByte, typename ExtraByte>
void CopyReference(const FormatFacts& facts, Bytes& out, std::size_t size, LinkByte link,
                   ExtraByte extra) {
  const unsigned high = link(), low = link();
  const std::size_t distance = (high & 0x0F) * 256 + low + 1;
  const bool longForm = facts.longForm && (high >> 4) == 0;
  const std::size_t length = longForm ? extra() + 18u : (high >> 4) + facts.nibbleBias;
  if (distance > out.size()) Corrupt(Reason::kBeforeStart);
  for (std::size_t k = 0; k < length && out.size() < size; ++k) {
    out.push_back(out[out.size() - distance]);
  }
}

// `size` bytes from flag bits that `flag` gives: a 1 is a literal from `literal`, a 0 a reference.
template <typename NextFlag, typename Literal, typename Copy>
Bytes Walk(std::size_t size, NextFlag flag, Literal literal, Copy copy) {
  Bytes out;
  while (out.size() < size) {
    if (flag()) {
      out.push_back(literal());
    } else {
      copy(out);
    }
  }
  return out;
}

// Flag bits, most significant first, from bytes that `next` gives.
template <typename NextByte>
auto FlagBits(NextByte next) {
  return [next, flags = 0u, left = 0]() mutable {
    if (left == 0) flags = next(), left = 8;
    --left;
    return (flags >> left & 1) != 0;
  };
}

// A stream that a header field places, whose length is the next field's place minus its own.
Span Stream(Span image, std::int64_t at, std::int64_t length) {
  if (length < 0) throw Stop{Fault::kNegative};
  if (length == 0) return {};
  if (static_cast<std::uint64_t>(at + length) > image.size()) throw Stop{Fault::kPastEnd};
  return image.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

// Yay0 and MIO0: mask bits, links and chunk bytes in streams of their own.
Decoded DecodeStreams(Format format, Span image, std::uint64_t offset) {
  const std::size_t size = DecompressedSize(image, offset);
  const auto base = static_cast<std::int64_t>(offset);
  const std::int64_t link = base + Field(image, offset + 8);
  const std::int64_t chunk = base + Field(image, offset + 12);
  const Span masks = Stream(image, base + kHeaderSize, link - (base + kHeaderSize));
  const Span links = Stream(image, link, chunk - link);
  const Span chunks = static_cast<std::uint64_t>(chunk) < image.size()
                          ? image.subspan(static_cast<std::size_t>(chunk))
                          : Span{};
  std::size_t mi = 0, li = 0, ci = 0;
  auto chunkByte = [&] {
    if (ci >= chunks.size()) Corrupt(Reason::kChunkShort);
    return chunks[ci++];
  };
  auto linkByte = [&] {
    if (li >= links.size()) Corrupt(Reason::kLinkShort);
    return links[li++];
  };
  Decoded decoded;
  decoded.bytes = Walk(
      size, FlagBits([&] {
        if (mi >= masks.size()) Corrupt(Reason::kMaskShort);
        return masks[mi++];
      }),
      chunkByte, [&](Bytes& out) { CopyReference(Facts(format), out, size, linkByte, chunkByte); });
  decoded.consumed = static_cast<std::uint64_t>(chunk - base) + ci;
  return decoded;
}

// Yaz0: one stream of flag bytes, literals and references, after 8 reserved bytes.
Decoded DecodeGroups(Span image, std::uint64_t offset) {
  const std::size_t size = DecompressedSize(image, offset);
  if (offset + kHeaderSize > image.size()) throw Stop{Fault::kPastEnd};
  const Span groups = image.subspan(static_cast<std::size_t>(offset) + kHeaderSize);
  std::size_t at = 0;
  auto next = [&] {
    if (at >= groups.size()) Corrupt(Reason::kGroupsShort);
    return groups[at++];
  };
  Decoded decoded;
  decoded.bytes = Walk(size, FlagBits(next), next, [&](Bytes& out) {
    CopyReference(Facts(Format::kYaz0), out, size, next, next);
  });
  decoded.consumed = kHeaderSize + at;
  return decoded;
}

}  // namespace

Decoded Decode(Format format, std::span<const std::uint8_t> image, std::uint64_t offset) {
  try {
    return format == Format::kYaz0 ? DecodeGroups(image, offset)
                                   : DecodeStreams(format, image, offset);
  } catch (const Stop& stop) {
    return {{}, 0, stop.fault, stop.reason};
  }
}

}  // namespace pimbrook::plain

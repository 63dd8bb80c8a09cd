#include "ReferenceDecode.h"

namespace pimbrook::fuzz {
namespace {

// How a format with mask, link and chunk streams reads a link: length `code` + `bias`, or with a
// long form, the next chunk byte + 18 when the code is 0.
struct LinkRule {
  BlockFormat format;
  unsigned bias;
  bool longForm;
};

struct Streams {
  std::span<const std::uint8_t> mask, link, chunk;
};

std::int64_t Field(std::span<const std::uint8_t> rom, std::uint64_t at, BlockPart part) {
  if (at + 4 > rom.size()) throw Failure{Flaw::kPastEnd, part};
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | rom[at + i];
  return static_cast<std::int32_t>(value);
}

// The stream `part` of `span` bytes at `at`; a negative span is the fault of the field `end`, which
// gives where it ends.
std::span<const std::uint8_t> Stream(std::span<const std::uint8_t> rom, std::int64_t at,
                                     std::int64_t span, BlockPart part, BlockPart end) {
  if (span < 0) throw Failure{Flaw::kBelowRange, end};
  if (span == 0) return {};
  if (static_cast<std::uint64_t>(at + span) > rom.size()) throw Failure{Flaw::kPastEnd, part};
  return rom.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(span));
}

class Walk {
 public:
  Walk(const Streams& s, LinkRule rule) : s_(s), rule_(rule) {}

  std::vector<std::uint8_t> Run(std::size_t size) {
    std::vector<std::uint8_t> out;
    std::uint8_t flags = 0;
    int left = 0;
    while (out.size() < size) {
      if (left == 0) {
        if (mi_ >= s_.mask.size()) Fail(Flaw::kStreamTooShort, BlockPart::kMaskStream);
        flags = s_.mask[mi_++];
        left = 8;
      }
      if (flags & 0x80) {
        out.push_back(ChunkByte());
      } else {
        Reference(out, size);
      }
      flags = static_cast<std::uint8_t>(flags << 1);
      --left;
    }
    return out;
  }

  std::size_t ChunkUsed() const { return ci_; }

 private:
  [[noreturn]] static void Fail(Flaw flaw, BlockPart part) { throw Failure{flaw, part}; }

  std::uint8_t ChunkByte() {
    if (ci_ >= s_.chunk.size()) Fail(Flaw::kStreamTooShort, BlockPart::kChunkStream);
    return s_.chunk[ci_++];
  }

  void Reference(std::vector<std::uint8_t>& out, std::size_t size) {
    if (li_ + 2 > s_.link.size()) Fail(Flaw::kStreamTooShort, BlockPart::kLinkStream);
    const unsigned hi = s_.link[li_], lo = s_.link[li_ + 1];
    li_ += 2;
    const std::size_t distance = (hi & 0x0F) * 256 + lo + 1;
    const bool longForm = rule_.longForm && (hi >> 4) == 0;
    const std::size_t length = longForm ? ChunkByte() + 18u : (hi >> 4) + rule_.bias;
    if (distance > out.size()) Fail(Flaw::kReferenceBeforeStart, BlockPart::kLinkStream);
    for (std::size_t k = 0; k < length && out.size() < size; ++k) {
      out.push_back(out[out.size() - distance]);
    }
  }

  Streams s_;
  LinkRule rule_;
  std::size_t mi_ = 0, li_ = 0, ci_ = 0;
};

ReferenceResult StreamsDecode(LinkRule rule, std::span<const std::uint8_t> rom,
                              std::uint64_t offset) {
  ReferenceResult result;
  try {
    const std::int64_t size = Field(rom, offset + 4, BlockPart::kSize);
    if (size < 0) throw Failure{Flaw::kBelowRange, BlockPart::kSize};
    const auto base = static_cast<std::int64_t>(offset);
    const std::int64_t link = base + Field(rom, offset + 8, BlockPart::kLinkOffset);
    const std::int64_t chunk = base + Field(rom, offset + 12, BlockPart::kChunkOffset);
    Streams streams;
    streams.mask =
        Stream(rom, base + 16, link - (base + 16), BlockPart::kMaskStream, BlockPart::kLinkOffset);
    streams.link = Stream(rom, link, chunk - link, BlockPart::kLinkStream, BlockPart::kChunkOffset);
    if (static_cast<std::uint64_t>(chunk) < rom.size()) {
      streams.chunk = rom.subspan(static_cast<std::size_t>(chunk));
    }
    Walk walk(streams, rule);
    result.bytes = walk.Run(static_cast<std::size_t>(size));
    result.compressedSize = static_cast<std::uint64_t>(chunk - base) + walk.ChunkUsed();
  } catch (const Failure& failure) {
    result.error = failure;
  }
  return result;
}

}  // namespace

ReferenceResult ReferenceDecode(std::span<const std::uint8_t> rom, std::uint64_t offset) {
  return StreamsDecode({BlockFormat::kYay0, 2, true}, rom, offset);
}

ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset) {
  switch (format) {
    case BlockFormat::kMio0:
      return StreamsDecode({BlockFormat::kMio0, 3, false}, rom, offset);
    case BlockFormat::kYaz0:
      return ReferenceDecodeYaz0(rom, offset);
    case BlockFormat::kYay0:
      break;
  }
  return ReferenceDecode(rom, offset);
}

bool SameFailure(const RunError& engine, const Failure& reference) {
  if (engine.Code() != Fault::kCorruptBlock) return false;
  if (engine.Flaw() == reference.flaw && engine.Part() == reference.part) return true;
  // Only the token walk, past the header's checks, can meet what the up-front refusal stands for.
  const bool walked =
      reference.flaw == Flaw::kStreamTooShort || reference.flaw == Flaw::kReferenceBeforeStart;
  return engine.Flaw() == Flaw::kTooShortForSize && walked;
}

std::string Describe(const Failure& failure) {
  return std::string(FlawName(failure.flaw)) + " " + std::string(BlockPartName(failure.part));
}

std::string Describe(const RunError& error) {
  return std::string(FaultName(error.Code())) + " " + Describe(Failure{error.Flaw(), error.Part()});
}

}  // namespace pimbrook::fuzz

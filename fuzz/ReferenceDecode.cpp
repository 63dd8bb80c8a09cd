#include "ReferenceDecode.h"

#include <cstdio>

namespace pimbrook::fuzz {
namespace {

struct Failure {
  std::string message;
};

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

std::int64_t Field(std::span<const std::uint8_t> rom, std::uint64_t at) {
  if (at + 4 > rom.size()) throw Failure{"Read beyond end of file"};
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | rom[at + i];
  return static_cast<std::int32_t>(value);
}

std::span<const std::uint8_t> Stream(std::span<const std::uint8_t> rom, std::int64_t at,
                                     std::int64_t span) {
  if (span < 0) throw Failure{"Range check error"};
  if (span == 0) return {};
  if (static_cast<std::uint64_t>(at + span) > rom.size()) throw Failure{"Read beyond end of file"};
  return rom.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(span));
}

class Walk {
 public:
  Walk(const Streams& s, LinkRule rule, std::uint64_t offset)
      : s_(s), rule_(rule), corrupt_(CorruptPrefix(rule.format, offset)) {}

  std::vector<std::uint8_t> Run(std::size_t size) {
    std::vector<std::uint8_t> out;
    std::uint8_t flags = 0;
    int left = 0;
    while (out.size() < size) {
      if (left == 0) {
        if (mi_ >= s_.mask.size()) Fail("mask stream too short");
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
  [[noreturn]] void Fail(const char* reason) const { throw Failure{corrupt_ + reason}; }

  std::uint8_t ChunkByte() {
    if (ci_ >= s_.chunk.size()) Fail("chunk stream too short");
    return s_.chunk[ci_++];
  }

  void Reference(std::vector<std::uint8_t>& out, std::size_t size) {
    if (li_ + 2 > s_.link.size()) Fail("link stream too short");
    const unsigned hi = s_.link[li_], lo = s_.link[li_ + 1];
    li_ += 2;
    const std::size_t distance = (hi & 0x0F) * 256 + lo + 1;
    const bool longForm = rule_.longForm && (hi >> 4) == 0;
    const std::size_t length = longForm ? ChunkByte() + 18u : (hi >> 4) + rule_.bias;
    if (distance > out.size()) Fail("back-reference before the start of the data");
    for (std::size_t k = 0; k < length && out.size() < size; ++k) {
      out.push_back(out[out.size() - distance]);
    }
  }

  Streams s_;
  LinkRule rule_;
  std::string corrupt_;
  std::size_t mi_ = 0, li_ = 0, ci_ = 0;
};

ReferenceResult StreamsDecode(LinkRule rule, std::span<const std::uint8_t> rom,
                              std::uint64_t offset) {
  ReferenceResult result;
  try {
    const std::int64_t size = Field(rom, offset + 4);
    if (size < 0) throw Failure{"Range check error"};
    const auto base = static_cast<std::int64_t>(offset);
    const std::int64_t link = base + Field(rom, offset + 8);
    const std::int64_t chunk = base + Field(rom, offset + 12);
    Streams streams;
    streams.mask = Stream(rom, base + 16, link - (base + 16));
    streams.link = Stream(rom, link, chunk - link);
    if (static_cast<std::uint64_t>(chunk) < rom.size()) {
      streams.chunk = rom.subspan(static_cast<std::size_t>(chunk));
    }
    Walk walk(streams, rule, offset);
    result.bytes = walk.Run(static_cast<std::size_t>(size));
    result.compressedSize = static_cast<std::uint64_t>(chunk - base) + walk.ChunkUsed();
  } catch (const Failure& failure) {
    result.error = failure.message;
  }
  return result;
}

}  // namespace

std::string CorruptPrefix(BlockFormat format, std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return std::string(FormatName(format)) + " block at " + name + " is corrupt: ";
}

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

bool SameFailure(const std::string& engine, const std::string& reference) {
  if (engine == reference) return true;
  const std::string::size_type reason = reference.find(" is corrupt: ");
  if (reason == std::string::npos) return false;
  const std::string prefix = reference.substr(0, reason) + " is corrupt: ";
  return engine == prefix + "streams too short for its decompressed size" ||
         engine == prefix + "stream too short for its decompressed size";
}

}  // namespace pimbrook::fuzz

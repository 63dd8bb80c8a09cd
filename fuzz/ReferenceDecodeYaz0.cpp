/*
 * Decodes one Yaz0 block token by token. ReferenceDecodeYaz0 checks the header's size field, then
 * gives the bytes after the 16-byte header to a GroupWalk, whose one cursor serves flag bytes,
 * literals and references in turn. A fault is thrown as a Failure and caught at the end of
 * ReferenceDecodeYaz0, so a failed decode returns the error with no bytes.
 */
#include "ReferenceDecode.h"

namespace pimbrook::fuzz {
namespace {

class GroupWalk {
 public:
  explicit GroupWalk(std::span<const std::uint8_t> in) : in_(in) {}

  std::vector<std::uint8_t> Run(std::size_t size) {
    std::vector<std::uint8_t> out;
    unsigned flags = 0;
    int left = 0;
    while (out.size() < size) {
      if (left == 0) flags = Byte(), left = 8;
      if (flags & 0x80) {
        out.push_back(Byte());
      } else {
        Reference(out, size);
      }
      flags = (flags << 1) & 0xFF;
      --left;
    }
    return out;
  }

  std::size_t Used() const { return at_; }

 private:
  std::uint8_t Byte() {
    if (at_ >= in_.size()) throw Failure{Flaw::kStreamTooShort, BlockPart::kGroupStream};
    return in_[at_++];
  }

  void Reference(std::vector<std::uint8_t>& out, std::size_t size) {
    const unsigned b1 = Byte(), b2 = Byte();
    const std::size_t distance = (b1 & 0x0F) * 256 + b2 + 1;
    // A top nibble of 0 takes the length from a third byte, 18 to 273; nibbles 1 to 15 mean 3 to
    // 17. For example 0x1A 0x10 is 3 bytes from 10 * 256 + 16 + 1 = 2577 back.
    const std::size_t length = (b1 >> 4) == 0 ? Byte() + 18u : (b1 >> 4) + 2u;
    if (distance > out.size()) {
      throw Failure{Flaw::kReferenceBeforeStart, BlockPart::kGroupStream};
    }
    // Byte by byte, since the source may overlap what is being written: distance 1 repeats the
    // last byte. The copy is cut at size.
    for (std::size_t k = 0; k < length && out.size() < size; ++k) {
      out.push_back(out[out.size() - distance]);
    }
  }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

ReferenceResult ReferenceDecodeYaz0(std::span<const std::uint8_t> rom, std::uint64_t offset) {
  ReferenceResult result;
  try {
    if (offset + 8 > rom.size()) throw Failure{Flaw::kPastEnd, BlockPart::kSize};
    std::uint32_t field = 0;
    for (int i = 4; i < 8; ++i) field = field << 8 | rom[offset + i];
    const auto size = static_cast<std::int32_t>(field);
    if (size < 0) throw Failure{Flaw::kBelowRange, BlockPart::kSize};
    if (offset + 16 > rom.size()) throw Failure{Flaw::kPastEnd, BlockPart::kHeader};
    GroupWalk walk(rom.subspan(static_cast<std::size_t>(offset) + 16));
    result.bytes = walk.Run(static_cast<std::size_t>(size));
    result.compressedSize = 16 + walk.Used();
  } catch (const Failure& failure) {
    result.error = failure;
  }
  return result;
}

}  // namespace pimbrook::fuzz

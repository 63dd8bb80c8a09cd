/*
 * Compresses bytes into a Yay0 block. The main loop asks the match finder for an earlier copy at
 * each position and hands literals and copies to a writer, which gathers flags, links and chunk
 * bytes apart. Finish joins the three behind a 16-byte header, so it is called once, after the
 * last token.
 */
#include "EncodeYay0.h"

#include <algorithm>
#include <limits>

#include "RunError.h"
#include "Yay0MatchFinder.h"

namespace pimbrook {
namespace {

constexpr std::uint32_t kLongFormFrom = 18;
constexpr std::size_t kHeaderSize = 16;

class StreamWriter {
 public:
  explicit StreamWriter(std::size_t inputSize) {
    // Capacity for the worst case up front: untouched pages cost nothing, regrowth would.
    masks_.reserve(inputSize / 32 + 1);
    chunk_.reserve(inputSize + 1);
    link_.reserve(inputSize / 3 * 2 + 2);
  }

  void Literal(std::uint8_t byte) {
    Flag(1);
    chunk_.push_back(byte);
  }

  void Copy(Yay0Match match) {
    Flag(0);
    const std::uint32_t back = match.distance - 1;
    // Distance 5 and length 5 give the bytes 30 04 (hex). Length 20 gives code 0 and a chunk byte
    // of 2. Lengths must be 3 to 273 and distances 1 to 4096: a length of 2 would also give code
    // 0, and a larger distance would spill into the code's bits.
    const std::uint32_t code = match.length < kLongFormFrom ? match.length - 2 : 0;
    link_.push_back(static_cast<std::uint8_t>(code << 4 | back >> 8));
    link_.push_back(static_cast<std::uint8_t>(back));
    if (code == 0) chunk_.push_back(static_cast<std::uint8_t>(match.length - kLongFormFrom));
  }

  std::vector<std::uint8_t> Finish(std::uint32_t decodedSize);

 private:
  void Flag(std::uint32_t bit) {
    // The first token ends up in the highest bit, which the decoder reads first.
    word_ = word_ << 1 | bit;
    if (++bits_ == 32) {
      masks_.push_back(word_);
      word_ = 0;
      bits_ = 0;
    }
  }

  std::vector<std::uint32_t> masks_;
  std::vector<std::uint8_t> link_;
  std::vector<std::uint8_t> chunk_;
  std::uint32_t word_ = 0;
  int bits_ = 0;
};

void PutBig32(std::uint8_t* to, std::uint64_t value) {
  // Takes 64 bits because the chunk offset can pass 32 bits even when the input size fits.
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw RunError("Input too large for a Yay0 block (limit 4 GiB)");
  }
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::vector<std::uint8_t> StreamWriter::Finish(std::uint32_t decodedSize) {
  // Moves a partial word's flags to the top: after 3 tokens the shift is 29.
  if (bits_ != 0) masks_.push_back(word_ << (32 - bits_));
  const std::size_t linkAt = kHeaderSize + 4 * masks_.size();
  const std::size_t chunkAt = linkAt + link_.size();
  std::vector<std::uint8_t> out(chunkAt + chunk_.size());
  std::uint8_t* at = out.data();
  at = std::copy_n("Yay0", 4, at);
  for (std::uint64_t field :
       {std::uint64_t{decodedSize}, std::uint64_t{linkAt}, std::uint64_t{chunkAt}}) {
    PutBig32(at, field);
    at += 4;
  }
  for (std::uint32_t word : masks_) {
    PutBig32(at, word);
    at += 4;
  }
  at = std::copy(link_.begin(), link_.end(), at);
  std::copy(chunk_.begin(), chunk_.end(), at);
  return out;
}

}  // namespace

// The console's encoder is greedy with one step of lookahead: a match is put off by one byte only
// when the match at the next byte is at least two bytes longer.
std::vector<std::uint8_t> EncodeYay0(std::span<const std::uint8_t> input) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw RunError("Input too large for a Yay0 block (limit 4 GiB)");
  }
  const auto size = static_cast<std::uint32_t>(input.size());
  Yay0MatchFinder finder(input);
  StreamWriter writer(input.size());
  std::uint32_t pos = 0;
  while (pos < size) {
    Yay0Match match = finder.Find(pos, Yay0MatchFinder::kMinMatch);
    if (match.length != 0) {
      // Asks only for a match at least two bytes longer, so any hit is worth the extra literal.
      // The position is still inside the input, as the current match reaches beyond it.
      const Yay0Match next = finder.Find(pos + 1, match.length + 2);
      if (next.length != 0) {
        writer.Literal(input[pos++]);
        // The later match is taken without looking ahead again.
        match = next;
      }
    }
    if (match.length == 0) {
      writer.Literal(input[pos++]);
      continue;
    }
    writer.Copy(match);
    pos += match.length;
  }
  return writer.Finish(size);
}

}  // namespace pimbrook

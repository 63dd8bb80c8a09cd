// Decode speed on real fixtures, against a plain byte-at-a-time loop of the token steps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "PlainDecode.h"
#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"

namespace pimbrook::bench {
namespace {

// The baseline: one flag, one byte, one check at a time.
void PlainDecode(const Bytes& block, Bytes& out) {
  out = plain::Decode(plain::Format::kYay0, block, 0).bytes;
}

// 64 KiB of random bytes: nearly every flag a literal, the case the long literal runs are for.
Bytes RandomInput() {
  std::mt19937 random(64);
  Bytes input(64 << 10);
  for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(random());
  return input;
}

Bytes RandomBlock() {
  return EncodeBlock(BlockFormat::kYay0, RandomInput());
}

// A fixture's block, or the random one for "random".
std::optional<Bytes> LoadBlock(const std::string& name) {
  if (name == "random") return RandomBlock();
  return LoadFixture(name + ".Yay0");
}

void BM_PlainDecode(benchmark::State& state, const std::string& name) {
  auto block = LoadBlock(name);
  if (!block) return state.SkipWithError("fixture folder absent");
  Bytes out;
  for (auto _ : state) {
    PlainDecode(*block, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_DecodeYay0Block(benchmark::State& state, const std::string& name) {
  auto block = LoadBlock(name);
  if (!block) return state.SkipWithError("fixture folder absent");
  Bytes expected;
  PlainDecode(*block, expected);
  ByteBuffer out;
  std::size_t produced = 0;
  for (auto _ : state) {
    DecodedBlock decoded = DecodeBlockAt(BlockFormat::kYay0, *block, 0, out);
    produced = decoded.bytes.size();
    benchmark::DoNotOptimize(out.Data());
  }
  if (produced != expected.size() || std::memcmp(out.Data(), expected.data(), produced) != 0) {
    state.SkipWithError("decoded bytes differ from the baseline's");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}

struct Pair {
  std::optional<Bytes> block, original;
};

// A fixture's block in the format and its original, or the random input's.
Pair LoadPair(BlockFormat format, const std::string& name) {
  if (name == "random") {
    Bytes original = RandomInput();
    Bytes block = EncodeBlock(format, original);
    return {std::move(block), std::move(original)};
  }
  return {LoadFixture(name + "." + std::string(FormatName(format)), format),
          LoadFixture(name, format)};
}

// Any format through the switch, checked once against the fixture's original.
void BM_DecodeBlock(benchmark::State& state, BlockFormat format, const std::string& name) {
  const auto [block, original] = LoadPair(format, name);
  if (!block || !original) return state.SkipWithError("fixture absent");
  ByteBuffer out;
  std::size_t produced = 0;
  for (auto _ : state) {
    produced = DecodeBlockSlice(format, *block, 0, out).bytes.size();
    benchmark::DoNotOptimize(out.Data());
  }
  if (produced != original->size() || std::memcmp(out.Data(), original->data(), produced) != 0) {
    state.SkipWithError("decoded bytes differ from the original");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}

// Adds the bytes into a checksum.
class SumSink : public ByteSink {
 public:
  void Put(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t byte : bytes) sum = sum * 31 + byte;
  }
  std::uint64_t sum = 0;
};

std::uint64_t SumOf(std::span<const std::uint8_t> bytes) {
  SumSink sink;
  sink.Put(bytes);
  return sink.sum;
}

// The bounded decode that blocks too large to hold take, beside the fast decode of the same
// blocks above: their ratio is what a block pays for being decoded in pieces.
void BM_DecodeBounded(benchmark::State& state, BlockFormat format, const std::string& name) {
  const auto [block, original] = LoadPair(format, name);
  if (!block || !original) return state.SkipWithError("fixture absent");
  const MemorySlice slice(*block);
  // The bytes are handed on as they would be to a file, and not looked at while timed.
  class Discard : public ByteSink {
   public:
    void Put(std::span<const std::uint8_t> bytes) override {
      benchmark::DoNotOptimize(bytes.data());
    }
  } discard;
  std::uint64_t produced = 0;
  for (auto _ : state) {
    produced = DecodeBlockBounded(format, slice, 0, &discard).decompressedSize;
  }
  SumSink check;
  DecodeBlockBounded(format, slice, 0, &check);
  if (produced != original->size() || check.sum != SumOf(*original)) {
    state.SkipWithError("decoded bytes differ from the original");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}

// Tiny blocks, where the cost per call outweighs the bytes: scripts decode thousands of them.
struct TinyInput {
  const char* name;
  Bytes bytes;
};

Bytes Repeated(std::string_view unit, std::size_t times) {
  Bytes bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

// 274 "A"s encode as one literal and one longest match at distance 1, where the format has one.
std::vector<TinyInput> TinyInputs() {
  return {{"A", Repeated("A", 1)},       {"abc", Repeated("abc", 1)},
          {"17xA", Repeated("A", 17)},   {"19xA", Repeated("A", 19)},
          {"274xA", Repeated("A", 274)}, {"abx150", Repeated("ab", 150)}};
}

// The block of `input`, once checked to decode to it; nothing when it does not.
std::optional<Bytes> TinyBlock(BlockFormat format, const Bytes& input) {
  Bytes block = EncodeBlock(format, input);
  ByteBuffer out;
  const DecodedBlock decoded = DecodeBlockSlice(format, block, 0, out);
  if (!std::equal(decoded.bytes.begin(), decoded.bytes.end(), input.begin(), input.end())) {
    return std::nullopt;
  }
  return block;
}

// As a caller decoding many blocks does: into one reused buffer.
void BM_DecodeTiny(benchmark::State& state, BlockFormat format, const Bytes& input) {
  const std::optional<Bytes> block = TinyBlock(format, input);
  if (!block) return state.SkipWithError("decoded bytes differ from the input");
  ByteBuffer out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeBlockSlice(format, *block, 0, out).bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// As the Python module does: fresh memory of the claimed size for each block, lent to the decode.
void BM_DecodeTinyFresh(benchmark::State& state, BlockFormat format, const Bytes& input) {
  const std::optional<Bytes> block = TinyBlock(format, input);
  if (!block) return state.SkipWithError("decoded bytes differ from the input");
  const std::size_t claimed = LoadBig32(block->data() + 4);
  for (auto _ : state) {
    const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(claimed);
    ByteBuffer out;
    out.Lend({room.get(), claimed});
    benchmark::DoNotOptimize(DecodeBlockSlice(format, *block, 0, out).bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void RegisterTinyBenchmarks() {
  for (const TinyInput& input : TinyInputs()) {
    for (BlockFormat format : kBlockFormats) {
      const std::string suffix = std::string(FormatName(format)) + "/" + input.name;
      benchmark::RegisterBenchmark(("DecodeTiny" + suffix).c_str(), BM_DecodeTiny, format,
                                   input.bytes)
          ->MinTime(0.2);
      benchmark::RegisterBenchmark(("DecodeTinyFresh" + suffix).c_str(), BM_DecodeTinyFresh, format,
                                   input.bytes)
          ->MinTime(0.2);
    }
  }
}

void RegisterDecodeBenchmarks() {
  for (const char* name : {"random", "dirt.png", "ground.png", "stones.png", "tile.png",
                           "dirt.png.bin", "ground.png.bin", "stones.png.bin", "tile.png.bin",
                           "x86-64_rabbitizer.bin", "mips_gist_wiseguy_yaz0.bin", "small.txt"}) {
    benchmark::RegisterBenchmark((std::string("PlainDecode/") + name).c_str(), BM_PlainDecode,
                                 std::string(name))
        ->MinTime(0.5);
    benchmark::RegisterBenchmark((std::string("DecodeYay0Block/") + name).c_str(),
                                 BM_DecodeYay0Block, std::string(name))
        ->MinTime(0.5);
    for (const auto& [format, label] : {std::pair{BlockFormat::kMio0, "DecodeMio0Block/"},
                                        std::pair{BlockFormat::kYaz0, "DecodeYaz0Block/"}}) {
      benchmark::RegisterBenchmark((label + std::string(name)).c_str(), BM_DecodeBlock, format,
                                   std::string(name))
          ->MinTime(0.5);
    }
  }
  for (const char* name : {"random", "dirt.png.bin", "x86-64_rabbitizer.bin"}) {
    for (BlockFormat format : kBlockFormats) {
      const std::string label = "DecodeBounded" + std::string(FormatName(format)) + "/" + name;
      benchmark::RegisterBenchmark(label.c_str(), BM_DecodeBounded, format, std::string(name))
          ->MinTime(0.5);
    }
  }
}

const int kRegistered = (RegisterDecodeBenchmarks(), RegisterTinyBenchmarks(), 0);

}  // namespace
}  // namespace pimbrook::bench

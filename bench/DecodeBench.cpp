// Decode speed on real fixtures, against a plain byte-at-a-time loop of the token steps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "PlainDecode.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "formats/yay0/DecodeYay0Block.h"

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
    DecodedBlock decoded = DecodeYay0Block(*block, 0, out);
    produced = decoded.bytes.size();
    benchmark::DoNotOptimize(out.Data());
  }
  if (produced != expected.size() || std::memcmp(out.Data(), expected.data(), produced) != 0) {
    state.SkipWithError("decoded bytes differ from the baseline's");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}

// Any format through the switch, checked once against the fixture's original.
void BM_DecodeBlock(benchmark::State& state, BlockFormat format, const std::string& name) {
  std::optional<Bytes> block, original;
  if (name == "random") {
    original = RandomInput();
    block = EncodeBlock(format, *original);
  } else {
    block = LoadFixture(name + "." + std::string(FormatName(format)), format);
    original = LoadFixture(name, format);
  }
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
}

const int kRegistered = (RegisterDecodeBenchmarks(), 0);

}  // namespace
}  // namespace pimbrook::bench

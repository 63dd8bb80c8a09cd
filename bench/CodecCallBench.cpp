// The engine's in-process codec throughput on the block files named on the command line: the
// yardstick bench/python_bench.py puts the Python module beside. Each file is a Yay0, MIO0 or
// Yaz0 block; decode reports bytes of output per second, encode bytes of input per second, as the
// module's figures do.
//
//   codec_call_bench FILE.Yay0 [FILE.Yaz0 ...] [--benchmark_format=json ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "formats/BlockFormat.h"
#include "formats/EncoderContext.h"
#include "platform/InputFile.h"

namespace pimbrook {
namespace {

struct Block {
  std::vector<std::uint8_t> packed, original;
  BlockFormat format;
};

void Decode(benchmark::State& state, const Block& block) {
  ByteBuffer out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeBlockSlice(block.format, block.packed, 0, out).bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.original.size()));
}

// One working memory for every call, as the module keeps one per thread.
void Encode(benchmark::State& state, const Block& block) {
  EncoderContext context;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeBlock(block.format, block.original, context).data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.original.size()));
}

bool Register(const std::string& path, std::vector<Block>& blocks) {
  Block block;
  const ByteBuffer bytes = ReadWholeFile(std::filesystem::path(path));
  block.packed.assign(bytes.View().begin(), bytes.View().end());
  const std::optional<BlockFormat> format = FormatOfMagic(block.packed);
  if (!format) return false;
  block.format = *format;
  ByteBuffer out;
  const DecodedBlock decoded = DecodeBlockSlice(block.format, block.packed, 0, out);
  block.original.assign(decoded.bytes.begin(), decoded.bytes.end());
  blocks.push_back(std::move(block));
  return true;
}

}  // namespace
}  // namespace pimbrook

int main(int argc, char** argv) {
  std::vector<char*> flags = {argv[0]};
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).starts_with("--")) {
      flags.push_back(argv[i]);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::vector<pimbrook::Block> blocks;
  blocks.reserve(files.size());
  for (const std::string& file : files) {
    if (!pimbrook::Register(file, blocks)) {
      std::fprintf(stderr, "%s: not a Yay0, MIO0 or Yaz0 block\n", file.c_str());
      return 2;
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    benchmark::RegisterBenchmark(("decode/" + files[i]).c_str(), pimbrook::Decode, blocks[i]);
    benchmark::RegisterBenchmark(("encode/" + files[i]).c_str(), pimbrook::Encode, blocks[i]);
  }
  int flagCount = static_cast<int>(flags.size());
  benchmark::Initialize(&flagCount, flags.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

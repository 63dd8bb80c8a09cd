/*
 * Measures encoding speed for Yay0, MIO0 and Yaz0 on fixture files, with the matching encoder, the
 * smallest encoder and that encoder's two passes timed apart. main first loads the inputs of each
 * format through LoadCheckedInputs, which ends the program if an encoder gives wrong bytes. It
 * then registers benchmarks whose lambdas refer to those stored inputs, and only afterwards runs
 * them. Run and SmallInputs do the timed loops and report input bytes per second, so figures for
 * files of different sizes can be compared.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "PlainEncode.h"
#include "formats/BlockFormat.h"
#include "formats/EncoderContext.h"
#include "formats/lz/EveryLongest.h"
#include "formats/lz/SmallestParse.h"
#include "formats/mio0/Mio0Format.h"
#include "formats/streams/StreamLayout.h"
#include "formats/yay0/Yay0Format.h"
#include "formats/yaz0/Yaz0Format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The straightforward encoder the fast one is measured against: at every position it compares
// the whole window.
Bytes PlainYay0(const Bytes& in) {
  return pimbrook::plain::Encode(pimbrook::plain::Format::kYay0, in);
}

struct InputName {
  const char* name;
  bool withBaseline;  // the plain encoder takes seconds a MiB, so it runs on a few inputs only
};

const InputName kInputs[] = {
    {"dirt.png.bin", true},    {"x86-64_rabbitizer.bin", true},
    {"dirt.png", true},        {"ground.png.bin", false},
    {"stones.png.bin", false}, {"tile.png.bin", false},
    {"ground.png", false},     {"stones.png", false},
    {"tile.png", false},       {"mips_gist_wiseguy_yaz0.bin", false},
    {"small.txt", false},
};

// False means the file could not be opened; an empty file still succeeds, with `bytes` emptied.
bool ReadFile(const std::filesystem::path& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// One fixture that passed the checks. The two sizes are those of its matching and smallest blocks,
// kept so that the savings can be reported without encoding again.
struct Input {
  std::string name;
  bool withBaseline;
  Bytes bytes;
  std::size_t matchingSize = 0, smallestSize = 0;
};

// What differs between the formats: where the fixtures are, the benchmark name prefixes and the
// limits given to the two passes of the smallest encoder.
struct Format {
  pimbrook::BlockFormat format;
  const char* folder;
  const char* label;
  const char* smallestLabel;
  const char* everyLabel;
  const char* passLabel;
  std::uint32_t maxMatch;
  pimbrook::LzCosts costs;  // the smallest encoder's
};

using pimbrook::kMaskWordBytes;
using pimbrook::kMaskWordTokens;
namespace mio0 = pimbrook::mio0;
namespace yay0 = pimbrook::yay0;
namespace yaz0 = pimbrook::yaz0;

// main indexes this table with the numeric value of BlockFormat, so the rows must stay in the
// order of that enum. MIO0 puts the start of its long form one past its longest match, so no match
// length reaches it.
const Format kFormats[] = {
    {pimbrook::BlockFormat::kYay0,
     PIMBROOK_FIXTURES_DIR,
     "EncodeYay0/",
     "EncodeSmallestYay0/",
     "EveryLongestYay0/",
     "SmallestPassYay0/",
     yay0::kMaxMatch,
     {yay0::kMaxMatch, yay0::kLongFormFrom, kMaskWordTokens, kMaskWordBytes}},
    {pimbrook::BlockFormat::kMio0,
     PIMBROOK_MIO0_FIXTURES_DIR,
     "EncodeMio0/",
     "EncodeSmallestMio0/",
     "EveryLongestMio0/",
     "SmallestPassMio0/",
     mio0::kMaxMatch,
     {mio0::kMaxMatch, mio0::kMaxMatch + 1, kMaskWordTokens, kMaskWordBytes}},
    {pimbrook::BlockFormat::kYaz0,
     PIMBROOK_YAZ0_FIXTURES_DIR,
     "EncodeYaz0/",
     "EncodeSmallestYaz0/",
     "EveryLongestYaz0/",
     "SmallestPassYaz0/",
     yaz0::kMaxMatch,
     {yaz0::kMaxMatch, yaz0::kLongFormFrom, yaz0::kGroupTokens, 1}},
};

// Loads the format's inputs and checks, once, that the encoders give the fixture's own bytes
// (Yay0's baseline too), and that the smallest block decodes back and is no longer; a benchmark of
// an encoder that is wrong would measure nothing.
std::vector<Input> LoadCheckedInputs(const Format& format) {
  const std::filesystem::path dir = format.folder;
  // The extension goes after the full name, as in dirt.png.Yay0, so dirt.png and dirt.png.bin keep
  // separate blocks.
  const std::string extension = std::string(".") += pimbrook::FormatName(format.format);
  const bool yay0 = format.format == pimbrook::BlockFormat::kYay0;
  std::vector<Input> inputs;
  for (const auto [name, withBaseline] : kInputs) {
    Input input{name, withBaseline, {}};
    Bytes expected;
    // Both halves of the pair are needed for the checks, so an input lacking either is left out
    // and the others still run.
    if (!ReadFile(dir / name, input.bytes) || !ReadFile(dir / (name + extension), expected)) {
      std::fprintf(stderr, "skipped %s: fixture pair not found in %s\n", name, dir.c_str());
      continue;
    }
    // The slow plain encoder is reached only for Yay0 inputs marked for it, as the conditions stop
    // at the first false one.
    if (pimbrook::EncodeBlock(format.format, input.bytes) != expected ||
        (yay0 && withBaseline && PlainYay0(input.bytes) != expected)) {
      std::fprintf(stderr, "%s: an encoder's output differs from %s%s\n", name, name,
                   extension.c_str());
      std::exit(1);
    }
    const Bytes smallest =
        pimbrook::EncodeBlock(format.format, input.bytes, pimbrook::EncodeParse::kSmallest);
    pimbrook::ByteBuffer decoded;
    const pimbrook::DecodedBlock block =
        pimbrook::DecodeBlockSlice(format.format, smallest, 0, decoded);
    // With both ends given, std::equal also fails on differing lengths, so a decode cut short is
    // caught. Refusing a longer smallest block also keeps the unsigned subtraction of the two
    // sizes in main from wrapping below zero.
    if (!std::equal(block.bytes.begin(), block.bytes.end(), input.bytes.begin(),
                    input.bytes.end()) ||
        smallest.size() > expected.size()) {
      std::fprintf(stderr, "%s: the smallest block is wrong or longer\n", name);
      std::exit(1);
    }
    input.matchingSize = expected.size();
    input.smallestSize = smallest.size();
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Times `encode` on the whole input; DoNotOptimize keeps the compiler from dropping the unused
// result. The counter gets the total over all iterations, and kIsRate divides it by the time: 1000
// bytes encoded 500 times in half a second show as 1,000,000 per second.
template <typename Encoder>
void Run(benchmark::State& state, const Bytes& input, Encoder encode) {
  for (auto _ : state) benchmark::DoNotOptimize(encode(input));
  state.counters["input"] = benchmark::Counter(
      static_cast<double>(input.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// Short inputs, as a ROM rebuild encodes many: the time a call costs beyond its bytes.
void SmallInputs(benchmark::State& state, const Bytes& source) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // Slices from across the source, so that the calls do not all see the same bytes.
  std::vector<Bytes> slices;
  // The step is rounded down, so the count needs its own limit: 6500 bytes give a step of 101, and
  // for size 17 a 65th slice at 6464 would still fit.
  for (std::size_t at = 0; at + size <= source.size() && slices.size() < 64;
       at += source.size() / 64) {
    slices.emplace_back(source.begin() + static_cast<std::ptrdiff_t>(at),
                        source.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  std::size_t next = 0;
  // One context serves every call, so its construction stays outside the timing.
  pimbrook::EncoderContext context;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pimbrook::EncodeBlock(pimbrook::BlockFormat::kYay0, slices[next], context));
    next = (next + 1) % slices.size();
  }
  state.counters["input"] =
      benchmark::Counter(static_cast<double>(size) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of the arguments before any benchmark is registered.
  benchmark::Initialize(&argc, argv);
  static std::vector<std::pair<pimbrook::BlockFormat, Input>> inputs;
  for (const Format& format : kFormats) {
    // The list is filled completely before the next loop, because the lambdas there hold
    // references to its elements and further growth could move them.
    for (Input& input : LoadCheckedInputs(format)) inputs.emplace_back(format.format, input);
  }
  for (const auto& [format, input] : inputs) {
    const char* label = kFormats[static_cast<std::size_t>(format)].label;
    // The lambda runs only in RunSpecifiedBenchmarks, after this loop has ended. Its captures stay
    // valid because they refer to elements of `inputs`, not to copies made for one turn.
    benchmark::RegisterBenchmark((label + input.name).c_str(), [&](benchmark::State& s) {
      pimbrook::EncoderContext context;
      Run(s, input.bytes,
          [&](const Bytes& in) { return pimbrook::EncodeBlock(format, in, context); });
    })->Unit(benchmark::kMillisecond);
    // Beside the matching encoder, with the bytes it saves in percent of the matching block.
    const char* smallestLabel = kFormats[static_cast<std::size_t>(format)].smallestLabel;
    benchmark::RegisterBenchmark((smallestLabel + input.name).c_str(), [&](benchmark::State& s) {
      pimbrook::EncoderContext context;
      Run(s, input.bytes, [&](const Bytes& in) {
        return pimbrook::EncodeBlock(format, in, context, pimbrook::EncodeParse::kSmallest);
      });
      // A matching block of 2000 bytes and a smallest one of 1900 give 5 percent and 100 bytes
      // saved.
      s.counters["saved%"] = 100.0 * static_cast<double>(input.matchingSize - input.smallestSize) /
                             static_cast<double>(input.matchingSize);
      s.counters["savedBytes"] = static_cast<double>(input.matchingSize - input.smallestSize);
    })->Unit(benchmark::kMillisecond);
    // The smallest encoder's first pass alone, the longest match at every position.
    const Format& f = kFormats[static_cast<std::size_t>(format)];
    // The matches land in the context, not in a return value, so the pointer to them is handed
    // back as the result to keep.
    benchmark::RegisterBenchmark((f.everyLabel + input.name).c_str(), [&](benchmark::State& s) {
      pimbrook::EncoderContext context;
      Run(s, input.bytes, [&](const Bytes& in) {
        pimbrook::FindEveryLongest(in, f.maxMatch, context);
        return context.smallest.longest.data();
      });
    })->Unit(benchmark::kMillisecond);
    // The second, the shortest path and its walk, over matches found once.
    benchmark::RegisterBenchmark((f.passLabel + input.name).c_str(), [&](benchmark::State& s) {
      pimbrook::EncoderContext context;
      // This must come before Run: the timed pass takes no input bytes and works from the matches
      // left in the context, so finding them stays out of the measurement.
      pimbrook::FindEveryLongest(input.bytes, f.maxMatch, context);
      const auto size = static_cast<std::uint32_t>(input.bytes.size());
      Run(s, input.bytes, [&](const Bytes&) {
        return pimbrook::ParseLzSmallestFound(size, f.costs, context).tokens.size();
      });
    })->Unit(benchmark::kMillisecond);
    // The baseline exists for Yay0 alone, and only for the inputs on which LoadCheckedInputs has
    // compared its output.
    if (format != pimbrook::BlockFormat::kYay0 || !input.withBaseline) continue;
    benchmark::RegisterBenchmark(("Baseline/" + input.name).c_str(), [&](benchmark::State& s) {
      Run(s, input.bytes, [](const Bytes& in) { return PlainYay0(in); });
    })->Unit(benchmark::kMillisecond);
  }
  // Registers the short-input benchmark for one Yay0 fixture, at 17, 64 and 300 bytes a call; if
  // that fixture was skipped, nothing is registered here.
  for (const auto& [format, input] : inputs) {
    if (format != pimbrook::BlockFormat::kYay0 || input.name != "x86-64_rabbitizer.bin") continue;
    benchmark::RegisterBenchmark("EncodeYay0Small/x86-64_rabbitizer.bin",
                                 [&input](benchmark::State& s) { SmallInputs(s, input.bytes); })
        ->Arg(17)
        ->Arg(64)
        ->Arg(300)
        ->Unit(benchmark::kNanosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

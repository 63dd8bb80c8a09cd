// Runs whole extractions over an arbitrary ROM image and holds every observable result against a
// plain model of the run: the window's run (status calls, error, files, the ROM itself), and a run
// over every format that skips corrupt blocks (files and skipped blocks).
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FaultCatalogue.h"
#include "ReferenceDecode.h"
#include "Require.h"
#include "StatusReport.h"
#include "base/RunError.h"
#include "rom/ByteOrder.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// Both kinds of call go into one list, so comparing two lists checks the order of repaints and
// texts as well as the texts themselves.
class RecordingSink : public StatusLine {
 public:
  void RepaintStatus() override { calls.push_back("repaint"); }
  void SetStatus(const std::string& text) override { calls.push_back("set:" + text); }
  Calls calls;
};

// An error the model expects: its code and, for a corrupt block, the reference's failure.
struct Expected {
  Fault code;
  // Means something only when `code` is kCorruptBlock; Matches ignores it for other codes, and the
  // model leaves it empty there.
  Failure block;
};

struct Outcome {
  Calls calls;
  std::optional<RunError> error;
  std::map<std::string, Bytes> files;
};

// The same shape as Outcome, but the error is an Expected, so the two are compared member by
// member, the errors through Matches.
struct Model {
  Calls calls;
  std::optional<Expected> error;
  std::map<std::string, Bytes> files;
};

bool Matches(const std::optional<RunError>& got, const std::optional<Expected>& want) {
  // Past this line both are set: two absent errors agree, and one alone is a mismatch.
  if (!got || !want) return !got && !want;
  if (got->Code() != want->code) return false;
  return want->code != Fault::kCorruptBlock || SameFailure(*got, want->block);
}

std::string Mismatch(const std::optional<RunError>& got, const std::optional<Expected>& want) {
  const std::string model = !want ? "none"
                            : want->code == Fault::kCorruptBlock
                                ? Describe(want->block)
                                : std::string(FaultName(want->code));
  return "error " + (got ? Describe(*got) : std::string("none")) + ", model " + model;
}

// At least eight upper-case hex digits and no extension: 0x1A4 gives 000001A4, and an offset past
// 32 bits gets more digits. These are the keys of the model's files, so a run that names a file
// otherwise fails the comparison.
std::string OffsetName(std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return name;
}

std::vector<std::uint64_t> Signatures(const Bytes& image) {
  std::vector<std::uint64_t> offsets;
  // Adding to `at` instead of subtracting from the size keeps images under four bytes from
  // wrapping around. The step is always one word, so a signature inside another block's data
  // counts as a block too.
  for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
    if (std::memcmp(image.data() + at, "Yay0", 4) == 0) offsets.push_back(at);
  }
  return offsets;
}

// Calls are modelled in the order the run must make them: a pair per signature, one repaint after
// the scan, then a pair per block. A big-endian ROM of 10 bytes with its only signature at 4
// expects "repaint", "set:8 from 10 bytes checked", then kUnalignedSize and no files.
Model ModelRun(std::span<const std::uint8_t> rom) {
  Bytes image(rom.begin(), rom.end());
  // Signatures can be compared as plain text only in big-endian order: a byte-swapped ROM holds
  // "aY0y" where the search wants "Yay0".
  ConvertToBigEndian(image, DetectByteOrder(image));
  const std::vector<std::uint64_t> offsets = Signatures(image);
  Model want;
  for (std::uint64_t offset : offsets) {
    want.calls.push_back("repaint");
    want.calls.push_back("set:" + std::to_string(offset + 4) + " from " +
                         std::to_string(rom.size()) + " bytes checked");
  }
  // Tested after the signature calls, because the scan has reported them by the time the size is
  // refused.
  if (rom.size() % 4 != 0) {
    want.error = Expected{Fault::kUnalignedSize, {}};
    return want;
  }
  want.calls.push_back("repaint");
  for (std::uint64_t offset : offsets) {
    want.calls.push_back("repaint");
    want.calls.push_back("set:Extracting...");
    // The status pair comes before the decode, so a corrupt block still has its "Extracting..."
    // call, and the files of the blocks before it stay in the model.
    ReferenceResult block = ReferenceDecode(BlockFormat::kYay0, image, offset);
    if (block.error) {
      want.error = Expected{Fault::kCorruptBlock, *block.error};
      return want;
    }
    want.files[OffsetName(offset)] = std::move(block.bytes);
  }
  return want;
}

Bytes ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Require(static_cast<bool>(in), "cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keyed by bare file name, so the order in which the directory is listed doesn't matter. Anything
// but a regular file in the folder is a failure.
std::map<std::string, Bytes> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Require(entry.is_regular_file(), "not a regular file: " + entry.path().string());
    files[entry.path().filename().string()] = ReadWhole(entry.path());
  }
  return files;
}

const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pimbrook-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the path must be built from `pattern`
    // after this call.
    Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkFolder(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// `out` must exist already, since it is listed even after a failed run: the calls and files from
// before the error are compared too. Only RunError counts as a result; another exception passes
// through.
Outcome RunExtraction(const std::filesystem::path& romPath, const std::filesystem::path& out) {
  RecordingSink sink;
  Outcome got;
  try {
    ExtractShowingStatus(romPath, sink, out);
  } catch (const RunError& error) {
    got.error = error;
  }
  got.calls = std::move(sink.calls);
  got.files = FilesIn(out);
  return got;
}

struct AllFormatsOutcome {
  std::optional<Fault> error;
  std::map<std::string, Bytes> files;
  std::vector<std::uint64_t> skipped;
};

// The size is tested first here, so an unaligned ROM expects neither files nor skipped blocks. A
// corrupt block adds its offset to `skipped` and the walk goes on, where ModelRun stops.
AllFormatsOutcome ModelAllFormats(std::span<const std::uint8_t> rom) {
  AllFormatsOutcome want;
  if (rom.size() % 4 != 0) {
    want.error = Fault::kUnalignedSize;
    return want;
  }
  Bytes image(rom.begin(), rom.end());
  ConvertToBigEndian(image, DetectByteOrder(image));
  for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
    const auto format = FormatOfMagic(std::span(image).subspan(at, 4));
    if (!format) continue;
    ReferenceResult block = ReferenceDecode(*format, image, at);
    if (!block.error) {
      want.files[OffsetName(at)] = std::move(block.bytes);
    } else {
      want.skipped.push_back(at);
    }
  }
  return want;
}

// Keeps offsets in the order they are reported. The model's list ascends, so blocks must be
// reported in ROM order; the reason for a skip is not compared.
class SkipRecorder : public RunObserver {
 public:
  void OnBlockSkipped(std::uint64_t offset, const RunError&) override { skipped.push_back(offset); }
  std::vector<std::uint64_t> skipped;
};

AllFormatsOutcome RunAllFormats(const std::filesystem::path& romPath,
                                const std::filesystem::path& out) {
  ExtractOptions options;
  options.outputFolder = out;
  options.formats = FormatSet::All();
  // Corrupt blocks must now arrive through the recorder and not as an error, which leaves the
  // unaligned size as the only error the model expects.
  options.keepGoing = true;
  SkipRecorder recorder;
  AllFormatsOutcome got;
  try {
    ExtractAllBlocks(romPath, options, &recorder);
  } catch (const RunError& error) {
    got.error = error.Code();
  }
  got.skipped = std::move(recorder.skipped);
  got.files = FilesIn(out);
  return got;
}

void CheckAllFormats(std::span<const std::uint8_t> rom, const std::filesystem::path& romPath) {
  const std::filesystem::path out = WorkFolder() / "all";
  std::filesystem::create_directory(out);
  const AllFormatsOutcome got = RunAllFormats(romPath, out);
  // Results are in memory by now. The folder goes before the next input, whose file list would
  // otherwise include these files.
  std::filesystem::remove_all(out);
  const AllFormatsOutcome want = ModelAllFormats(rom);
  const auto name = [](const std::optional<Fault>& code) {
    return code ? std::string(FaultName(*code)) : std::string("none");
  };
  Require(got.error == want.error, "error " + name(got.error) + ", model " + name(want.error));
  Require(got.files == want.files, "output files of every format differ from the model");
  Require(got.skipped == want.skipped, "skipped blocks differ from the model");
}

void CheckRun(std::span<const std::uint8_t> rom) {
  const std::filesystem::path romPath = WorkFolder() / "rom";
  const std::filesystem::path out = WorkFolder() / "out";
  {
    std::ofstream file(romPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    Require(static_cast<bool>(file), "cannot write the ROM");
  }
  std::filesystem::create_directory(out);
  const Outcome got = RunExtraction(romPath, out);
  std::filesystem::remove_all(out);

  const Model want = ModelRun(rom);
  Require(got.calls == want.calls, "sink calls differ from the model");
  Require(Matches(got.error, want.error), Mismatch(got.error, want.error));
  Require(got.files == want.files, "output files differ from the model");
  // The run works on big-endian data whatever the file's order, so this catches a conversion
  // written back to the ROM.
  const Bytes after = ReadWhole(romPath);
  Require(std::equal(after.begin(), after.end(), rom.begin(), rom.end()), "the ROM changed");
  CheckAllFormats(rom, romPath);
}

}  // namespace
}  // namespace pimbrook::fuzz

// An empty input is run as well, as an empty ROM: the model expects a single repaint, no error and
// no files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pimbrook::fuzz::CheckRun({data, size});
  return 0;
}

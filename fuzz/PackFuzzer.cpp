// Packs arbitrary edits to the blocks of an arbitrary ROM (any format, any byte order) and holds
// the outcome against a plain model of pack: each file's fate (unchanged, replaced, too large,
// refused), and then either the whole new ROM, byte for byte, with every edit extracted back from
// it, or no output at all. The model decodes with the token-by-token reference and encodes with the
// plain encoder.
//
// The input's last bytes steer the run (byte order, formats, threads, a 6102 boot code, the edits);
// the rest is the ROM, in big-endian order.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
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

#include "ForgedRom.h"
#include "PlainEncode.h"
#include "ReferenceDecode.h"
#include "Require.h"
#include "base/BlockFileName.h"
#include "rom/ByteOrder.h"
#include "rom/N64Checksum.h"
#include "runs/ExtractAllBlocks.h"
#include "runs/PackBlocks.h"

namespace pimbrook::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Status = PackedBlock::Status;

// Larger blocks keep their files untouched: the plain encoder compares every start in the window.
constexpr std::size_t kLargestEdited = 4096;
constexpr std::size_t kLargestFile = 1 << 16;
constexpr std::uint64_t kChecksumWordsStart = 0x10, kChecksumWordsEnd = 0x18;

struct ModelBlock {
  std::uint64_t offset = 0;
  BlockFormat format = BlockFormat::kYay0;
  bool decodes = false;
  Bytes bytes;
  std::uint64_t slot = 0;
};

struct Run {
  RomByteOrder order = RomByteOrder::kBigEndian;
  FormatSet formats = FormatSet::All();
  unsigned threads = 1;
  Bytes image;                         // big-endian
  std::vector<ModelBlock> blocks;      // its signatures, as the reference decodes them
  std::map<std::string, Bytes> files;  // the folder after the edits
};

std::vector<ModelBlock> BlocksOf(const Bytes& image) {
  std::vector<ModelBlock> blocks;
  for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
    if (image[at] != 'Y' && image[at] != 'M') continue;  // most words; spares the fuzzer's hooks
    const auto format = FormatOfMagic(std::span(image).subspan(at, 4));
    if (!format) continue;
    ReferenceResult decoded = ReferenceDecode(*format, image, at);
    blocks.push_back(
        {at, *format, !decoded.error, std::move(decoded.bytes), decoded.compressedSize});
  }
  return blocks;
}

std::string Lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

struct Edit {
  std::uint8_t pick = 0;  // which block, among those small enough
  int kind = 0;
  std::uint16_t at = 0;
  std::uint8_t value = 0;
};

// One edit to the file of a block: changed, grown, emptied, cut short, renamed in lower case,
// copied under its lower-case name, or a file for an offset four bytes on.
void ApplyEdit(const Edit& edit, const ModelBlock& block, Run& run) {
  const std::string name = BlockFileName(block.offset);
  auto found = run.files.find(name);
  if (found == run.files.end()) return;
  Bytes& bytes = found->second;
  switch (edit.kind) {
    case 0:
      if (!bytes.empty())
        bytes[edit.at % bytes.size()] ^= static_cast<std::uint8_t>(edit.value | 1);
      break;
    case 1:
      bytes.insert(bytes.end(), 1 + edit.at % 64, edit.value);
      break;
    case 2:
      bytes.clear();
      break;
    case 3:
      bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), 1 + edit.at % 16));
      break;
    case 4: {
      Bytes moved = std::move(bytes);
      run.files.erase(found);
      run.files[Lower(name)] = std::move(moved);
      break;
    }
    case 5:
      run.files[Lower(name)] = Bytes(1 + edit.at % 32, edit.value);
      break;
    default:
      run.files[BlockFileName(block.offset + 4)] = Bytes(edit.at % 32, edit.value);
  }
}

std::vector<Edit> EditsOf(FuzzedDataProvider& input) {
  std::vector<Edit> edits(input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (Edit& edit : edits) {
    edit = {input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegralInRange<int>(0, 6),
            input.ConsumeIntegral<std::uint16_t>(), input.ConsumeIntegral<std::uint8_t>()};
  }
  return edits;
}

// The image in big-endian order and the order its file is written in: one the input picks, with
// the N64 signature put at the start, or else whatever order the bytes themselves show.
void SetImage(Run& run, Bytes image, int order, bool boot6102) {
  image.resize(image.size() & ~std::size_t{3});
  if ((order != 0 || boot6102) && image.size() >= 4) {
    const std::uint8_t magic[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(magic), std::end(magic), image.begin());
    run.order = order == 1   ? RomByteOrder::kByteSwapped
                : order == 2 ? RomByteOrder::kLittleEndian
                             : RomByteOrder::kBigEndian;
  } else {
    run.order = DetectByteOrder(image);
    ConvertToBigEndian(image, run.order);
  }
  if (boot6102) {
    image.resize(std::max<std::size_t>(image.size(), kN64ChecksumEnd), 0);
    test::ForgeBootCrc(image, 0x90BB6CB5);
  }
  run.image = std::move(image);
}

// The folder as an extraction of the chosen formats leaves it, then edited.
void MakeFiles(Run& run, const std::vector<Edit>& edits) {
  run.blocks = BlocksOf(run.image);
  std::vector<const ModelBlock*> editable;
  for (const ModelBlock& block : run.blocks) {
    if (!block.decodes || !run.formats.Contains(block.format)) continue;
    if (block.bytes.size() <= kLargestFile) run.files[BlockFileName(block.offset)] = block.bytes;
    if (block.bytes.size() <= kLargestEdited) editable.push_back(&block);
  }
  for (const Edit& edit : edits) {
    if (!editable.empty()) ApplyEdit(edit, *editable[edit.pick % editable.size()], run);
  }
}

Run MakeRun(FuzzedDataProvider& input) {
  Run run;
  const int order = input.ConsumeIntegralInRange<int>(0, 2);
  const int formats = input.ConsumeIntegralInRange<int>(0, 3);
  if (formats != 0) run.formats = {kBlockFormats[static_cast<std::size_t>(formats - 1)]};
  run.threads = input.ConsumeBool() ? 2 : 1;
  // A ROM long enough for its checksum is a megabyte: a few of them go a long way.
  const bool boot6102 = input.ConsumeIntegral<std::uint8_t>() % 16 == 1;
  const std::vector<Edit> edits = EditsOf(input);
  SetImage(run, input.ConsumeRemainingBytes<std::uint8_t>(), order, boot6102);
  MakeFiles(run, edits);
  return run;
}

// What the model expects of one file.
struct Fate {
  std::uint64_t offset = 0;
  std::string name;
  Status status = Status::kUnchanged;
  std::uint64_t slot = 0;
  Bytes encoded = {};  // for a changed block
};

struct Model {
  std::vector<Fate> fates;      // in the order of the summary: offset, then name
  std::optional<Bytes> output;  // big-endian; none when nothing may be written
};

std::uint64_t Offset(const std::string& name) {
  return std::stoull(name, nullptr, 16);
}

const ModelBlock* BlockAt(const std::vector<ModelBlock>& blocks, std::uint64_t offset) {
  for (const ModelBlock& block : blocks) {
    if (block.offset == offset) return &block;
  }
  return nullptr;
}

bool Overlaps(const std::vector<ModelBlock>& blocks, const ModelBlock& block) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const ModelBlock& other) {
    return &other != &block && other.decodes && other.slot != 0 &&
           other.offset < block.offset + block.slot && block.offset < other.offset + other.slot;
  });
}

Fate FateOf(const Run& run, const std::vector<ModelBlock>& blocks, const std::string& name,
            std::size_t namesakes) {
  Fate fate;
  fate.offset = Offset(name);
  fate.name = name;
  const ModelBlock* block = BlockAt(blocks, fate.offset);
  if (namesakes > 1 || block == nullptr || !block->decodes ||
      !run.formats.Contains(block->format)) {
    fate.status = Status::kRefused;
    return fate;
  }
  fate.slot = block->slot;
  const Bytes& file = run.files.at(name);
  if (file == block->bytes) return fate;
  if (Overlaps(blocks, *block)) {
    fate.status = Status::kRefused;
    return fate;
  }
  fate.encoded = plain::Encode(plain::FormatNamed(FormatName(block->format)), file);
  if (block->format == BlockFormat::kYaz0) {
    std::copy_n(run.image.begin() + static_cast<long>(block->offset) + 8, 8,
                fate.encoded.begin() + 8);
  }
  fate.status = fate.encoded.size() > block->slot ? Status::kTooLarge : Status::kReplaced;
  return fate;
}

// The replaced blocks put into the image; the checksum brought up to date when it can be, and the
// blocks under its stored pair refused then.
Bytes PutReplaced(const Run& run, std::vector<Fate>& fates) {
  Bytes image = run.image;
  bool any = false;
  for (const Fate& fate : fates) {
    if (fate.status != Status::kReplaced) continue;
    any = true;
    const auto at = image.begin() + static_cast<long>(fate.offset);
    std::fill(at, at + static_cast<long>(fate.slot), 0);
    std::copy(fate.encoded.begin(), fate.encoded.end(), at);
  }
  if (!any) return image;
  const N64Checksum checksum = ComputeN64Checksum(image);
  if (!checksum.Computed()) return image;
  for (Fate& fate : fates) {
    if (fate.status == Status::kReplaced && fate.offset < kChecksumWordsEnd &&
        fate.offset + fate.encoded.size() > kChecksumWordsStart) {
      fate.status = Status::kRefused;
    }
  }
  WriteN64Checksum(image, checksum.computedCrc1, checksum.computedCrc2);
  return image;
}

Model ModelOf(const Run& run) {
  const std::vector<ModelBlock>& blocks = run.blocks;
  std::vector<std::pair<std::uint64_t, std::string>> names;
  for (const auto& [name, bytes] : run.files) names.emplace_back(Offset(name), name);
  std::sort(names.begin(), names.end());
  Model model;
  for (const auto& named : names) {
    const auto namesakes = static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [&](const auto& n) { return n.first == named.first; }));
    model.fates.push_back(FateOf(run, blocks, named.second, namesakes));
  }
  Bytes image = PutReplaced(run, model.fates);
  const bool failed = std::any_of(model.fates.begin(), model.fates.end(), [](const Fate& fate) {
    return fate.status == Status::kRefused || fate.status == Status::kTooLarge;
  });
  if (!failed) {
    model.output = std::move(image);
    return model;
  }
  for (Fate& fate : model.fates) {
    if (fate.status == Status::kReplaced) fate.status = Status::kWouldReplace;
  }
  return model;
}

Bytes ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(fs::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(in), "cannot read " + path.string());
  return bytes;
}

void WriteWhole(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(file), "cannot write " + path.string());
}

const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "pimbrook-pack-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(WorkFolder(), ec);
    });
    return fs::path(pattern);
  }();
  return folder;
}

void CheckFates(const PackSummary& got, const Model& want) {
  Require(got.blocks.size() == want.fates.size(), "pack looked at another number of files");
  for (std::size_t i = 0; i < got.blocks.size(); ++i) {
    const PackedBlock& block = got.blocks[i];
    const Fate& fate = want.fates[i];
    const std::string which = "file " + fate.name + ": ";
    Require(block.file.filename() == fate.name && block.offset == fate.offset,
            which + "another file in its place");
    Require(block.status == fate.status, which + "status differs from the model");
    Require(block.Failed() == (fate.status == Status::kRefused || fate.status == Status::kTooLarge),
            which + "a failure without a reason, or a reason without a failure");
    if (block.Failed()) {
      Require(block.problem->Block() == fate.offset, which + "the failure names another block");
    }
    if (fate.status == Status::kTooLarge || fate.status == Status::kReplaced ||
        fate.status == Status::kWouldReplace) {
      Require(block.slotSize == fate.slot && block.packedSize == fate.encoded.size(),
              which + "slot or packed size differs from the model");
    }
  }
}

// Every replaced block's file comes back out of the new ROM.
void CheckEditsExtract(const fs::path& out, const Run& run, const Model& want) {
  const fs::path again = WorkFolder() / "again";
  fs::create_directory(again);
  ExtractOptions options;
  options.outputFolder = again;
  options.formats = FormatSet::All();
  options.keepGoing = true;
  ExtractAllBlocks(out, options, nullptr);
  for (const Fate& fate : want.fates) {
    if (fate.status != Status::kReplaced) continue;
    const fs::path file = again / BlockFileName(fate.offset);
    Require(fs::exists(file) && ReadWhole(file) == run.files.at(fate.name),
            "file " + fate.name + ": the edit does not come back out of the new ROM");
  }
  fs::remove_all(again);
}

void CheckPack(FuzzedDataProvider& input) {
  const Run run = MakeRun(input);
  const fs::path rom = WorkFolder() / "rom", folder = WorkFolder() / "files",
                 out = WorkFolder() / "out";
  Bytes file = run.image;
  ConvertToBigEndian(file, run.order);  // each order is its own inverse
  WriteWhole(rom, file);
  fs::remove_all(folder);
  fs::create_directory(folder);
  for (const auto& [name, bytes] : run.files) WriteWhole(folder / name, bytes);

  // The model knows neither references nor the smallest encoder: every block keeps to its slot,
  // in the matching encoder's bytes.
  PackOptions options{folder, out, run.formats, run.threads};
  options.inPlace = true;
  options.matching = true;
  const PackSummary got = PackBlocks(rom, options);
  const Model want = ModelOf(run);
  CheckFates(got, want);
  Require(got.written == want.output.has_value(), "written, or not, against the model");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(WorkFolder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = want.output
                                                ? std::vector<std::string>{"files", "out", "rom"}
                                                : std::vector<std::string>{"files", "rom"};
  Require(names == expected, "the work folder holds other files than the model's");
  if (!want.output) return;
  Bytes wanted = *want.output;
  ConvertToBigEndian(wanted, run.order);
  Require(ReadWhole(out) == wanted, "the new ROM differs from the model's");
  CheckEditsExtract(out, run, want);
  fs::remove(out);
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  pimbrook::fuzz::CheckPack(input);
  return 0;
}

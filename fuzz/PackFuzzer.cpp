// Packs arbitrary edits to the blocks of an arbitrary ROM (any format, any byte order), which the
// input may give references to its blocks (pairs of start and end words at its end) or a Zelda 64
// file table naming them, and holds the outcome against a model of pack. The model knows each
// file's fate where only the names decide it (unchanged, or refused: no block, two names, a format
// left out, an overlap); a changed file may go in, move or be refused, and whatever pack did is
// held to what must then be true of the new ROM: every replaced block decodes to its file where it
// was, and as the original encoder makes it where pack says it used that encoder; every reference
// the model finds to a block, the file table's entries among them, leads to a block that decodes
// to the block's file; every other byte of the ROM is unchanged; every edit comes back out of the
// new ROM. Or nothing is written at all. The model decodes with the token-by-token reference,
// encodes with the plain encoder and finds references with the plain search.
//
// The input's last bytes steer the run (byte order, formats, threads, a 6102 boot code, the layout,
// the edits); the rest is the ROM, in big-endian order.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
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
#include "PlainReferences.h"
#include "ReferenceDecode.h"
#include "Require.h"
#include "base/BlockFileName.h"
#include "rom/ByteOrder.h"
#include "rom/FileTable.h"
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

struct ModelBlock {
  std::uint64_t offset = 0;
  BlockFormat format = BlockFormat::kYay0;
  bool decodes = false;
  Bytes bytes;
  std::uint64_t slot = 0;
};

// A file table's entry as the model wrote it, for a block it names.
struct ModelEntry {
  std::uint64_t block = 0;      // the block's offset
  std::uint32_t fixedSize = 0;  // vromEnd - vromStart
};

struct Run {
  RomByteOrder order = RomByteOrder::kBigEndian;
  FormatSet formats = FormatSet::All();
  unsigned threads = 1;
  bool inPlace = false;
  bool matching = false;            // the matching encoder only
  Bytes image;                      // big-endian
  std::vector<ModelBlock> blocks;   // its signatures, as the reference decodes them
  std::vector<ModelEntry> entries;  // of the file table the model gave the ROM, if any
  std::vector<plain::PlainReference> references;  // to the blocks that decode, as the model sees
  std::map<std::string, Bytes> files;             // the folder after the edits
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

std::uint64_t Offset(const std::string& name) {
  return std::stoull(name, nullptr, 16);
}

std::uint64_t Align16(std::uint64_t at) {
  return (at + 15) & ~std::uint64_t{15};
}

void Put32(Bytes& image, std::uint64_t at, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t Word(const Bytes& image, std::uint64_t at) {
  return std::uint32_t{image[at]} << 24 | std::uint32_t{image[at + 1]} << 16 |
         std::uint32_t{image[at + 2]} << 8 | image[at + 3];
}

// Level-script load commands after the ROM's bytes (18 0C 00 SS, start, end): one or two per block
// that decodes, as `pattern` picks, ending where its stream ends or rounded up to 16 where that
// stays before the next block.
void AddLoadCommands(Run& run, std::uint8_t pattern) {
  const std::vector<ModelBlock> blocks = BlocksOf(run.image);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ModelBlock& block = blocks[i];
    const std::uint64_t end = block.offset + block.slot;
    if (!block.decodes || end > UINT32_MAX) continue;
    const std::uint64_t next = i + 1 < blocks.size() ? blocks[i + 1].offset : UINT32_MAX;
    const int pick = pattern >> (2 * (i % 4)) & 3;
    std::vector<std::uint64_t> ends;
    if (pick != 1) ends.push_back(end);
    if (pick != 0 && Align16(end) <= next) ends.push_back(Align16(end));
    for (std::uint64_t each : ends) {
      const std::uint64_t at = run.image.size();
      run.image.resize(at + 12);
      Put32(run.image, at, 0x180C0000 | (i & 0xFF));
      Put32(run.image, at + 4, block.offset);
      Put32(run.image, at + 8, each);
    }
  }
}

// A Zelda 64 file table after the ROM's bytes: the header file, a short raw file, the table, then
// every block that decodes past them and apart from the others as a compressed file, a file with
// no bytes and the all-zero end.
void AddFileTable(Run& run) {
  Bytes& image = run.image;
  image.resize(std::max<std::size_t>(image.size(), 0x1070), 0);
  const std::uint64_t table = Align16(image.size());
  std::vector<std::array<std::uint64_t, 4>> entries{
      {0, 0x1060, 0, 0}, {0x1060, 0x1070, 0x1060, 0}, {table, 0, table, 0}};
  std::uint64_t reached = 0x1070;
  for (const ModelBlock& block : BlocksOf(image)) {
    if (!block.decodes || block.offset < reached) continue;
    reached = Align16(block.offset + block.slot);
    entries.push_back({0, block.bytes.size(), block.offset, reached});
    run.entries.push_back({block.offset, static_cast<std::uint32_t>(block.bytes.size())});
  }
  entries.push_back({0, 16, 0xFFFFFFFF, 0xFFFFFFFF});
  const std::uint64_t size = kFileTableEntrySize * (entries.size() + 1);
  if (table + size > kFileTableSearch) {
    run.entries.clear();
    return;
  }
  entries[2][1] = table + size;
  std::uint64_t vrom = table + size;
  for (std::size_t k = 3; k < entries.size(); ++k) {
    const std::uint64_t length = entries[k][1];
    entries[k][0] = vrom;
    entries[k][1] = vrom + length;
    vrom = Align16(vrom + length);
  }
  image.resize(table + size, 0);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    for (std::size_t w = 0; w < 4; ++w) Put32(image, table + 16 * k + 4 * w, entries[k][w]);
  }
}

void FindReferences(Run& run) {
  std::vector<plain::PlainBlock> blocks;
  for (const ModelBlock& block : run.blocks) {
    if (block.decodes) blocks.push_back({block.offset, block.slot});
  }
  run.references = plain::PlainFindReferences(run.image, blocks);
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
  const int layout = input.ConsumeIntegralInRange<int>(0, 2);
  const std::uint8_t pattern = input.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>() % 8;
  run.inPlace = options == 1 || options == 3;
  run.matching = options == 2 || options == 3;
  SetImage(run, input.ConsumeRemainingBytes<std::uint8_t>(), order, boot6102);
  if (layout == 1) AddLoadCommands(run, pattern);
  if (layout == 2) AddFileTable(run);
  if (boot6102 && layout != 0) test::ForgeBootCrc(run.image, 0x90BB6CB5);
  MakeFiles(run, edits);
  FindReferences(run);
  return run;
}

// The fate of a file that the names alone decide: unchanged, or refused. Nothing for a changed
// file, whose fate pack's encoders and the free space decide.
std::optional<Status> NamedFate(const Run& run, const std::string& name, std::size_t namesakes) {
  const ModelBlock* block = nullptr;
  for (const ModelBlock& each : run.blocks) {
    if (each.offset == Offset(name)) block = &each;
  }
  if (namesakes > 1 || block == nullptr || !block->decodes ||
      !run.formats.Contains(block->format)) {
    return Status::kRefused;
  }
  if (run.files.at(name) == block->bytes) return Status::kUnchanged;
  const bool overlaps = std::any_of(run.blocks.begin(), run.blocks.end(), [&](const ModelBlock& o) {
    return &o != block && o.decodes && o.slot != 0 && o.offset < block->offset + block->slot &&
           block->offset < o.offset + o.slot;
  });
  if (overlaps) return Status::kRefused;
  return std::nullopt;
}

const ModelBlock& BlockOf(const Run& run, std::uint64_t offset) {
  for (const ModelBlock& block : run.blocks) {
    if (block.offset == offset) return block;
  }
  Require(false, "pack reports a block the model does not know");
  return run.blocks.front();
}

std::optional<std::uint32_t> FixedSize(const Run& run, std::uint64_t offset) {
  for (const ModelEntry& entry : run.entries) {
    if (entry.block == offset) return entry.fixedSize;
  }
  return std::nullopt;
}

bool Referenced(const Run& run, std::uint64_t offset) {
  return FixedSize(run, offset) ||
         std::any_of(run.references.begin(), run.references.end(),
                     [&](const plain::PlainReference& r) { return r.start == offset; });
}

// A changed file's fate, held to what must be true of it whatever pack's encoders gave.
void CheckChangedFate(const Run& run, const PackedBlock& got, const std::string& which) {
  const ModelBlock& block = BlockOf(run, got.offset);
  const Bytes& file = run.files.at(got.file.filename().string());
  const Bytes matching = plain::Encode(plain::FormatNamed(FormatName(block.format)), file);
  const std::optional<std::uint32_t> fixed = FixedSize(run, got.offset);
  const std::optional<Fault> fault =
      got.error ? std::optional<Fault>(got.error->Code()) : std::nullopt;
  if (fixed && *fixed != file.size()) {
    Require(fault == Fault::kSizeFixedByTable, which + "a size the table fixes was changed");
    return;
  }
  switch (got.status) {
    case Status::kRefused:
      Require(fault == Fault::kSlotsOverlap || fault == Fault::kUnderChecksum,
              which + "refused for no reason the model knows");
      break;
    case Status::kTooLarge:
      Require(matching.size() > got.slotSize, which + "too large, yet the original encoder fits");
      Require(fault != Fault::kNoReferenceFound || !Referenced(run, got.offset),
              which + "no reference found, yet the model knows one");
      Require(fault != Fault::kBlockTooLarge || run.inPlace,
              which + "too large to fit, yet not asked to stay in place");
      break;
    case Status::kReplaced:
    case Status::kWouldReplace:
      Require(got.packedSize <= got.slotSize, which + "replaced by more than its slot holds");
      Require(!run.matching || got.packedSize == matching.size(),
              which + "not the original encoder's stream, where only that one was asked for");
      break;
    case Status::kMoved:
    case Status::kWouldMove:
      Require(!run.inPlace && Referenced(run, got.offset) && got.to && *got.to % 16 == 0,
              which + "moved where it may not");
      Require(matching.size() > got.slotSize, which + "moved, yet the original encoder fits");
      break;
    default:
      Require(false, which + "changed, yet reported unchanged");
  }
}

// Every file's fate against the model; then whether the copy was written, as no failure allows.
void CheckFates(const Run& run, const PackSummary& got) {
  std::vector<std::pair<std::uint64_t, std::string>> names;
  for (const auto& [name, bytes] : run.files) names.emplace_back(Offset(name), name);
  std::sort(names.begin(), names.end());
  Require(got.blocks.size() == names.size(), "pack looked at another number of files");
  bool failed = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const PackedBlock& block = got.blocks[i];
    const std::string which = "file " + names[i].second + ": ";
    Require(block.file.filename() == names[i].second && block.offset == names[i].first,
            which + "another file in its place");
    const auto namesakes = static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [&](const auto& n) { return n.first == names[i].first; }));
    const std::optional<Status> fate = NamedFate(run, names[i].second, namesakes);
    if (fate) {
      Require(block.status == *fate, which + "status differs from the model");
    } else {
      CheckChangedFate(run, block, which);
    }
    Require(
        block.Failed() == (block.status == Status::kRefused || block.status == Status::kTooLarge),
        which + "a failure without a reason, or a reason without a failure");
    if (block.Failed()) {
      Require(block.error->Block() == block.offset, which + "the failure names another block");
    }
    failed = failed || block.Failed();
  }
  Require(got.written == !failed, "written, or not, against the failures");
  for (const PackedBlock& block : got.blocks) {
    const bool would = block.status == Status::kWouldReplace || block.status == Status::kWouldMove;
    Require(would == (failed && !block.Failed() && block.status != Status::kUnchanged),
            "file " + block.file.filename().string() + ": would-be status against the failures");
  }
}

// What a block decodes to in the new ROM, its format the old block's.
std::optional<Bytes> DecodedAt(const Bytes& out, BlockFormat format, std::uint64_t at) {
  if (at + 4 > out.size()) return std::nullopt;
  ReferenceResult decoded = ReferenceDecode(format, out, at);
  if (decoded.error) return std::nullopt;
  return std::move(decoded.bytes);
}

// The bytes pack may have changed: the slots it wrote, the places it moved blocks to, the
// references it rewrote, the freed slots of files the table alone pointed at, and the checksum.
std::vector<bool> MayChange(const Run& run, const PackSummary& got, std::uint64_t size) {
  std::vector<bool> may(size, false);
  auto mark = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t at = from; at < std::min(to, size); ++at) may[at] = true;
  };
  mark(0x10, 0x18);
  for (const PackedBlock& block : got.blocks) {
    if (block.status == Status::kReplaced) mark(block.offset, block.offset + block.slotSize);
    if (block.status != Status::kMoved) continue;
    mark(*block.to, Align16(*block.to + block.packedSize));
    for (std::uint64_t at : block.references.value()) mark(at, at + 8);
    if (FixedSize(run, block.offset)) mark(block.offset, block.offset + block.slotSize);
  }
  return may;
}

// The new ROM against the old: every byte pack had no reason to touch is the same, every block
// pack gave new bytes decodes to its file, and every reference the model knows leads to a block
// that decodes to its block's file.
void CheckOutput(const Run& run, const PackSummary& got, const Bytes& out) {
  Require(got.romSize == out.size(), "the summary gives another ROM size");
  if (out.size() != run.image.size()) {
    Require(out.size() > run.image.size() && out.size() % (1 << 20) == 0 &&
                out.size() <= (std::uint64_t{64} << 20) && got.grew,
            "the ROM grew to a size it may not");
  }
  const std::vector<bool> may = MayChange(run, got, out.size());
  for (std::uint64_t at = 0; at < out.size(); ++at) {
    const std::uint8_t before = at < run.image.size() ? run.image[at] : 0;
    Require(may[at] || out[at] == before, "a byte pack had no reason to touch changed");
  }
  std::map<std::uint64_t, const Bytes*> content;
  for (const ModelBlock& block : run.blocks) {
    if (block.decodes) content[block.offset] = &block.bytes;
  }
  for (const PackedBlock& block : got.blocks) {
    if (block.status != Status::kReplaced && block.status != Status::kMoved) continue;
    const Bytes& file = run.files.at(block.file.filename().string());
    content[block.offset] = &file;
    const ModelBlock& old = BlockOf(run, block.offset);
    const std::uint64_t at = block.status == Status::kMoved ? *block.to : block.offset;
    Require(DecodedAt(out, old.format, at) == file,
            "file " + block.file.filename().string() + ": its new block does not decode to it");
    if (block.encoder == PackEncoder::kMatching) {
      Bytes wanted = plain::Encode(plain::FormatNamed(FormatName(old.format)), file);
      if (old.format == BlockFormat::kYaz0) {
        std::copy_n(run.image.begin() + static_cast<long>(old.offset) + 8, 8, wanted.begin() + 8);
      }
      Require(std::equal(wanted.begin(), wanted.end(), out.begin() + static_cast<long>(at)),
              "file " + block.file.filename().string() + ": not the original encoder's bytes");
    }
  }
  for (const plain::PlainReference& reference : run.references) {
    const std::uint32_t start = Word(out, reference.at), end = Word(out, reference.at + 4);
    const ModelBlock& block = BlockOf(run, reference.start);
    const ReferenceResult found = ReferenceDecode(block.format, out, start);
    Require(!found.error && found.bytes == *content.at(reference.start) &&
                end >= start + found.compressedSize && end <= out.size(),
            "a reference leads to no block of its file's content");
  }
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

// Every edit that went in comes back out of the new ROM, under the block's new offset.
void CheckEditsExtract(const fs::path& out, const Run& run, const PackSummary& got) {
  const fs::path again = WorkFolder() / "again";
  fs::create_directory(again);
  ExtractOptions options;
  options.outputFolder = again;
  options.formats = FormatSet::All();
  options.keepGoing = true;
  ExtractAllBlocks(out, options, nullptr);
  for (const PackedBlock& block : got.blocks) {
    if (block.status != Status::kReplaced && block.status != Status::kMoved) continue;
    const std::string name = block.file.filename().string();
    const fs::path file = again / BlockFileName(block.to.value_or(block.offset));
    Require(fs::exists(file) && ReadWhole(file) == run.files.at(name),
            "file " + name + ": the edit does not come back out of the new ROM");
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
  // Written long ago, as far as pack can tell: it waits for a ROM changed moments before to settle.
  fs::last_write_time(rom, fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::remove_all(folder);
  fs::create_directory(folder);
  for (const auto& [name, bytes] : run.files) WriteWhole(folder / name, bytes);

  PackOptions options{folder, out, run.formats, run.threads};
  options.inPlace = run.inPlace;
  options.matching = run.matching;
  const PackSummary got = PackBlocks(rom, options);
  CheckFates(run, got);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(WorkFolder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = got.written
                                                ? std::vector<std::string>{"files", "out", "rom"}
                                                : std::vector<std::string>{"files", "rom"};
  Require(names == expected, "the work folder holds other files than the model's");
  if (!got.written) return;
  Bytes written = ReadWhole(out);
  ConvertToBigEndian(written, run.order);
  CheckOutput(run, got, written);
  CheckEditsExtract(out, run, got);
  fs::remove(out);
}

}  // namespace
}  // namespace pimbrook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  pimbrook::fuzz::CheckPack(input);
  return 0;
}

/*
 * Runs ExtractAllBlocks on small ROMs built in memory and checks what a caller can see of a run:
 * the events, the summary, the error and the files left in the folder. RecordingObserver and
 * Reports turn events and summary into lines of text, so that a whole run is compared at once. The
 * last test records a plain run with RecordRun and holds runs that decode ahead to the same
 * record. A temporary folder holds both the ROM and the output, so the ROM's own name shows up
 * where that folder itself is listed.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "RandomInput.h"
#include "TestSupport.h"
#include "base/BlockFileName.h"
#include "base/RunError.h"
#include "formats/lz/BoundedDecode.h"
#include "formats/yaz0/Yaz0Format.h"
#include "runs/DecodeAhead.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook::test {
namespace {

// Every event as a line, so that a test can state the whole sequence at once.
class RecordingObserver : public RunObserver {
 public:
  void OnSignatureFound(const SignatureFound& e) override {
    Add("found " + BlockFileName(e.offset) + " " + std::to_string(e.bytesChecked) + "/" +
        std::to_string(e.romSize) + " " + std::string(FormatName(e.format)));
  }
  void OnScanFinished(std::size_t count) override { Add("scanned " + std::to_string(count)); }
  void OnBlockStarted(const BlockStarted& e) override {
    Add("start " + BlockFileName(e.offset) + " " + std::to_string(e.index) + "/" +
        std::to_string(e.count));
  }
  void OnBlockWritten(const BlockWritten& e) override {
    Add("wrote " + BlockFileName(e.offset) + " " + std::to_string(e.size) + " " +
        e.file.filename().string());
  }
  // Adds one entry to `faults` and one to `paths` for each skip, so the two lists stay in step
  // with each other and with the "skip" lines.
  void OnBlockSkipped(std::uint64_t offset, const RunError& error) override {
    Add("skip " + BlockFileName(offset));
    faults.push_back(Seen(error));
    paths.push_back(error.Path());
  }
  void Add(std::string line) { events.push_back(std::move(line)); }

  std::vector<std::string> events;
  std::vector<FaultSeen> faults;
  std::vector<std::filesystem::path> paths;
};

// Each block of the summary: its offset and what became of it, with its sizes and file's name.
std::vector<std::string> Reports(const ExtractSummary& summary) {
  std::vector<std::string> reports;
  for (const BlockReport& block : summary.blocks) {
    std::string report = BlockFileName(block.offset);
    // A failed block must carry an error and no size, and a written one no error. Any other mix is
    // reported as "inconsistent", which matches no expected line and so fails the test that
    // compares it.
    if (block.status == BlockReport::Status::kFailed && block.error && !block.decompressedSize) {
      report += " skipped";
    } else if (block.status == BlockReport::Status::kOk && !block.error) {
      report += " written " + std::to_string(block.decompressedSize.value_or(0)) + "/" +
                std::to_string(block.compressedSize.value_or(0)) + " " +
                block.file.filename().string();
    } else {
      report += " inconsistent";
    }
    reports.push_back(report);
  }
  return reports;
}

// The ROM has 160 bytes, with sound blocks at 0x40 and 0x80 and a corrupt one at 0x60. The scan
// ends before the first block starts, and it counts the corrupt block, whose signature is intact.
// Bytes checked include the signature's four bytes: 0x40 + 4 = 68.
TEST(ExtractOptions, KeepGoingSkipsCorruptBlocksReportsEveryEventAndCounts) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  ExtractOptions options;
  options.outputFolder = dir.Path();
  options.keepGoing = true;
  RecordingObserver observer;
  const ExtractSummary summary = ExtractAllBlocks(rom, options, &observer);
  EXPECT_EQ(Reports(summary),
            (std::vector<std::string>{"00000040 written 8/24 00000040", "00000060 skipped",
                                      "00000080 written 8/24 00000080"}));
  EXPECT_EQ(summary.BytesWritten(), 16u);
  EXPECT_EQ(summary.BlocksSkipped(), 1u);
  EXPECT_EQ(observer.events, (std::vector<std::string>{
                                 "found 00000040 68/160 Yay0", "found 00000060 100/160 Yay0",
                                 "found 00000080 132/160 Yay0", "scanned 3", "start 00000040 0/3",
                                 "wrote 00000040 8 00000040", "start 00000060 1/3", "skip 00000060",
                                 "start 00000080 2/3", "wrote 00000080 8 00000080"}));
  EXPECT_EQ(observer.faults,
            std::vector<FaultSeen>{FaultSeen(Flaw::kTooShortForSize, BlockPart::kStreams)});
  // The error of a skipped block names the ROM it was read from, not the output file it would have
  // become.
  EXPECT_EQ(observer.paths, std::vector<std::filesystem::path>{rom});
  // The skipped block leaves no file behind, not even a partial one.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "00000080", "rom"}));
}

TEST(ExtractOptions, WithoutKeepGoingTheFirstBadBlockEndsTheRunNamingIt) {
  TempDir dir;
  const auto rom = dir.Write("rom", MixedRom());
  ExtractOptions options;
  options.outputFolder = dir.Path();
  try {
    // No observer is given here: a run must work without one.
    ExtractAllBlocks(rom, options);
    FAIL() << "the run completed";
  } catch (const RunError& error) {
    EXPECT_EQ(error.Code(), Fault::kCorruptBlock);
    EXPECT_EQ(error.Format(), "Yay0");
    EXPECT_EQ(error.Block(), std::optional<std::uint64_t>{0x60});
    EXPECT_EQ(error.Path(), rom);
  }
  // The file written before the bad block stays, and the sound block at 0x80 after it is not
  // reached.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"00000040", "rom"}));
}

TEST(ExtractOptions, CreatesTheOutputFolderOnlyOnceTheRomIsOpen) {
  TempDir dir;
  ExtractOptions options;
  options.outputFolder = dir.Path() / "new" / "folder";
  options.createOutputFolder = true;
  // The ROM is missing, so the run must fail before it creates even the outer of the two new
  // folders.
  EXPECT_THROW(ExtractAllBlocks(dir.Path() / "missing", options), RunError);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new"));
  // MixedRom holds a corrupt block, which would otherwise end this run with an exception.
  options.keepGoing = true;
  ExtractAllBlocks(dir.Write("rom", MixedRom()), options);
  EXPECT_TRUE(std::filesystem::exists(options.outputFolder / "00000040"));
}

// Blocks of every format and of sizes on both sides of small bounds on what waits, two that cannot
// be decoded and, if asked, one too large to hold, which is decoded in pieces.
Bytes ManyBlocksRom(bool withLargeBlock) {
  std::mt19937 random(23);
  Bytes rom = BigEndianRom(0x40);
  const auto add = [&](const Bytes& block) {
    // Rounds the ROM's end up to a multiple of 16 before placing the block, so 0x41 becomes 0x50.
    Place(rom, (rom.size() + 15) & ~std::size_t{15}, block);
  };
  for (std::size_t i = 0; i < 36; ++i) {
    const plain::Format format = PlainFormat(kBlockFormats[i % 3]);
    // Every fifth block has 30000 tokens and the others 1 to 300. As the formats repeat every
    // three blocks, the long ones fall on each format in turn.
    const std::size_t count = i % 5 == 4 ? 30000 : 1 + random() % 300;
    const TokenStream stream = RandomTokens(random, count, plain::Facts(format).maxMatch);
    add(plain::WriteTokens(format, stream.tokens, stream.output.size()));
    // A header that promises 100 bytes with no stream data behind it. One follows block 7 and one
    // block 29, so that a run can be stopped between the two.
    if (i == 7 || i == 29) add(MakeRawBlock(100, 16, 16, {}));
    if (withLargeBlock && i == 15) {
      // 5000 bytes more than kInMemoryOutput, which puts the block past what is held in memory.
      const TokenStream large = ExpandingTokens(kInMemoryOutput + 5000, yaz0::kMaxMatch);
      add(plain::WriteTokens(plain::Format::kYaz0, large.tokens, large.output.size()));
    }
  }
  rom.resize(((rom.size() + 3) & ~std::size_t{3}) + 64, 0);
  return rom;
}

// What one run leaves behind, in a form that can be compared. If the run throws, `summary` stays
// empty and `error` is set; `events` and `skips` are filled either way.
struct RunRecord {
  std::vector<std::string> events;
  std::vector<FaultSeen> skips;
  FaultSeen error;
  std::optional<std::uint64_t> errorBlock;
  std::vector<std::string> summary;    // see Reports
  std::map<std::string, Bytes> files;  // every regular file of the folder, temporary ones too
};

void ExpectSameRun(const RunRecord& got, const RunRecord& want, const std::string& name) {
  EXPECT_EQ(got.events, want.events) << name;
  EXPECT_EQ(got.skips, want.skips) << name;
  EXPECT_EQ(got.error, want.error) << name;
  EXPECT_EQ(got.errorBlock, want.errorBlock) << name;
  EXPECT_EQ(got.summary, want.summary) << name;
  EXPECT_TRUE(got.files == want.files) << name;
}

// A run into an empty folder, but for a folder named `inTheWay` if one is given.
RunRecord RecordRun(const std::filesystem::path& rom, const std::filesystem::path& out,
                    ExtractOptions options, const std::string& inTheWay) {
  // Clears what the run before left, so that a stale file cannot pass for one this run wrote.
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  if (!inTheWay.empty()) std::filesystem::create_directory(out / inTheWay);
  options.outputFolder = out;
  options.formats = FormatSet::All();
  RecordingObserver observer;
  RunRecord record;
  try {
    const ExtractSummary summary = ExtractAllBlocks(rom, options, &observer);
    record.summary = Reports(summary);
  } catch (const RunError& error) {
    record.error = Seen(error);
    record.errorBlock = error.Block();
  }
  // The observer lives outside the try block, so the events up to a failure are kept too.
  record.events = observer.events;
  record.skips = observer.faults;
  for (const std::string& name : FileNamesIn(out)) record.files[name] = ReadFile(out / name);
  return record;
}

// Whatever the bound on the blocks waiting (1 byte: one block at a time) and whichever thread
// writes the files, the run that decodes ahead writes the files, tells the events and ends with the
// error of the plain run, including a failure to write a block's file while the blocks after it,
// one that cannot be decoded among them, were decoded already.
TEST(ExtractOptions, DecodingAheadMatchesThePlainRun) {
  struct Case {
    const char* name;
    bool keepGoing, largeBlock, folderInTheWay;
    FaultSeen error;
    std::size_t skips;
  };
  // Keeping going passes over corrupt blocks but not over a file that cannot be written. The third
  // case therefore ends with kIsADirectory after one skip: the folder in the way comes after the
  // first bad block and before the second.
  const Case cases[] = {
      {"keep going, a large block", true, true, false, kNoFault, 2},
      {"the first bad block ends it", false, false, false,
       FaultSeen(Flaw::kTooShortForSize, BlockPart::kStreams), 0},
      {"a folder named like a block", true, false, true, Fault::kIsADirectory, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::filesystem::path rom = dir.Write("rom", ManyBlocksRom(c.largeBlock));
    const std::filesystem::path out = dir.Path() / "out";
    ExtractOptions options;
    options.keepGoing = c.keepGoing;
    // With 0 nothing is decoded ahead, which makes this the plain run that the others are compared
    // with.
    options.decodeAheadBytes = 0;
    options.decodeAheadWhenBusy = true;
    std::string inTheWay;
    if (c.folderInTheWay) {
      // A run with nothing in the way shows which file names the ROM gives; the 21st of them is
      // then used for the folder.
      const RunRecord whole = RecordRun(rom, out, options, "");
      // Must stop the test here, since the step of 20 below would otherwise run past the end of
      // the map.
      ASSERT_GT(whole.files.size(), 20u) << c.name;
      inTheWay = std::next(whole.files.begin(), 20)->first;
    }
    const RunRecord plain = RecordRun(rom, out, options, inTheWay);
    EXPECT_EQ(plain.error, c.error) << c.name;
    // Guards against a comparison that passes because hardly anything happened in either run.
    EXPECT_GT(plain.events.size(), 40u) << c.name;
    EXPECT_EQ(plain.skips.size(), c.skips) << c.name;
    // Each writer of the files, which timing alone would choose among.
    for (AheadWriter writer :
         {AheadWriter::kCaller, AheadWriter::kThreadWhereCallerLags, AheadWriter::kThread}) {
      // Three writers with three bounds give nine runs for each case, all against the one plain
      // record. Only these two options change between them.
      options.aheadWriter = writer;
      for (std::size_t bound : {std::size_t{1}, std::size_t{64} << 10, kDecodeAheadBytes}) {
        options.decodeAheadBytes = bound;
        ExpectSameRun(RecordRun(rom, out, options, inTheWay), plain,
                      std::string(c.name) + ", bound " + std::to_string(bound) + ", writer " +
                          std::to_string(static_cast<int>(writer)));
      }
    }
  }
}

}  // namespace
}  // namespace pimbrook::test

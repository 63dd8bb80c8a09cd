#include "runs/ExtractAllBlocks.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "base/OutOfMemory.h"
#include "base/RunError.h"
#include "platform/Machine.h"
#include "platform/OutputFile.h"
#include "rom/BlockSource.h"
#include "runs/DecodeAhead.h"
#include "runs/OutputSink.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook {
namespace {

RunObserver gNobody;

// A second thread gains only where another core is free for it: the process may run on two or
// more cores, and fewer other threads are ready to run than it may use cores. One other such
// thread is let pass: a count taken at one moment often finds one, a short-lived one, on an idle
// machine. Decoding ahead on a machine kept busy took 2.2x the I/O limit, the plain run 1.55x.
bool SecondCoreFree() {
  const unsigned cores = UsableProcessors();
  return cores >= 2 && OtherRunnableThreads() < cores;
}

class Extraction {
 public:
  Extraction(const BlockSource& rom, const ExtractOptions& options, RunObserver& observer)
      : rom_(rom), options_(options), observer_(observer) {}

  ExtractSummary Run() {
    const BlockTable table = rom_.Scan(options_.formats, [&](const FoundBlock& found) {
      observer_.OnSignatureFound({found.offset, found.offset + 4, rom_.Size(), found.format});
    });
    observer_.OnScanFinished(table.size());
    summary_.blocks.reserve(table.size());
    if (options_.createOutputFolder) CreateFolders(options_.outputFolder);
    std::optional<DecodeAhead> ahead;
    if (options_.decodeAheadBytes != 0 && table.size() > 1 &&
        (options_.decodeAheadWhenBusy || SecondCoreFree())) {
      StartDecodeAhead(table, ahead);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
      StopIfAsked(rom_.Stop());  // a block decoded ahead is not written once asked
      observer_.OnBlockStarted({table[i].offset, i, table.size(), table[i].format});
      ExtractBlock(table[i], ahead ? &*ahead : nullptr);
    }
    return summary_;
  }

 private:
  // Where no thread or no memory for its ring can be had, the blocks are decoded in turn.
  void StartDecodeAhead(const BlockTable& table, std::optional<DecodeAhead>& ahead) {
    try {
      ahead.emplace(
          rom_, table, options_.decodeAheadBytes,
          [this](const RunError& error) { return SkipsBlock(error); },
          [this](const FoundBlock& block) {
            return std::make_unique<OutputSink>(BlockFilePath(options_.outputFolder, block.offset),
                                                rom_.File().Identity());
          },
          options_.aheadWriter);
    } catch (const std::system_error&) {
      ahead.reset();
    } catch (const RunError& error) {
      if (error.Code() != Fault::kOutOfMemory) throw;
      ahead.reset();
    }
  }

  bool SkipsBlock(const RunError& error) const {
    return options_.keepGoing && error.Code() == Fault::kCorruptBlock;
  }

  // A block's file in place of the ROM itself would take the image away from the user.
  void ExtractBlock(const FoundBlock& block, DecodeAhead* ahead) {
    std::filesystem::path file = BlockFilePath(options_.outputFolder, block.offset);
    OutputSink sink(file, rom_.File().Identity());
    std::unique_ptr<OutputSink> written;
    BlockExtent extent;
    try {
      extent = ahead != nullptr ? TakeDecoded(*ahead, block, sink, written)
                                : rom_.DecodeInto(block, slice_, out_, &sink);
    } catch (const RunError& error) {
      if (!SkipsBlock(error)) throw;
      summary_.blocks.push_back({block.offset, block.format, {}, BlockReport::Status::kFailed});
      summary_.blocks.back().error = error;
      observer_.OnBlockSkipped(block.offset, error);
      return;
    }
    (written ? *written : sink).Commit();
    summary_.blocks.push_back({block.offset, block.format, file, BlockReport::Status::kOk,
                               extent.decompressedSize, extent.compressedSize});
    observer_.OnBlockWritten(
        {block.offset, extent.decompressedSize, std::move(file), extent.compressedSize});
  }

  // The block's outcome from the thread, into `sink` as DecodeInto would hand it on, or into
  // `written` where the thread wrote the file.
  BlockExtent TakeDecoded(DecodeAhead& ahead, const FoundBlock& block, OutputSink& sink,
                          std::unique_ptr<OutputSink>& written) {
    DecodeAhead::Outcome outcome = ahead.Next();
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    if (!outcome.decoded) return rom_.DecodeInto(block, slice_, out_, &sink);
    if (outcome.written) {
      written = std::move(outcome.written);
    } else {
      sink.Put(outcome.decoded->bytes);
    }
    return {outcome.decoded->bytes.size(), outcome.decoded->compressedSize};
  }

  const BlockSource& rom_;
  const ExtractOptions& options_;
  RunObserver& observer_;
  ExtractSummary summary_;
  ByteBuffer slice_, out_;
};

}  // namespace

std::size_t ExtractSummary::BlocksWritten() const {
  return static_cast<std::size_t>(std::count_if(
      blocks.begin(), blocks.end(),
      [](const BlockReport& block) { return block.status == BlockReport::Status::kOk; }));
}

std::uint64_t ExtractSummary::BytesWritten() const {
  std::uint64_t bytes = 0;
  for (const BlockReport& block : blocks) bytes += block.decompressedSize.value_or(0);
  return bytes;
}

ExtractSummary ExtractAllBlocks(const std::filesystem::path& romPath, const ExtractOptions& options,
                                RunObserver* observer) {
  return GuardMemory(romPath,
                     [&] { return ExtractAllBlocks(BlockSource(romPath), options, observer); });
}

ExtractSummary ExtractAllBlocks(const BlockSource& rom, const ExtractOptions& options,
                                RunObserver* observer) {
  return GuardMemory(rom.File().Path(), [&] {
    Extraction extraction(rom, options, observer != nullptr ? *observer : gNobody);
    return extraction.Run();
  });
}

}  // namespace pimbrook

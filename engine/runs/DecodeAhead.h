#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/RunError.h"
#include "formats/DecodedBlock.h"
#include "platform/Machine.h"
#include "rom/BlockSource.h"
#include "rom/ScanForBlocks.h"
#include "runs/ByteRing.h"
#include "runs/ExtractAllBlocks.h"
#include "runs/OutputSink.h"

namespace pimbrook {

// The blocks of a table decoded on a thread of their own, in ROM order, ahead of a caller that
// writes them one by one. On a memory-backed folder the decode done in turn took a third of a whole
// extraction; on two free cores decoding ahead takes it off the writing thread
// (bench/ExtractBench). Where other work keeps both cores busy it gains nothing, and the handing
// over costs some.
//
// Why it is right: the thread only reads the ROM, at positions, and decodes into memory of its
// own; all that a run tells or writes (events, files, errors) stays with the caller, which takes
// the outcomes in table order. A failure is carried as its block's outcome and thrown by the
// caller where the plain run would throw it; after one that ends the run the thread stops. A
// block too large to hold is not decoded ahead: its outcome says so, and the caller streams it
// into its file as ever.
//
// The decoded bytes go into one ring of `byteCap` bytes, each block where its header's size fits
// whole after the block before, or back at the start; the caller frees them in the same order.
// The ring's memory stays touched from block to block: a buffer allocated per block cost the
// decoding thread a page fault per 4 KiB, a third of its time (perf, on a virtual machine).
//
// The writing costs the caller more than the decode costs the thread. So where the caller lags,
// with half the bounds waiting, the thread writes the block it decodes into its file itself, from
// a buffer of its own, and the caller only puts the file under its name (OutputFile::Commit) as
// ever, in table order: that file stays unnamed, or under a temporary name, until then. That
// shares the writing between the two cores as they have time for it. A file written ahead takes
// its room on the disk early: on a disk that fills up, the run may fail at an earlier block than
// the plain run, with the same error, and what was written ahead goes away.
//
// The thread, once it waits for room, is woken only when the waiting outcomes are down to half
// the bounds, so that it decodes a batch per wake rather than one block: a wake per block cost
// more in switches than the decode saved (bench/ExtractBench).
//
// Memory: the ring, kAheadBlocks outcomes and the thread's own buffer; a block larger than the
// ring is decoded into memory of its own, only once nothing else waits, or into that buffer.
class DecodeAhead {
 public:
  // At most this many outcomes wait: enough that tiny blocks never starve the writer.
  static constexpr std::size_t kAheadBlocks = 64;

  struct Outcome {
    ByteBuffer buffer;                    // holds `decoded`'s bytes, in the ring or its own
    std::optional<DecodedBlock> decoded;  // none for a block to decode in pieces
    std::exception_ptr failure;           // what decoding the block threw
    bool endsRun = true;                  // whether `failure` ends the run
    std::size_t ringBytes = 0;            // what it holds of the ring, a gap before it included
    // The block's file, written by the thread: `decoded` then gives only its sizes.
    std::unique_ptr<OutputSink> written;
  };

  // A block's file, not yet made.
  using MakeSink = std::function<std::unique_ptr<OutputSink>(const FoundBlock&)>;

  // Starts the thread. `goesOn` tells which RunErrors leave the run going on to the next block.
  // Without `makeSink` the thread writes no file; with it, `writer` says when it does.
  DecodeAhead(const BlockSource& rom, const BlockTable& table, std::size_t byteCap,
              std::function<bool(const RunError&)> goesOn, MakeSink makeSink = {},
              AheadWriter writer = AheadWriter::kThreadWhereCallerLags);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  // Stops the thread, which finishes the block it is decoding, and waits for it.
  ~DecodeAhead();

  // The next block's outcome, waiting for it; its bytes stay until the next call. Not to be called
  // past one that ends the run.
  Outcome Next();

 private:
  void Work();
  Outcome Decode(const FoundBlock& block, ByteBuffer& slice);
  bool LendRoom(std::uint64_t claimed, Outcome& outcome);
  bool Writes(std::size_t bytes) const;
  bool Queue(Outcome outcome);

  const BlockSource& rom_;
  const BlockTable& table_;
  const std::function<bool(const RunError&)> goesOn_;
  const MakeSink makeSink_;
  const AheadWriter writer_;
  RingMemory ring_;
  ByteBuffer own_;  // the thread's, for the blocks it writes

  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::vector<Outcome> waiting_;  // `count_` outcomes from `head_` on, in table order
  std::size_t head_ = 0, count_ = 0;
  // The ring's bytes held by the outcomes waiting, the one the caller took last and the block
  // being decoded.
  ByteRing lent_;
  std::size_t taken_ = 0;  // ringBytes of the outcome the caller took last
  bool stopped_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace pimbrook

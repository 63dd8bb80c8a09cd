#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/RunError.h"
#include "formats/DecodedBlock.h"
#include "rom/BlockSource.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook {

// The blocks of a table decoded on a thread of their own, in ROM order, ahead of a caller that
// writes them one by one. On a memory-backed folder the decode done in turn took a third of a whole
// extraction; on two free cores decoding ahead cuts the run from about 1.8x to about 1.5x the time
// of writing the same files plainly (bench/ExtractBench, medians of noisy runs). Where other work
// keeps both cores busy it gains nothing, and the handing over costs some.
//
// Why it is right: the thread only reads the ROM, at positions, and decodes into buffers of its
// own; all that a run tells or writes (events, files, errors) stays with the caller, which takes
// the outcomes in table order. A failure is carried as its block's outcome and thrown by the
// caller where the plain run would throw it; after one that ends the run the thread stops. A
// block too large to hold is not decoded ahead: its outcome says so, and the caller streams it
// into its file as ever.
//
// The thread, once it waits for room, is woken only when the waiting outcomes are down to half
// the bounds, so that it decodes a batch per wake rather than one block: a wake per block cost
// more in switches than the decode saved (bench/ExtractBench).
//
// Memory: the outcomes waiting hold at most `byteCap` bytes of buffers (or one larger block on its
// own) and kAheadBlocks blocks; buffers kept for reuse hold at most `byteCap` more (or one larger
// buffer on its own, which spares the decode of the next large block its page faults).
class DecodeAhead {
 public:
  // At most this many outcomes wait: enough that tiny blocks never starve the writer.
  static constexpr std::size_t kAheadBlocks = 64;

  struct Outcome {
    ByteBuffer buffer;                    // holds `decoded`'s bytes
    std::optional<DecodedBlock> decoded;  // none for a block to decode in pieces
    std::exception_ptr failure;           // what decoding the block threw
    bool endsRun = true;                  // whether `failure` ends the run
  };

  // Starts the thread. `goesOn` tells which RunErrors leave the run going on to the next block.
  DecodeAhead(const BlockSource& rom, const BlockTable& table, std::size_t byteCap,
              std::function<bool(const RunError&)> goesOn);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  // Stops the thread, which finishes the block it is decoding, and waits for it.
  ~DecodeAhead();

  // The next block's outcome, waiting for it. Not to be called past one that ends the run.
  Outcome Next();
  // Hands a buffer back for a block to come.
  void Recycle(ByteBuffer buffer);

 private:
  void Work();
  Outcome Decode(const FoundBlock& block, ByteBuffer& slice);
  bool Queue(Outcome outcome);
  ByteBuffer TakeSpare();

  const BlockSource& rom_;
  const BlockTable& table_;
  const std::size_t byteCap_;
  const std::function<bool(const RunError&)> goesOn_;

  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::vector<Outcome> ring_;  // `count_` outcomes from `head_` on, in table order
  std::size_t head_ = 0, count_ = 0, queuedBytes_ = 0;
  std::vector<ByteBuffer> spares_;
  std::size_t spareBytes_ = 0;
  bool stopped_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace pimbrook

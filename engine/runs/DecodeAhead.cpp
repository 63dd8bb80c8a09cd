#include "runs/DecodeAhead.h"

#include <utility>

namespace pimbrook {
namespace {

// Each block starts a cache line of its own.
constexpr std::size_t kLine = 64;

// Thrown by the decoding thread out of a block's decode once the caller stops it.
struct Stopped {};

}  // namespace

DecodeAhead::DecodeAhead(const BlockSource& rom, const BlockTable& table, std::size_t byteCap,
                         std::function<bool(const RunError&)> goesOn, MakeSink makeSink,
                         AheadWriter writer)
    : rom_(rom),
      table_(table),
      goesOn_(std::move(goesOn)),
      makeSink_(std::move(makeSink)),
      writer_(writer),
      ring_(byteCap),
      waiting_(kAheadBlocks),
      lent_(ring_.Bytes().size()) {
  thread_ = std::thread([this] { Work(); });
}

DecodeAhead::~DecodeAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  room_.notify_one();
  thread_.join();
}

// Frees the ring bytes of the outcome taken before, then wakes the thread when what waits is low,
// and always when nothing waits: it may wait for room that only that frees.
DecodeAhead::Outcome DecodeAhead::Next() {
  std::unique_lock lock(mutex_);
  lent_.Return(taken_);
  taken_ = 0;
  if (count_ == 0 || (count_ <= kAheadBlocks / 2 && lent_.Held() <= lent_.Size() / 2)) {
    room_.notify_one();
  }
  ready_.wait(lock, [&] { return count_ > 0; });
  Outcome outcome = std::move(waiting_[head_]);
  head_ = (head_ + 1) % kAheadBlocks;
  --count_;
  taken_ = outcome.ringBytes;
  return outcome;
}

void DecodeAhead::Work() {
  ByteBuffer slice;
  for (const FoundBlock& block : table_) {
    Outcome outcome = Decode(block, slice);
    const bool ends = outcome.failure && outcome.endsRun;
    if (!Queue(std::move(outcome)) || ends) return;
  }
}

DecodeAhead::Outcome DecodeAhead::Decode(const FoundBlock& block, ByteBuffer& slice) {
  Outcome outcome;
  bool writes = false;
  try {
    outcome.decoded = rom_.DecodeHeld(
        block, slice, outcome.buffer,
        [&](std::uint64_t claimed, ByteBuffer&) { writes = LendRoom(claimed, outcome); });
    if (writes && outcome.decoded) {
      outcome.written = makeSink_(block);
      outcome.written->Put(outcome.decoded->bytes);
    }
  } catch (const RunError& error) {
    outcome.failure = std::current_exception();
    outcome.endsRun = !goesOn_(error);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
}

// Lends the outcome's buffer room for the size the block claims: the thread's own buffer where
// the caller lags, and true, for the thread to write the block; else room in the ring, waiting
// for it. A block larger than the ring waits until nothing else does, and is decoded into memory
// of its own; so does one whose header lies about its size, which its decode finds.
bool DecodeAhead::LendRoom(std::uint64_t claimed, Outcome& outcome) {
  const std::span<std::uint8_t> ring = ring_.Bytes();
  if (claimed == 0) return false;
  const std::size_t bytes = (static_cast<std::size_t>(claimed) + kLine - 1) & ~(kLine - 1);
  std::unique_lock lock(mutex_);
  bool writes = false;
  std::optional<ByteRing::Lent> lent;
  room_.wait(lock, [&] {
    if (stopped_ || (writes = Writes(bytes))) return true;
    if (bytes > ring.size()) return count_ == 0;
    return (lent = lent_.Lend(bytes)).has_value();
  });
  if (stopped_) throw Stopped{};
  lock.unlock();
  if (writes) {
    own_.ResizeDiscarding(static_cast<std::size_t>(claimed));
    outcome.buffer.Lend(own_.View());
  } else if (lent) {
    outcome.ringBytes = lent->held;
    outcome.buffer.Lend(ring.subspan(lent->at, bytes));
  }
  return writes;
}

// Whether the thread writes the block's file itself: where the caller has enough to write without
// it, and the thread the time to write it, unless the writer is fixed.
bool DecodeAhead::Writes(std::size_t bytes) const {
  if (!makeSink_ || writer_ == AheadWriter::kCaller) return false;
  if (writer_ == AheadWriter::kThread) return true;
  const std::size_t size = lent_.Size();
  return count_ > 0 && (count_ >= kAheadBlocks / 2 || lent_.Held() >= size / 2 || bytes > size);
}

// Waits until fewer outcomes than the bound wait, or for the stop; false on the stop.
bool DecodeAhead::Queue(Outcome outcome) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return stopped_ || count_ < kAheadBlocks; });
  if (stopped_) return false;
  waiting_[(head_ + count_) % kAheadBlocks] = std::move(outcome);
  ++count_;
  lock.unlock();
  ready_.notify_one();
  return true;
}

}  // namespace pimbrook

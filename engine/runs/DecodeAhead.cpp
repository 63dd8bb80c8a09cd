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
                         std::function<bool(const RunError&)> goesOn, MakeSink makeSink)
    : rom_(rom),
      table_(table),
      goesOn_(std::move(goesOn)),
      makeSink_(std::move(makeSink)),
      ring_(byteCap),
      waiting_(kAheadBlocks) {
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
  const std::size_t size = ring_.Bytes().size();
  std::unique_lock lock(mutex_);
  ringHeld_ -= taken_;
  ringStart_ = ringHeld_ == 0 ? 0 : (ringStart_ + taken_) % size;
  if (ringHeld_ == 0) ringEnd_ = 0;
  taken_ = 0;
  if (count_ == 0 || (count_ <= kAheadBlocks / 2 && ringHeld_ <= size / 2)) room_.notify_one();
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
  bool lags = false;
  room_.wait(lock, [&] {
    if (stopped_ || (lags = Lags(bytes))) return true;
    return bytes > ring.size() ? count_ == 0 : Reserve(bytes, outcome);
  });
  if (stopped_) throw Stopped{};
  const std::size_t at = outcome.ringBytes != 0 ? ringEnd_ - bytes : 0;
  lock.unlock();
  if (lags) {
    own_.ResizeDiscarding(static_cast<std::size_t>(claimed));
    outcome.buffer.Lend(own_.View());
  } else if (outcome.ringBytes != 0) {
    outcome.buffer.Lend(ring.subspan(at, bytes));
  }
  return lags;
}

// Whether the caller has enough to write without the block, and the thread the time to write it.
bool DecodeAhead::Lags(std::size_t bytes) const {
  const std::size_t size = ring_.Bytes().size();
  return makeSink_ && count_ > 0 &&
         (count_ >= kAheadBlocks / 2 || ringHeld_ >= size / 2 || bytes > size);
}

// Takes `bytes` of the ring for `outcome` where they fit whole: after what it holds, or back at
// its start, the gap before it counted as the outcome's. The ring holds one run of bytes from
// `ringStart_` to `ringEnd_`, around its end when `ringEnd_` is not past `ringStart_`.
bool DecodeAhead::Reserve(std::size_t bytes, Outcome& outcome) {
  const std::size_t size = ring_.Bytes().size();
  std::size_t gap = 0;
  if (ringHeld_ != 0 && ringEnd_ > ringStart_) {
    if (size - ringEnd_ < bytes) {
      if (ringStart_ < bytes) return false;
      gap = size - ringEnd_;
      ringEnd_ = 0;
    }
  } else if (ringHeld_ != 0 && ringStart_ - ringEnd_ < bytes) {
    return false;
  }
  ringEnd_ += bytes;
  ringHeld_ += gap + bytes;
  outcome.ringBytes = gap + bytes;
  return true;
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

#include "runs/DecodeAhead.h"

#include <utility>

namespace pimbrook {

DecodeAhead::DecodeAhead(const BlockSource& rom, const BlockTable& table, std::size_t byteCap,
                         std::function<bool(const RunError&)> goesOn)
    : rom_(rom), table_(table), byteCap_(byteCap), goesOn_(std::move(goesOn)), ring_(kAheadBlocks) {
  spares_.reserve(kAheadBlocks);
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

DecodeAhead::Outcome DecodeAhead::Next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return count_ > 0; });
  Outcome outcome = std::move(ring_[head_]);
  head_ = (head_ + 1) % kAheadBlocks;
  --count_;
  queuedBytes_ -= outcome.buffer.Capacity();
  const bool low = count_ <= kAheadBlocks / 2 && queuedBytes_ <= byteCap_ / 2;
  lock.unlock();
  if (low) room_.notify_one();
  return outcome;
}

void DecodeAhead::Recycle(ByteBuffer buffer) {
  const std::lock_guard lock(mutex_);
  const bool fits = spares_.empty() || spareBytes_ + buffer.Capacity() <= byteCap_;
  if (spares_.size() == spares_.capacity() || !fits) return;
  spareBytes_ += buffer.Capacity();
  spares_.push_back(std::move(buffer));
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
  outcome.buffer = TakeSpare();
  try {
    outcome.decoded = rom_.DecodeHeld(block, slice, outcome.buffer);
  } catch (const RunError& error) {
    outcome.failure = std::current_exception();
    outcome.endsRun = !goesOn_(error);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
}

// Waits until the outcome fits, or for the stop; false on the stop.
bool DecodeAhead::Queue(Outcome outcome) {
  const std::size_t bytes = outcome.buffer.Capacity();
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return stopped_ || count_ == 0 || (count_ < kAheadBlocks && queuedBytes_ + bytes <= byteCap_);
  });
  if (stopped_) return false;
  ring_[(head_ + count_) % kAheadBlocks] = std::move(outcome);
  ++count_;
  queuedBytes_ += bytes;
  lock.unlock();
  ready_.notify_one();
  return true;
}

ByteBuffer DecodeAhead::TakeSpare() {
  const std::lock_guard lock(mutex_);
  if (spares_.empty()) return {};
  ByteBuffer buffer = std::move(spares_.back());
  spares_.pop_back();
  spareBytes_ -= buffer.Capacity();
  return buffer;
}

}  // namespace pimbrook

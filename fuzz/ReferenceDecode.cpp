/*
 * Runs the plain decoder over a block and restates its fault as a flaw and, where a stream ran
 * out, that stream. An engine error can then be held against this failure. Both kinds can be put
 * into words for a report.
 */
#include "ReferenceDecode.h"

#include "FaultCatalogue.h"
#include "PlainDecode.h"

namespace pimbrook::fuzz {
namespace {

Failure WalkFailure(plain::Reason reason) {
  switch (reason) {
    case plain::Reason::kMaskShort:
      return {Flaw::kStreamTooShort, BlockPart::kMaskStream};
    case plain::Reason::kLinkShort:
      return {Flaw::kStreamTooShort, BlockPart::kLinkStream};
    case plain::Reason::kChunkShort:
      return {Flaw::kStreamTooShort, BlockPart::kChunkStream};
    case plain::Reason::kGroupsShort:
      return {Flaw::kStreamTooShort, BlockPart::kGroupStream};
    // Only kBeforeStart lands here, since the plain decoder gives a reason with every kCorrupt; it
    // names no stream, so the part stays empty.
    default:
      return {Flaw::kReferenceBeforeStart, std::nullopt};
  }
}

}  // namespace

ReferenceResult ReferenceDecode(BlockFormat format, std::span<const std::uint8_t> rom,
                                std::uint64_t offset) {
  plain::Decoded decoded = plain::Decode(plain::FormatNamed(FormatName(format)), rom, offset);
  // Only the bytes are moved out, so the fault and reason can still be read below. After a fault
  // the bytes are empty and the size is 0.
  ReferenceResult result{std::move(decoded.bytes), decoded.consumed, std::nullopt};
  switch (decoded.fault) {
    case plain::Fault::kNone:
      break;
    case plain::Fault::kPastEnd:
      result.error = Failure{Flaw::kPastEnd, std::nullopt};
      break;
    case plain::Fault::kNegative:
      result.error = Failure{Flaw::kBelowRange, std::nullopt};
      break;
    case plain::Fault::kCorrupt:
      result.error = WalkFailure(decoded.reason);
      break;
  }
  return result;
}

bool SameFailure(const RunError& engine, const Failure& reference) {
  if (engine.Code() != Fault::kCorruptBlock) return false;
  // A reference without a part accepts any part from the engine; with one, an equal flaw on
  // another stream is a mismatch.
  if (engine.Flaw() == reference.flaw) return !reference.part || engine.Part() == *reference.part;
  // Only the token walk, past the header's checks, can meet what the up-front refusal stands for.
  const bool walked =
      reference.flaw == Flaw::kStreamTooShort || reference.flaw == Flaw::kReferenceBeforeStart;
  return engine.Flaw() == Flaw::kTooShortForSize && walked;
}

std::string Describe(const Failure& failure) {
  return std::string(FlawName(failure.flaw)) +
         (failure.part ? " " + std::string(BlockPartName(*failure.part)) : "");
}

std::string Describe(const RunError& error) {
  return std::string(FaultName(error.Code())) + " " + std::string(FlawName(error.Flaw())) + " " +
         std::string(BlockPartName(error.Part()));
}

}  // namespace pimbrook::fuzz

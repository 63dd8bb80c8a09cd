#include "StandardOutput.h"

#include <cstdint>
#include <span>
#include <string>

#include "platform/OutputFile.h"

namespace pimbrook::cli {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;

std::string& Gathered() {
  static std::string text;
  return text;
}

}  // namespace

void Print(std::string_view text) {
  Gathered() += text;
  if (Gathered().size() >= kPiece) FlushOutput();
}

void FlushOutput() {
  // Emptied first, so that a failed write is not tried again by a later flush.
  const std::string text = std::move(Gathered());
  Gathered().clear();
  WriteToStandardOutput(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace pimbrook::cli

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pimbrook {

// The boot code a cartridge was built for; it picks the checksum's seed and final mix.
enum class BootCode { k6101, k6102, k6103, k6105, k6106, kUnknown };

// "6102" and so on; "unknown" for kUnknown.
std::string_view BootCodeName(BootCode code);

enum class ChecksumProblem {
  kNone,
  kNotN64Header,     // no 80 37 12 40 at the start, or no room for the stored pair
  kTooShort,         // shorter than kN64ChecksumEnd
  kUnknownBootCode,  // bootCrc names none of the known boot codes
};

// Where the stored pair (CRC1, CRC2) begins; it takes 8 bytes, on a word boundary.
inline constexpr std::size_t kN64ChecksumPairAt = 0x10;

// The checksum covers everything below this offset.
inline constexpr std::size_t kN64ChecksumEnd = 0x101000;

// Fields a check did not reach stay zero: the stored pair needs the header, bootCrc and bootCode
// need the full length, the computed pair needs a known boot code.
struct N64Checksum {
  ChecksumProblem problem = ChecksumProblem::kNone;
  BootCode bootCode = BootCode::kUnknown;
  std::uint32_t bootCrc = 0;  // CRC-32 of bytes 0x40..0x1000
  std::uint32_t storedCrc1 = 0;
  std::uint32_t storedCrc2 = 0;
  std::uint32_t computedCrc1 = 0;
  std::uint32_t computedCrc2 = 0;

  bool Computed() const { return problem == ChecksumProblem::kNone; }
  bool Matches() const {
    return Computed() && storedCrc1 == computedCrc1 && storedCrc2 == computedCrc2;
  }
};

N64Checksum ComputeN64Checksum(std::span<const std::uint8_t> bigEndianRom);

// Stores the pair big-endian at 0x10 and 0x14; throws RunError if the view ends before 0x18.
void WriteN64Checksum(std::span<std::uint8_t> bigEndianRom, std::uint32_t crc1, std::uint32_t crc2);

}  // namespace pimbrook

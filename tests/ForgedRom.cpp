#include "ForgedRom.h"

#include <span>

#include "base/Crc32.h"

namespace pimbrook::test {

// Sets the last four bytes of the boot region so that its CRC-32 is `target`. The register is
// walked back from the wanted final state through those bytes' 32 bit steps; what it must have
// held before them, xored with what it does hold, is the patch.
void ForgeBootCrc(std::vector<std::uint8_t>& rom, std::uint32_t target) {
  constexpr std::size_t kBootBegin = 0x40, kPatchAt = 0xFFC;
  const std::uint32_t before = ~Crc32(std::span(rom).subspan(kBootBegin, kPatchAt - kBootBegin));
  std::uint32_t state = ~target;
  for (int bit = 0; bit < 32; ++bit) {
    state = (state & 0x80000000) != 0 ? ((state ^ 0xEDB88320) << 1) | 1 : state << 1;
  }
  const std::uint32_t patch = state ^ before;
  for (int k = 0; k < 4; ++k) rom[kPatchAt + k] = static_cast<std::uint8_t>(patch >> (8 * k));
}

}  // namespace pimbrook::test

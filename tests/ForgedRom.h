#pragma once

#include <cstdint>
#include <vector>

// ROM pieces made to order, for the tests and the fuzzers alike; no test framework here.
namespace pimbrook::test {

// Sets the last four bytes of a big-endian ROM's boot region (0x40..0x1000) so that its CRC-32,
// which names the boot code, is `target`.
void ForgeBootCrc(std::vector<std::uint8_t>& rom, std::uint32_t target);

}  // namespace pimbrook::test

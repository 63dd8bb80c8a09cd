#pragma once

#include <cstdint>
#include <string>

namespace pimbrook {

// A block's name, in its file, its messages and listings: its offset as at least 8 uppercase
// hexadecimal digits. 0x5C0 gives "000005C0"; an offset past 4 GiB takes as many as it needs.
std::string BlockFileName(std::uint64_t offset);

}  // namespace pimbrook

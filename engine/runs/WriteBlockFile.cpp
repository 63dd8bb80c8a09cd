/*
 * Joins an output folder and the file name of a block's offset.
 */
#include "runs/WriteBlockFile.h"

namespace pimbrook {

std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset) {
  return folder / BlockFileName(offset);
}

}  // namespace pimbrook

#include "runs/WriteBlockFile.h"

#include <cstdio>

namespace pimbrook {

std::string BlockFileName(std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return name;
}

std::filesystem::path BlockFilePath(const std::filesystem::path& folder, std::uint64_t offset) {
  return folder / BlockFileName(offset);
}

}  // namespace pimbrook

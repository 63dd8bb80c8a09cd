#pragma once

#include <filesystem>
#include <string>

namespace pimbrook::cli {

// A path typed on the command line. The parser assigns the word as text, which is UTF-8 on every
// system (see ProgramArguments); a plain path would read it in the system's narrow encoding, which
// on Windows is not UTF-8.
struct PathArgument : std::filesystem::path {
  using std::filesystem::path::path;
  PathArgument& operator=(const std::string& utf8) {
    std::filesystem::path::operator=(std::u8string(utf8.begin(), utf8.end()));
    return *this;
  }
};

}  // namespace pimbrook::cli

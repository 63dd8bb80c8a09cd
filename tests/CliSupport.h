#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace pimbrook::test {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> ErrLines() const;
};

// Runs the built command-line executable with `args`, in `folder` when one is given, with no
// standard input and with stdout and stderr captured apart.
CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& folder = {});

// Runs it on a pseudo-terminal, as a person at a shell would; stdout and stderr both land in `out`.
CliResult RunCliInTerminal(const std::vector<std::string>& args);

}  // namespace pimbrook::test

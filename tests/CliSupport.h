#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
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

// How to run the command line beyond its arguments.
struct CliSetting {
  std::filesystem::path folder;               // where it runs; empty: here
  std::filesystem::path input = "/dev/null";  // its standard input
  // Its standard output: captured when empty, else this file; closed when `closeOutput`.
  std::filesystem::path output;
  bool outputInPlace = false;  // `output` opened for reading and writing, uncut, as 1<>FILE does
  bool closeOutput = false;
  // When given, `signal` is sent once this holds (asked every millisecond while the run lasts).
  std::function<bool()> signalWhen;
  int signal = 0;
};

// Runs the built command-line executable with `args`, in `folder` when one is given, with no
// standard input and with stdout and stderr captured apart. A run ended by a signal gives 128 plus
// its number as exit code.
CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& folder = {});
CliResult RunCli(const std::vector<std::string>& args, const CliSetting& setting);

// Runs it on a pseudo-terminal, as a person at a shell would; stdout and stderr both land in `out`.
// Throws NoTerminal where the machine has no pseudo-terminals.
struct NoTerminal : std::runtime_error {
  using std::runtime_error::runtime_error;
};
CliResult RunCliInTerminal(const std::vector<std::string>& args);

// "WHAT: exit CODE, STDERR" and a newline, for a report of runs that went wrong.
std::string Describe(const std::string& what, const CliResult& result);

// A full-length 6102 ROM, zeros but for its header magic and boot code, whose stored checksum is
// wrong.
inline constexpr std::size_t kChecksumRomSize = 0x101000;
Bytes RomToFix();

}  // namespace pimbrook::test

#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "PathArgument.h"
#include "formats/BlockFormat.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook::cli {

// The format's name as `--format` takes it: its own name in lower case, "yay0" and so on.
std::string FormatOptionName(BlockFormat format);

// The format `--format` names when left out, where "all" is not the default.
std::string DefaultFormatOption();

// Declares `--format NAME` on the command, checked against `names`, lower case accepted in any
// case; `value` holds the lower-case name.
CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description);

// Declares the ROM argument and `--format` of the commands that scan a ROM (yay0 by default).
void AddScanOptions(CLI::App& command, PathArgument& rom, std::string& format);

BlockFormat FormatNamed(const std::string& name);
// "all" gives every format.
FormatSet FormatsNamed(const std::string& name);

}  // namespace pimbrook::cli

#pragma once

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "FormatWords.h"
#include "PathArgument.h"
#include "formats/BlockFormat.h"
#include "rom/ScanForBlocks.h"

namespace pimbrook::cli {

// The format `--format` names when left out, where "all" is not the default.
std::string DefaultFormatOption();

// Declares `--format NAME` on the command, checked against `names`, lower case accepted in any
// case; `value` holds the lower-case name.
CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description);

// The option's help: "<what>: yay0, mio0, yaz0 or all (default: <fallback>)", "all" when
// `allowAll`.
std::string FormatOptionWords(std::string_view what, bool allowAll,
                              const std::string& fallback = DefaultFormatOption());

// Declares the ROM argument and `--format` of the commands that scan a ROM (yay0 by default).
void AddScanOptions(CLI::App& command, PathArgument& rom, std::string& format);

BlockFormat FormatNamed(const std::string& name);
// "all" gives every format.
FormatSet FormatsNamed(const std::string& name);

}  // namespace pimbrook::cli

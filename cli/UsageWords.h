#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

// Our words for a mistake the parser found, told by its kind and by what it parsed, never by its
// message. `command` is the command the words chose, or null; `words` are the words as typed.
std::string UsageWords(const CLI::App& app, const CLI::App* command,
                       const std::vector<std::string>& words, const CLI::ParseError& error);

}  // namespace pimbrook::cli

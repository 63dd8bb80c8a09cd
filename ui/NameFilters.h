#pragma once

#include <string>
#include <vector>

namespace pimbrook {

// Turns a dialog filter of "description|pattern" pairs (patterns separated by ";") into file
// dialog name filters, one per pair, each "description (patterns)". A pattern keeps the meaning it
// has in the "description|pattern" form: "*.*" lists every file, names without a dot included.
std::vector<std::string> NameFilters(const std::string& filter);

}  // namespace pimbrook

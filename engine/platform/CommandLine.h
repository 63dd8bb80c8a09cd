#pragma once

#include <string>
#include <vector>

namespace pimbrook {

// The program's arguments in UTF-8, its name first, whatever encoding the system hands them over
// in.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard input and output carry bytes as they are, with no line-end translation, and text
// reaches a console as UTF-8.
void PrepareStandardStreams();

}  // namespace pimbrook

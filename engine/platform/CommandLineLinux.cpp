#include "platform/CommandLine.h"

namespace pimbrook {

// Linux hands the arguments over as the bytes typed, and its streams never translate.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return {argv, argv + argc};
}

void PrepareStandardStreams() {}

}  // namespace pimbrook

/*
 * Compresses one file into a Yay0 block. AddEncodeCommand binds the options to the caller's
 * EncodeArgs and flag, which must outlive the parse, and RunEncodeCommand then picks the output
 * name and calls Encode to read, compress and write. A RunError on that path is reported against
 * the input file unless it names another.
 */
#include "EncodeCommand.h"

#include <cstdio>

#include "formats/EncodeYay0.h"
#include "ErrorLine.h"
#include "OutputFile.h"
#include "rom/RomFile.h"

namespace pimbrook::cli {
namespace {

void Encode(const std::filesystem::path& file, const std::filesystem::path& output, bool quiet) {
  RefuseToOverwrite(file, output);
  const ByteBuffer input = ReadRomFile(file);
  const std::vector<std::uint8_t> block = EncodeYay0(input.View());
  WriteOutput(output, block);
  // Goes to stderr, so a block written to standard output stays free of it.
  if (!quiet) std::fprintf(stderr, "%zu bytes written to %s\n", block.size(), output.c_str());
}

}  // namespace

CLI::App* AddEncodeCommand(CLI::App& app, EncodeArgs& args, bool& quiet) {
  CLI::App* command = app.add_subcommand("encode", "Compress one file into a Yay0 block");
  command->add_option("FILE", args.file, "The file to compress")->required();
  command->add_option("-o,--output", args.output,
                      "Where to write the block; - for standard output (default: FILE.Yay0)");
  command->add_flag("-q,--quiet", quiet, "No summary");
  return command;
}

int RunEncodeCommand(const EncodeArgs& args, bool quiet) {
  // The suffix is added to the full name: "a.bin" gives "a.bin.Yay0", which decode's default turns
  // back into "a.bin".
  const std::filesystem::path output = args.output.empty()
                                           ? std::filesystem::path(args.file + ".Yay0")
                                           : std::filesystem::path(args.output);
  try {
    Encode(args.file, output, quiet);
  } catch (const RunError& error) {
    return ReportRunError(error, args.file);
  }
  return 0;
}

}  // namespace pimbrook::cli

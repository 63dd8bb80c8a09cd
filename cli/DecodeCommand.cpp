/*
 * Turns one standalone Yay0 file into its decompressed bytes. AddDecodeCommand binds the options
 * to the caller's DecodeArgs and flag; RunDecodeCommand, called after parsing, settles the output
 * name and hands over to Decode. There the file is read, its first bytes tested, the block at
 * offset 0 decoded and the result written. A RunError from these steps becomes an error line and
 * the exit status.
 */
#include "DecodeCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "formats/DecodeYay0Block.h"
#include "ErrorLine.h"
#include "OutputFile.h"
#include "rom/RomFile.h"

namespace pimbrook::cli {
namespace {

// Has to stay in lower case: EndsWithSuffix lowers the characters of the name, not these.
constexpr std::string_view kSuffix = ".yay0";

bool EndsWithSuffix(const std::string& name) {
  if (name.size() <= kSuffix.size()) return false;  // a bare ".Yay0" has nothing to keep
  return std::equal(
      kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool IsYay0File(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 'Y' && bytes[1] == 'a' && bytes[2] == 'y' &&
         bytes[3] == '0';
}

void Decode(const std::filesystem::path& file, const std::filesystem::path& output, bool quiet) {
  RefuseToOverwrite(file, output);
  const ByteBuffer input = ReadRomFile(file);
  // Tested before decoding, so a file of another kind gets this message and nothing is written.
  if (!IsYay0File(input.View())) throw RunError("Not a Yay0 file", file);
  ByteBuffer buffer;
  const DecodedBlock block = DecodeYay0Block(input.View(), 0, buffer);
  WriteOutput(output, block.bytes);
  if (!quiet) std::fprintf(stderr, "%zu bytes written to %s\n", block.bytes.size(), output.c_str());
}

}  // namespace

std::filesystem::path DefaultDecodeOutput(const std::filesystem::path& file) {
  const std::string name = file.string();
  // The test sees the last path component, the cut is made on the whole path: "dir/a.YAY0" gives
  // "dir/a", while "dir/.Yay0" gives "dir/.Yay0.bin".
  if (EndsWithSuffix(file.filename().string())) return name.substr(0, name.size() - kSuffix.size());
  return name + ".bin";
}

CLI::App* AddDecodeCommand(CLI::App& app, DecodeArgs& args, bool& quiet) {
  CLI::App* command = app.add_subcommand("decode", "Decode one standalone Yay0 file");
  command->add_option("FILE", args.file, "The Yay0 file (header at its start)")->required();
  command->add_option("-o,--output", args.output,
                      "Where to write the bytes; - for standard output (default: FILE without "
                      "its .Yay0, or FILE.bin)");
  command->add_flag("-q,--quiet", quiet, "No summary");
  return command;
}

int RunDecodeCommand(const DecodeArgs& args, bool quiet) {
  const std::filesystem::path output =
      args.output.empty() ? DefaultDecodeOutput(args.file) : std::filesystem::path(args.output);
  try {
    Decode(args.file, output, quiet);
  } catch (const RunError& error) {
    return ReportRunError(error, args.file);
  }
  return 0;
}

}  // namespace pimbrook::cli

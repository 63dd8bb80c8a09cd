#include "CodecCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "ErrorLine.h"
#include "FormatOption.h"
#include "OutputOption.h"
#include "base/OutOfMemory.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {
namespace {

struct CodecArgs {
  std::string file;
  std::string output;  // empty: derived from the file's name; "-": standard output
  std::string format = DefaultFormatOption();
  bool force = false;
};

using Transform = std::vector<std::uint8_t> (*)(const CodecArgs&, const InputFile& input);

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;  // a bare ".Yay0" has nothing to keep
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

std::filesystem::path DefaultEncodeOutput(const CodecArgs& args) {
  if (args.file == kStandardStream) return kStandardStream;
  return args.file + "." + std::string(FormatName(FormatNamed(args.format)));
}

void CheckOutput(const CodecArgs& args, const std::filesystem::path& output) {
  if (output == kStandardStream) return;
  if (SameFile(args.file, output)) {
    throw RunError(ErrorKind::kRefusedInput, "Output would overwrite the input file", output);
  }
  if (!args.force && OutputReplacesFile(output)) {
    throw RunError(ErrorKind::kRefusedInput, "Output file exists (use --force)", output);
  }
}

int RunCodec(const CodecArgs& args, bool quiet, const std::filesystem::path& output,
             Transform transform) {
  try {
    CheckOutput(args, output);
    const std::vector<std::uint8_t> bytes =
        GuardMemory(args.file, [&] { return transform(args, InputFile(args.file)); });
    WriteFileWhole(output, bytes, std::nullopt, OutputName::kGivenByUser);
    if (!quiet) {
      std::fprintf(stderr, "%zu bytes written to %s\n", bytes.size(), ShownOutput(output).c_str());
    }
  } catch (const RunError& error) {
    return ReportRunError(error, args.file);
  }
  return 0;
}

std::vector<std::uint8_t> Decode(const CodecArgs& args, const InputFile& file) {
  const ByteBuffer input = ReadWholeFile(file);
  const std::optional<BlockFormat> format = FormatOfMagic(input.View());
  if (!format) {
    throw RunError(ErrorKind::kRefusedInput, "Not a Yay0, MIO0 or Yaz0 file", args.file);
  }
  ByteBuffer out;
  const DecodedBlock block = DecodeBlockSlice(*format, input.View(), 0, out);
  return {block.bytes.begin(), block.bytes.end()};
}

// A block's size field is read as a signed 32-bit number, so larger inputs could not be decoded.
constexpr std::uint64_t kLargestInput = std::numeric_limits<std::int32_t>::max();

std::vector<std::uint8_t> Encode(const CodecArgs& args, const InputFile& file) {
  if (file.Size() > kLargestInput) {
    throw RunError(ErrorKind::kRefusedInput,
                   "Input too large: " + std::to_string(file.Size()) +
                       " bytes (a block holds less than 2 GiB)",
                   args.file);
  }
  return EncodeBlock(FormatNamed(args.format), ReadWholeFile(file).View());
}

CLI::App* DeclareCodec(CLI::App& app, CodecArgs& args, const char* name, const char* summary,
                       const char* outputHelp) {
  CLI::App* command = app.add_subcommand(name, summary);
  command->add_option("FILE", args.file, "The input file; - for standard input")->required();
  AddOutputOption(*command, args.output, outputHelp);
  command->add_flag("-f,--force", args.force, "Replace an existing output file");
  return command;
}

}  // namespace

std::filesystem::path DefaultDecodeOutput(const std::filesystem::path& file) {
  if (file == kStandardStream) return kStandardStream;
  const std::string name = file.string();
  for (BlockFormat format : kBlockFormats) {
    const std::string suffix = "." + std::string(FormatName(format));
    if (EndsWithNoCase(file.filename().string(), suffix)) {
      return name.substr(0, name.size() - suffix.size());
    }
  }
  return name + ".bin";
}

Command DecodeCommand() {
  auto args = std::make_shared<CodecArgs>();
  return {"decode FILE [-o OUT] [--force] [-q]",
          [args](CLI::App& app) {
            return DeclareCodec(app, *args, "decode",
                                "Decode one standalone Yay0, MIO0 or Yaz0 file (told by its magic)",
                                "Where to write the bytes; - for standard output (default: FILE "
                                "without its .Yay0, .MIO0 or .Yaz0, or FILE.bin)");
          },
          [args](const CommonOptions& common) {
            const std::filesystem::path output = args->output.empty()
                                                     ? DefaultDecodeOutput(args->file)
                                                     : std::filesystem::path(args->output);
            return RunCodec(*args, common.quiet, output, Decode);
          }};
}

Command EncodeCommand() {
  auto args = std::make_shared<CodecArgs>();
  return {"encode FILE [-o OUT] [--format F] [--force] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = DeclareCodec(
                app, *args, "encode", "Compress one file into a Yay0, MIO0 or Yaz0 block",
                "Where to write the block; - for standard output (default: FILE.Yay0, FILE.MIO0 "
                "or FILE.Yaz0)");
            AddFormatOption(*command, args->format, false,
                            "The format: yay0, mio0 or yaz0 (default: yay0)");
            return command;
          },
          [args](const CommonOptions& common) {
            const std::filesystem::path output = args->output.empty()
                                                     ? DefaultEncodeOutput(*args)
                                                     : std::filesystem::path(args->output);
            return RunCodec(*args, common.quiet, output, Encode);
          }};
}

}  // namespace pimbrook::cli

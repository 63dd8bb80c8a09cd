/*
 * Converts single files between plain bytes and a compressed block. Each command settles on an
 * output path, the user's or one derived from the input's name, and passes it to RunCodec with its
 * transform, Decode or Encode. RunCodec does the shared work: it checks the output, opens the
 * sink, runs the transform and commits. A transform reports failure by throwing, which skips the
 * commit.
 */
#include "CodecCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "ErrorReport.h"
#include "FormatOption.h"
#include "OutputOption.h"
#include "PathArgument.h"
#include "base/OutOfMemory.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#include "runs/OutputSink.h"

namespace pimbrook::cli {
namespace {

struct CodecArgs {
  PathArgument file;
  PathArgument output;  // empty: derived from the file's name; "-": standard output
  std::string format = DefaultFormatOption();
  bool force = false;
  bool smallest = false;
};

// Gives the output's bytes to `sink`; returns how many.
using Transform = std::uint64_t (*)(const CodecArgs&, const InputFile& input, ByteSink& sink);

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;  // a bare ".Yay0" has nothing to keep
  // The size test above keeps this start inside the name: for "rom.YAY0" and ".Yay0" it is 8 - 5 =
  // 3, the dot.
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      // tolower is undefined for negative values other than EOF, and a plain char
                      // above 0x7F may be negative.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// Adds to the whole name and keeps the old extension, so "map.bin" becomes "map.bin.Yay0" and the
// default of decode leads back to "map.bin".
std::filesystem::path DefaultEncodeOutput(const CodecArgs& args) {
  if (args.file == kStandardStream) return kStandardStream;
  return std::filesystem::path(args.file) +=
         "." + std::string(FormatName(FormatNamed(args.format)));
}

int RunCodec(const CodecArgs& args, bool quiet, const std::filesystem::path& output,
             Transform transform) {
  // Comes before the input is opened, so a refused output costs no reading or coding.
  CheckOutput(args.file, output, args.force);
  const std::uint64_t written = GuardMemory(args.file, [&] {
    OutputSink sink(output, std::nullopt, OutputName::kGivenByUser);
    // The InputFile is a temporary of this statement: a transform may read from it but must not
    // keep a reference to it.
    const std::uint64_t count = transform(args, InputFile(args.file), sink);
    sink.Commit();
    return count;
  });
  if (!quiet) {
    // Goes to stderr because standard output may be carrying the converted bytes.
    std::fprintf(stderr, "%llu bytes written to %s\n", static_cast<unsigned long long>(written),
                 ShownOutput(output).string().c_str());
  }
  return 0;
}

// The magic alone decides the format; the file's name plays no part. ClaimsLargeOutput then
// chooses between decoding into one buffer and streaming to the sink, and both ways return the
// decompressed size.
std::uint64_t Decode(const CodecArgs& args, const InputFile& file, ByteSink& sink) {
  const ByteBuffer input = ReadWholeFile(file);
  const std::optional<BlockFormat> format = FormatOfMagic(input.View());
  if (!format) {
    throw RunError(Fault::kNotABlockFile).About(args.file);
  }
  if (!ClaimsLargeOutput(input.View())) {
    ByteBuffer out;
    const DecodedBlock block = DecodeBlockSlice(*format, input.View(), 0, out);
    // Given to the sink only after the whole block has been decoded, so a decode that throws has
    // put out nothing.
    sink.Put(block.bytes);
    return block.bytes.size();
  }
  // A block too large to hold goes out in pieces, once a walk without its bytes has shown that it
  // decodes: standard output and devices cannot take back what they were given.
  const MemorySlice slice(input.View());
  DecodeBlockBounded(*format, slice, 0, nullptr);
  return DecodeBlockBounded(*format, slice, 0, &sink).decompressedSize;
}

std::uint64_t Encode(const CodecArgs& args, const InputFile& file, ByteSink& sink) {
  CheckBlockInput(file.Size(), args.file);  // before the whole file is read
  // The buffer from ReadWholeFile is a temporary that lives until this statement ends, which
  // covers the EncodeBlock call. A view of it kept in a variable of its own would outlive the
  // bytes.
  const std::vector<std::uint8_t> block =
      EncodeBlock(FormatNamed(args.format), ReadWholeFile(file).View(),
                  args.smallest ? EncodeParse::kSmallest : EncodeParse::kMatching);
  sink.Put(block);
  return block.size();
}

// Binds the options to the fields of `args` by reference, and the parser fills them in later, so
// `args` must still exist when the command line is parsed. The command is returned so that the
// caller can add options of its own.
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
  for (BlockFormat format : kBlockFormats) {
    const std::string suffix = "." + std::string(FormatName(format));
    // Tests the last path component, not the whole path: "dir/.Yay0" as a whole is longer than the
    // suffix and would pass, while its file name ".Yay0" does not, and gets ".bin" added.
    if (EndsWithNoCase(file.filename().string(), suffix)) {
      // Without an argument this drops the last extension, which is the suffix just matched:
      // "map.bin.yaz0" gives "map.bin".
      return std::filesystem::path(file).replace_extension();
    }
  }
  return std::filesystem::path(file) += ".bin";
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
            // Worked out when the command runs, since the default depends on FILE, which is
            // unknown until parsing is done.
            const std::filesystem::path output =
                args->output.empty() ? DefaultDecodeOutput(args->file) : args->output;
            return RunCodec(*args, common.quiet, output, Decode);
          },
          &args->file};
}

Command EncodeCommand() {
  auto args = std::make_shared<CodecArgs>();
  return {"encode FILE [-o OUT] [--format F] [--smallest] [--force] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = DeclareCodec(
                app, *args, "encode", "Compress one file into a Yay0, MIO0 or Yaz0 block",
                "Where to write the block; - for standard output (default: FILE.Yay0, FILE.MIO0 "
                "or FILE.Yaz0)");
            // "all" is not allowed here: a block is written in one format, and FormatNamed gives a
            // single one.
            AddFormatOption(*command, args->format, false, FormatOptionWords("The format", false));
            command->add_flag("--smallest", args->smallest,
                              "The fewest bytes the format allows: valid for every decoder, but "
                              "not the original encoders' bytes");
            return command;
          },
          [args](const CommonOptions& common) {
            const std::filesystem::path output =
                args->output.empty() ? DefaultEncodeOutput(*args) : args->output;
            return RunCodec(*args, common.quiet, output, Encode);
          },
          &args->file};
}

}  // namespace pimbrook::cli

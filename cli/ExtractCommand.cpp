#include "ExtractCommand.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ErrorLine.h"
#include "runs/ExtractAllBlocks.h"
#include "platform/IoError.h"
#include "ProgressBar.h"
#include "runs/SilentSink.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

void CreateOutputFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error.value(), folder);
}

void PrintSummary(const ExtractSummary& summary) {
  std::fprintf(stderr, "blocks written: %zu, bytes written: %llu, blocks skipped: %zu\n",
               summary.blocksWritten, static_cast<unsigned long long>(summary.bytesWritten),
               summary.blocksSkipped);
}

ExtractOptions OptionsFor(const ExtractArgs& args, ProgressBar& bar) {
  ExtractOptions options;
  options.outputFolder = args.outputFolder;
  options.onProgress = [&bar](std::size_t done, std::size_t total) { bar.Update(done, total); };
  if (args.keepGoing) {
    options.onSkippedBlock = [&bar, &args](std::uint64_t offset, const RunError& error) {
      bar.Clear();
      const std::filesystem::path subject =
          error.Path().empty() ? std::filesystem::path(args.rom) : error.Path();
      PrintErrorLine(subject, "block " + BlockFileName(offset) + " skipped: " + error.what());
    };
  }
  return options;
}

}  // namespace

CLI::App* AddExtractCommand(CLI::App& app, ExtractArgs& args, bool& quiet) {
  CLI::App* command =
      app.add_subcommand("extract",
                         "Write each Yay0 block's decompressed bytes to a file named "
                         "after its offset");
  command->add_option("ROM", args.rom, "The ROM image")->required();
  command->add_option("-o,--output", args.outputFolder,
                      "Folder for the files, created when missing (default: the current folder)");
  command->add_flag("--keep-going", args.keepGoing,
                    "Report and skip blocks that cannot be decoded instead of stopping");
  command->add_flag("-q,--quiet", quiet, "No progress bar and no summary");
  return command;
}

int RunExtractCommand(const ExtractArgs& args, bool quiet) {
  ProgressBar bar(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
  try {
    CreateOutputFolder(args.outputFolder);
    SilentSink sink;
    const ExtractSummary summary = ExtractAllBlocks(args.rom, sink, OptionsFor(args, bar));
    bar.Finish();
    if (!quiet) PrintSummary(summary);
    return summary.blocksSkipped == 0 ? 0 : 1;
  } catch (const RunError& error) {
    bar.Clear();
    return ReportRunError(error, args.rom);
  }
}

}  // namespace pimbrook::cli

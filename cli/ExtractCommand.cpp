/*
 * Writes the decompressed blocks of a ROM to a folder. Run turns the parsed options into
 * ExtractOptions, and ExtractAllBlocks does the work while telling ExtractProgress of each step.
 * The progress bar shares stderr with the skip lines and the summary, so it is cleared or finished
 * before other text is printed.
 */
#include "ExtractCommand.h"

#include <cstdio>
#include <memory>

#include "ErrorReport.h"
#include "FormatOption.h"
#include "OutputOption.h"
#include "ProgressBar.h"
#include "base/BlockFileName.h"
#include "platform/Terminal.h"
#include "runs/ExtractAllBlocks.h"

namespace pimbrook::cli {
namespace {

struct ExtractArgs {
  PathArgument rom;
  PathArgument outputFolder;
  std::string format = DefaultFormatOption();
  bool keepGoing = false;
};

// Draws the bar as blocks are done and reports each skipped block on a line of its own.
class ExtractProgress : public RunObserver {
 public:
  ExtractProgress(ProgressBar& bar, const std::filesystem::path& rom) : bar_(bar), rom_(rom) {}

  // Has to come before the block events, which pass this count on as the bar's total.
  void OnScanFinished(std::size_t count) override {
    count_ = count;
    bar_.Update(0, count_);
  }
  // Written and skipped blocks advance the same counter, so 10 blocks with 2 skipped still end at
  // 10 of 10.
  void OnBlockWritten(const BlockWritten&) override { bar_.Update(++done_, count_); }
  void OnBlockSkipped(std::uint64_t offset, const RunError& error) override {
    bar_.Clear();
    // The error's own path is preferred, since the file at fault need not be the ROM.
    PrintErrorLine(error.Path().empty() ? rom_ : error.Path(),
                   "block " + BlockFileName(offset) + " skipped: " + ErrorWords(error));
    bar_.Update(++done_, count_);
  }

 private:
  // Not owned: Run declares the bar before the observer, so the bar is destroyed after it.
  ProgressBar& bar_;
  std::filesystem::path rom_;
  std::size_t count_ = 0, done_ = 0;
};

void PrintSummary(const ExtractSummary& summary) {
  std::fprintf(stderr, "blocks written: %zu, bytes written: %llu, blocks skipped: %zu\n",
               summary.BlocksWritten(), static_cast<unsigned long long>(summary.BytesWritten()),
               summary.BlocksSkipped());
}

int Run(const ExtractArgs& args, bool quiet) {
  // Output sent to a file or pipe gets no bar, whatever -q says.
  ProgressBar bar(stderr, !quiet && StandardErrorIsTerminal());
  ExtractProgress progress(bar, args.rom);
  ExtractOptions options;
  options.outputFolder = args.outputFolder;
  options.createOutputFolder = true;
  options.formats = FormatsNamed(args.format);
  options.keepGoing = args.keepGoing;
  try {
    const ExtractSummary summary = ExtractAllBlocks(args.rom, options, &progress);
    bar.Finish();
    if (!quiet) PrintSummary(summary);
    // A skipped block fails the run even though the others were written: 9 written and 1 skipped
    // gives status 1.
    return summary.BlocksSkipped() == 0 ? 0 : kExitFailure;
  } catch (const RunError&) {
    bar.Clear();  // the error line goes where the bar was
    throw;
  }
}

}  // namespace

Command ExtractCommand() {
  // Shared by both functions, so the values the parser stores are the ones Run reads later, after
  // this function has returned.
  auto args = std::make_shared<ExtractArgs>();
  return {
      "extract ROM [-o DIR] [--format F] [--keep-going] [-q]",
      [args](CLI::App& app) {
        CLI::App* command = app.add_subcommand(
            "extract", "Write each block's decompressed bytes to a file named after its offset");
        AddScanOptions(*command, args->rom, args->format);
        AddOutputOption(*command, args->outputFolder,
                        "Folder for the files, created when missing (default: the current folder)");
        command->add_flag("--keep-going", args->keepGoing,
                          "Report and skip blocks that cannot be decoded instead of stopping");
        command->footer(
            "Exit status: 0 when every block was written, 1 when the run failed or a block "
            "was skipped, 2 on a usage error.");
        return command;
      },
      [args](const CommonOptions& common) { return Run(*args, common.quiet); }, &args->rom};
}

}  // namespace pimbrook::cli

/*
 * Declares the pack subcommand and carries a run from the parsed words to the exit status. The
 * parser fills one PackArgs, shared by the closure that declares the options and the one that runs
 * the command. Run turns it into PackOptions, has the output checked, and hands the outcome of
 * PackBlocks to PrintResults. JSON goes to standard output through Print and the readable report
 * to stderr; which of them appear depends on the flags and on whether the summary says the output
 * was written.
 */
#include "PackCommand.h"

#include <cstdio>
#include <memory>

#include "BlockFields.h"
#include "ChecksumText.h"
#include "ErrorReport.h"
#include "FormatOption.h"
#include "JsonText.h"
#include "OutputOption.h"
#include "PathArgument.h"
#include "StandardOutput.h"
#include "base/BlockFileName.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#include "runs/PackBlocks.h"

namespace pimbrook::cli {
namespace {

// The parser writes into these fields through references, so the object must stay in place until
// the run is over. The values given here hold for options that were not typed.
struct PackArgs {
  PathArgument rom;
  PathArgument folder;
  PathArgument output;
  std::string format{kAllFormats};
  bool json = false;
  bool force = false;
  bool inPlace = false;
  bool matching = false;
};

bool PutIn(const PackedBlock& block) {
  return block.status == PackedBlock::Status::kReplaced ||
         block.status == PackedBlock::Status::kMoved;
}

// Only gathers text: Print writes by itself once 64 KiB have come together, and the rest waits for
// the caller's FlushOutput.
void PrintJson(const PackSummary& summary, const std::string& output) {
  const ChecksumOutcome checksum = ChecksumOutcomeOf(summary);
  // The second checksum key follows the status: "bootCode" beside "updated", "reason" beside
  // "left", both filled from the same detail.
  Print("{\"output\": " + JsonString(output) +
        ", \"written\": " + (summary.written ? "true" : "false") +
        ", \"checksum\": {\"status\": " + (checksum.updated ? "\"updated\"" : "\"left\"") +
        (checksum.updated ? ", \"bootCode\": " : ", \"reason\": ") + JsonString(checksum.detail) +
        "}, \"romSize\": " + std::to_string(summary.romSize) + ",\n \"blocks\": [");
  // Goes before each block, so that no comma trails the last one: the first block follows a line
  // break, later ones a comma and a line break. An empty list closes on the same line, as "[]}".
  const char* separator = "\n";
  for (const PackedBlock& block : summary.blocks) {
    Print(separator + std::string("  ") + BlockJson(block, PackedBlockFields()));
    separator = ",\n";
  }
  Print(summary.blocks.empty() ? "]}\n" : "\n]}\n");
}

// Called only once the output is written. It keeps to stderr because standard output may be
// carrying the ROM or the JSON.
void PrintReport(const PackSummary& summary, const std::string& output) {
  std::size_t replaced = 0, moved = 0, smallest = 0;
  for (const PackedBlock& block : summary.blocks) {
    replaced += block.status == PackedBlock::Status::kReplaced ? 1 : 0;
    moved += block.status == PackedBlock::Status::kMoved ? 1 : 0;
    // An unchanged block does not count here, whatever its encoder field holds.
    smallest += PutIn(block) && block.encoder == PackEncoder::kSmallest ? 1 : 0;
  }
  // Unchanged is what remains: of 5 blocks with 2 replaced and 1 moved, 2 are shown as unchanged.
  std::fprintf(stderr, "blocks replaced: %zu, moved: %zu, unchanged: %zu; written to %s\n",
               replaced, moved, summary.blocks.size() - replaced - moved, output.c_str());
  if (smallest != 0)
    std::fprintf(stderr, "blocks that needed the smallest encoder: %zu\n", smallest);
  for (const PackedBlock& block : summary.blocks) {
    // The lines below dereference `to` and `references`, which are relied on for moved blocks
    // alone.
    if (block.status != PackedBlock::Status::kMoved) continue;
    std::fprintf(stderr, "block %s moved to 0x%08llX, references rewritten: %zu\n",
                 BlockFileName(block.offset).c_str(), static_cast<unsigned long long>(*block.to),
                 block.references->size());
  }
  if (summary.grew) {
    // The shift by 20 divides by 1,048,576 and drops the remainder: 50,331,648 bytes show as 48
    // MiB.
    std::fprintf(stderr, "the ROM grew to %llu bytes (%llu MiB)\n",
                 static_cast<unsigned long long>(summary.romSize),
                 static_cast<unsigned long long>(summary.romSize >> 20));
  }
  const ChecksumOutcome checksum = ChecksumOutcomeOf(summary);
  if (checksum.updated) {
    std::fprintf(stderr, "checksum updated (%s)\n", checksum.detail.c_str());
  } else {
    std::fprintf(stderr, "checksum left as it was: %s\n", checksum.detail.c_str());
  }
}

// One line for each block that kept the copy from being written.
void ReportFailures(const PackSummary& summary, const std::filesystem::path& rom) {
  for (const PackedBlock& block : summary.blocks) {
    if (block.error) ReportRunError(*block.error, rom);
  }
}

// Once OUT is written, a report that cannot be printed says that OUT was.
int PrintResults(const PackArgs& args, bool quiet, const PackSummary& summary) {
  // Comes before the JSON, so that a failing standard output cannot keep the blocks' errors from
  // being reported.
  if (!summary.written) ReportFailures(summary, args.rom);
  try {
    if (args.json) PrintJson(summary, args.output.string());
    // Has to stay inside the try: the last piece is written here, so a failure may show only now.
    FlushOutput();
  } catch (const RunError& error) {
    // With no output written there is nothing to add to the error, so it goes on to the caller
    // unchanged.
    if (!summary.written) throw;
    return ReportRunError(
        error, args.rom, false,
        ShownOutput(args.output).string() + " was written; only the report was not");
  }
  if (!summary.written) return kExitFailure;
  // Quiet drops this report alone; block failures and the JSON are given regardless.
  if (!quiet) PrintReport(summary, ShownOutput(args.output).string());
  return 0;
}

int Run(const PackArgs& args, bool quiet) {
  // The ROM and the JSON would run together in one stream, so this ends the run before any
  // packing.
  if (args.json && args.output == kStandardStream) {
    PrintErrorLine(args.output, "--json and -o - cannot both use standard output");
    return kExitUsage;
  }
  PackOptions options;
  options.folder = args.folder;
  options.output = args.output;
  options.formats = FormatsNamed(args.format);
  options.inPlace = args.inPlace;
  options.matching = args.matching;
  // Has to come before PackBlocks, so that a refused output throws before any packing. `force`
  // takes effect here and is not handed on in the options.
  CheckOutput(args.rom, args.output, args.force);
  return PrintResults(args, quiet, PackBlocks(args.rom, options));
}

}  // namespace

Command PackCommand() {
  // Each closure holds a share, which keeps the raw pointers at the end of the returned Command
  // valid for as long as either closure lives.
  auto args = std::make_shared<PackArgs>();
  return {"pack ROM DIR -o OUT|- [--format F] [--in-place] [--matching] [--force] [--json] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "pack",
                "Put edited block files back: a copy of ROM with each changed file of DIR encoded "
                "into its block's slot, and the header checksum brought up to date");
            command->add_option("ROM", args->rom, "The ROM image the files came from")->required();
            command
                ->add_option("DIR", args->folder,
                             "Files named by block offsets (8 hex digits, more past 4 GiB), as "
                             "extract writes them; other names are ignored")
                ->required()
                ->check(NonEmptyName());
            AddOutputOption(*command, args->output, "The new ROM, or - for standard output")
                ->required();
            command->add_flag("-f,--force", args->force, "Replace an existing OUT");
            command->add_flag("--in-place", args->inPlace,
                              "Refuse a block that does not fit its slot rather than move it");
            command->add_flag("--matching", args->matching,
                              "Only the original encoders' streams: refuse a block whose stream "
                              "does not fit rather than encode it with the smallest encoder");
            const std::string all(kAllFormats);
            // default_str changes only the default shown in the help. The value used comes from
            // PackArgs::format, so the two must be changed together.
            AddFormatOption(*command, args->format, true,
                            FormatOptionWords("Which blocks the files may name", true, all))
                ->default_str(all);
            command->add_flag("--json", args->json,
                              "Print a JSON object on standard output: OUT, whether it was "
                              "written, the checksum, and the blocks looked at");
            command->footer(
                "A file equal to its block's decoded bytes leaves the block as it is. A block that "
                "fits its slot with neither encoder moves where the ROM's references to it are "
                "known. Every file that cannot go in is reported, and then nothing is written. "
                "Exit status: 0 when OUT was written, 1 when it was not, 2 on a usage error.");
            return command;
          },
          [args](const CommonOptions& common) { return Run(*args, common.quiet); }, &args->rom,
          &args->json};
}

}  // namespace pimbrook::cli

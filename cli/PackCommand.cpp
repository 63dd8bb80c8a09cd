#include "PackCommand.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "ChecksumText.h"
#include "ErrorLine.h"
#include "FormatOption.h"
#include "JsonText.h"
#include "PathArgument.h"
#include "runs/PackBlocks.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

struct PackArgs {
  PathArgument rom;
  PathArgument folder;
  PathArgument output;
  std::string format = "all";
  bool json = false;
};

const char* StatusName(PackedBlock::Status status) {
  return status == PackedBlock::Status::kReplaced ? "replaced" : "unchanged";
}

void PrintJson(const PackSummary& summary) {
  std::cout << "[";
  const char* separator = "\n";
  for (const PackedBlock& block : summary.blocks) {
    std::cout << separator << "  {\"offset\": " << block.offset
              << ", \"fileName\": " << JsonString(block.file.filename().string())
              << ", \"format\": " << JsonString(FormatName(block.format))
              << ", \"status\": " << JsonString(StatusName(block.status))
              << ", \"slotSize\": " << block.slotSize << ", \"oldSize\": " << block.oldSize
              << ", \"newSize\": " << block.newSize << ", \"packedSize\": " << block.packedSize
              << "}";
    separator = ",\n";
  }
  std::cout << (summary.blocks.empty() ? "]\n" : "\n]\n");
}

void PrintReport(const PackSummary& summary, const std::filesystem::path& output) {
  std::size_t replaced = 0;
  for (const PackedBlock& block : summary.blocks) {
    replaced += block.status == PackedBlock::Status::kReplaced ? 1 : 0;
  }
  std::fprintf(stderr, "blocks replaced: %zu, unchanged: %zu; written to %s\n", replaced,
               summary.blocks.size() - replaced, output.string().c_str());
  if (replaced == 0) {
    std::fprintf(stderr, "checksum left as it was: no block was replaced\n");
  } else if (summary.checksumUpdated) {
    std::fprintf(stderr, "checksum updated (%s)\n",
                 std::string(BootCodeName(summary.checksum.bootCode)).c_str());
  } else {
    std::fprintf(stderr, "checksum left as it was: %s\n", WhyNotComputed(summary.checksum).c_str());
  }
}

int Run(const PackArgs& args, bool quiet) {
  PackOptions options;
  options.folder = args.folder;
  options.output = args.output;
  options.formats = FormatsNamed(args.format);
  try {
    const PackSummary summary = PackBlocks(args.rom, options);
    if (args.json) PrintJson(summary);
    if (!quiet) PrintReport(summary, args.output);
  } catch (const RunError& error) {
    return ReportRunError(error, args.rom);
  }
  std::cout.flush();
  return std::cout ? 0 : kExitFailure;
}

}  // namespace

Command PackCommand() {
  auto args = std::make_shared<PackArgs>();
  return {"pack ROM DIR -o OUT [--format F] [--json] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "pack",
                "Put edited block files back: a copy of ROM with each changed file of DIR encoded "
                "into its block's slot, and the header checksum brought up to date");
            command->add_option("ROM", args->rom, "The ROM image the files came from")->required();
            command
                ->add_option("DIR", args->folder,
                             "Files named by block offsets (8 hex digits), as extract writes "
                             "them; other names are ignored")
                ->required();
            command->add_option("-o,--output", args->output, "The new ROM")->required();
            AddFormatOption(*command, args->format, true,
                            "Which blocks the files may name: yay0, mio0, yaz0 or all "
                            "(default: all)")
                ->default_str("all");
            command->add_flag("--json", args->json,
                              "Print a JSON array of the blocks looked at on standard output");
            command->footer(
                "A file equal to its block's decoded bytes leaves the block as it is. Exit "
                "status: 0 when OUT was written, 1 when it was not (nothing is written then), 2 "
                "on a usage error.");
            return command;
          },
          [args](const CommonOptions& common) { return Run(*args, common.quiet); }};
}

}  // namespace pimbrook::cli

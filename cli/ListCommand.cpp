#include "ListCommand.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "BlockFields.h"
#include "ErrorLine.h"
#include "FormatOption.h"
#include "JsonText.h"
#include "StandardOutput.h"
#include "base/BlockFileName.h"
#include "runs/ListBlocks.h"

namespace pimbrook::cli {
namespace {

struct ListArgs {
  PathArgument rom;
  std::string format = DefaultFormatOption();
  bool json = false;
};

std::string Status(const BlockReport& block) {
  return block.error ? ErrorWords(*block.error) : "ok";
}

void PrintJson(const BlockList& list) {
  Print("{\"romSize\": " + std::to_string(list.romSize) +
        ", \"byteOrder\": " + JsonString(ByteOrderName(list.order)) + ", \"blocks\": [");
  const char* separator = "\n";
  for (const BlockReport& block : list.blocks) {
    Print(separator + std::string("    ") + BlockJson(block, ListedBlockFields()));
    separator = ",\n";
  }
  Print(list.blocks.empty() ? "]}\n" : "\n  ]}\n");
}

std::string TextSize(const std::optional<std::uint64_t>& size) {
  return size ? std::to_string(*size) : "-";
}

void PrintTotal(const BlockList& list) {
  std::size_t okCount = 0;
  std::uint64_t decompressed = 0;
  for (const BlockReport& block : list.blocks) {
    okCount += block.error ? 0 : 1;
    decompressed += block.decompressedSize.value_or(0);
  }
  Print("total: " + std::to_string(list.blocks.size()) + " blocks, " + std::to_string(okCount) +
        " ok, " + std::to_string(list.blocks.size() - okCount) + " failed, " +
        std::to_string(decompressed) + " bytes decompressed; byte order " +
        std::string(ByteOrderName(list.order)) + "\n");
}

void PrintText(const BlockList& list, bool quiet) {
  for (const BlockReport& block : list.blocks) {
    char line[80];
    std::snprintf(line, sizeof line, "%s %-4s %12s %12s ", BlockFileName(block.offset).c_str(),
                  std::string(FormatName(*block.format)).c_str(),
                  TextSize(block.decompressedSize).c_str(), TextSize(block.compressedSize).c_str());
    Print(line + Status(block) + "\n");
  }
  if (!quiet) PrintTotal(list);
}

int Run(const ListArgs& args, bool quiet) {
  const BlockList list = ListBlocks(args.rom, FormatsNamed(args.format));
  if (args.json) {
    PrintJson(list);
  } else {
    PrintText(list, quiet);
  }
  FlushOutput();
  return 0;
}

}  // namespace

Command ListCommand() {
  auto args = std::make_shared<ListArgs>();
  return {"list ROM [--format F] [--json] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "list",
                "List the blocks of a ROM: offset, format, decompressed size, compressed size "
                "(the block's extent), status");
            AddScanOptions(*command, args->rom, args->format);
            command->add_flag("--json", args->json,
                              "Print a JSON object of the ROM's size, its byte order and the array "
                              "of its blocks, and "
                              "nothing else");
            command->footer(
                "Exit status: 0 when the ROM was read and listed (blocks that cannot be decoded "
                "are listed with their error), 1 when it could not be read, 2 on a usage error.");
            return command;
          },
          [args](const CommonOptions& common) { return Run(*args, common.quiet); }, &args->rom,
          &args->json};
}

}  // namespace pimbrook::cli

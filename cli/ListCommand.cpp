#include "ListCommand.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>

#include "ErrorLine.h"
#include "FormatOption.h"
#include "JsonText.h"
#include "runs/ListBlocks.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

struct ListArgs {
  std::string rom;
  std::string format = DefaultFormatOption();
  bool json = false;
};

std::string Status(const BlockEntry& block) {
  return block.error ? block.error->what() : "ok";
}

std::string JsonSize(const BlockEntry& block, std::uint64_t size) {
  return block.error ? "null" : std::to_string(size);
}

void PrintJson(const BlockList& list) {
  std::cout << "[";
  const char* separator = "\n";
  for (const BlockEntry& block : list.blocks) {
    std::cout << separator << "  {\"offset\": " << block.offset
              << ", \"fileName\": " << JsonString(BlockFileName(block.offset))
              << ", \"format\": " << JsonString(FormatName(block.format))
              << ", \"decompressedSize\": " << JsonSize(block, block.decompressedSize)
              << ", \"compressedSize\": " << JsonSize(block, block.compressedSize)
              << ", \"status\": " << JsonString(Status(block)) << "}";
    separator = ",\n";
  }
  std::cout << (list.blocks.empty() ? "]\n" : "\n]\n");
}

std::string TextSize(const BlockEntry& block, std::uint64_t size) {
  return block.error ? "-" : std::to_string(size);
}

void PrintText(const BlockList& list) {
  std::size_t okCount = 0;
  std::uint64_t decompressed = 0;
  for (const BlockEntry& block : list.blocks) {
    char line[80];
    std::snprintf(line, sizeof line, "%s %-4s %12s %12s ", BlockFileName(block.offset).c_str(),
                  std::string(FormatName(block.format)).c_str(),
                  TextSize(block, block.decompressedSize).c_str(),
                  TextSize(block, block.compressedSize).c_str());
    std::cout << line << Status(block) << "\n";
    okCount += block.error ? 0 : 1;
    decompressed += block.decompressedSize;
  }
  std::cout << "total: " << list.blocks.size() << " blocks, " << okCount << " ok, "
            << list.blocks.size() - okCount << " failed, " << decompressed
            << " bytes decompressed; byte order " << ByteOrderName(list.order) << "\n";
}

int Run(const ListArgs& args) {
  try {
    const BlockList list = ListBlocks(args.rom, FormatsNamed(args.format));
    if (args.json) {
      PrintJson(list);
    } else {
      PrintText(list);
    }
  } catch (const RunError& error) {
    return ReportRunError(error, args.rom);
  }
  std::cout.flush();
  if (std::cout) return 0;
  PrintErrorLine("stdout", "Cannot write the list");
  return kExitFailure;
}

}  // namespace

Command ListCommand() {
  auto args = std::make_shared<ListArgs>();
  return {"list ROM [--format F] [--json]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "list",
                "List the blocks of a ROM: offset, format, decompressed size, compressed size "
                "(the block's extent), status");
            AddScanOptions(*command, args->rom, args->format);
            command->add_flag("--json", args->json,
                              "Print a JSON array of the blocks and nothing else");
            command->footer(
                "Exit status: 0 when the ROM was read and listed (blocks that cannot be decoded "
                "are listed with their error), 1 when it could not be read, 2 on a usage error.");
            return command;
          },
          [args](const CommonOptions&) { return Run(*args); }};
}

}  // namespace pimbrook::cli

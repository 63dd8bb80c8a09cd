#include "ListCommand.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "ErrorLine.h"
#include "runs/ListBlocks.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonSize(const BlockEntry& block, std::uint64_t size) {
  return block.ok ? std::to_string(size) : "null";
}

void PrintJson(const BlockList& list) {
  std::cout << "[";
  const char* separator = "\n";
  for (const BlockEntry& block : list.blocks) {
    std::cout << separator << "  {\"offset\": " << block.offset
              << ", \"fileName\": " << JsonString(BlockFileName(block.offset))
              << ", \"decompressedSize\": " << JsonSize(block, block.decompressedSize)
              << ", \"compressedSize\": " << JsonSize(block, block.compressedSize)
              << ", \"status\": " << JsonString(block.status) << "}";
    separator = ",\n";
  }
  std::cout << (list.blocks.empty() ? "]\n" : "\n]\n");
}

std::string TextSize(const BlockEntry& block, std::uint64_t size) {
  return block.ok ? std::to_string(size) : "-";
}

void PrintText(const BlockList& list) {
  std::size_t okCount = 0;
  std::uint64_t decompressed = 0;
  for (const BlockEntry& block : list.blocks) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %12s %12s ", BlockFileName(block.offset).c_str(),
                  TextSize(block, block.decompressedSize).c_str(),
                  TextSize(block, block.compressedSize).c_str());
    std::cout << line << block.status << "\n";
    okCount += block.ok ? 1 : 0;
    decompressed += block.decompressedSize;
  }
  std::cout << "total: " << list.blocks.size() << " blocks, " << okCount << " ok, "
            << list.blocks.size() - okCount << " failed, " << decompressed
            << " bytes decompressed; byte order " << ByteOrderName(list.order) << "\n";
}

}  // namespace

CLI::App* AddListCommand(CLI::App& app, ListArgs& args) {
  CLI::App* command = app.add_subcommand(
      "list", "List the Yay0 blocks of a ROM: offset, decompressed size, compressed size, status");
  command->add_option("ROM", args.rom, "The ROM image")->required();
  command->add_flag("--json", args.json, "Print a JSON array of the blocks and nothing else");
  return command;
}

int RunListCommand(const ListArgs& args) {
  try {
    const BlockList list = ListBlocks(args.rom);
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
  return 1;
}

}  // namespace pimbrook::cli

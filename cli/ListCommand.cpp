/*
 * Prints the blocks of a ROM as text rows or as one JSON object. ListBlocks gathers everything
 * into a BlockList before the first Print, so a ROM that cannot be read leaves no partial list. A
 * block that cannot be decoded carries its error in its own report and becomes a row like the
 * others, not a failed run.
 */
#include "ListCommand.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "BlockFields.h"
#include "ErrorReport.h"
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

// Gives a complete JSON value, null included, so that PrintJson can put it after the key as it is.
std::string JsonFileTable(const std::optional<FileTable>& table) {
  if (!table) return "null";
  return "{\"kind\": \"zelda64\", \"offset\": " + std::to_string(table->offset) +
         ", \"entries\": " + std::to_string(table->entries.size()) +
         ", \"compressed\": " + std::to_string(table->CompressedCount()) + "}";
}

void PrintJson(const BlockList& list) {
  Print("{\"romSize\": " + std::to_string(list.romSize) +
        ", \"byteOrder\": " + JsonString(ByteOrderName(list.order)) +
        ", \"fileTable\": " + JsonFileTable(list.fileTable) + ", \"blocks\": [");
  // Printed before each block, and changed to a comma after the first, so no comma follows the
  // last one, which JSON would not allow.
  const char* separator = "\n";
  for (const BlockReport& block : list.blocks) {
    Print(separator + std::string("    ") + BlockJson(block, ListedBlockFields()));
    separator = ",\n";
  }
  // An empty array closes on the same line, as "[]}".
  Print(list.blocks.empty() ? "]}\n" : "\n  ]}\n");
}

// The dash keeps the column filled, and keeps an unknown size apart from a size of 0.
std::string TextSize(const std::optional<std::uint64_t>& size) {
  return size ? std::to_string(*size) : "-";
}

// None for a block whose extent, and so its references, is unknown.
std::optional<std::uint64_t> ReferenceCount(const BlockReport& block) {
  if (!block.compressedSize || !block.references) return std::nullopt;
  return block.references->size();
}

void PrintTotal(const BlockList& list) {
  std::size_t okCount = 0;
  std::uint64_t decompressed = 0;
  for (const BlockReport& block : list.blocks) {
    okCount += block.error ? 0 : 1;
    // A block of unknown size adds nothing to the sum.
    decompressed += block.decompressedSize.value_or(0);
  }
  Print("total: " + std::to_string(list.blocks.size()) + " blocks, " + std::to_string(okCount) +
        " ok, " + std::to_string(list.blocks.size() - okCount) + " failed, " +
        std::to_string(decompressed) + " bytes decompressed; byte order " +
        std::string(ByteOrderName(list.order)) + "\n");
}

// 1526 as "1,526".
std::string Grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits from there to the end are a multiple of three.
    // In "1526", i = 1 leaves 3, giving "1,526"; in "526", i = 0 leaves 3 too, and the first test
    // prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

void PrintFileTable(const FileTable& table) {
  char offset[32];
  // Eight digits is the least width, not a limit: a full 64-bit offset takes 18 characters and the
  // terminator, which fits.
  std::snprintf(offset, sizeof offset, "0x%08llX", static_cast<unsigned long long>(table.offset));
  Print("file table at " + std::string(offset) + ": " + Grouped(table.entries.size()) + " files, " +
        Grouped(table.CompressedCount()) + " compressed\n");
}

void PrintText(const BlockList& list, bool quiet) {
  for (const BlockReport& block : list.blocks) {
    char line[96];
    // The widths are minimums, so a longer number pushes its row to the right and is not cut to
    // its column. FormatName's result is copied into a string because %s needs a terminator.
    std::snprintf(line, sizeof line, "%s %-4s %12s %12s %4s ", BlockFileName(block.offset).c_str(),
                  std::string(FormatName(*block.format)).c_str(),
                  TextSize(block.decompressedSize).c_str(), TextSize(block.compressedSize).c_str(),
                  TextSize(ReferenceCount(block)).c_str());
    // The status is joined on outside the fixed buffer, since an error message may be of any
    // length and snprintf would cut it.
    Print(line + Status(block) + "\n");
  }
  // Quiet drops the closing lines only; the rows are the result itself and are still printed.
  if (quiet) return;
  if (list.fileTable) PrintFileTable(*list.fileTable);
  PrintTotal(list);
}

int Run(const ListArgs& args, bool quiet) {
  const BlockList list = ListBlocks(args.rom, FormatsNamed(args.format));
  if (args.json) {
    PrintJson(list);
  } else {
    PrintText(list, quiet);
  }
  FlushOutput();
  // Blocks with errors do not change the status; only an exception from the calls above does.
  return 0;
}

}  // namespace

Command ListCommand() {
  // The addresses of `rom` and `json` go into the Command too, so that main can read the parsed
  // values when it reports an error.
  auto args = std::make_shared<ListArgs>();
  return {"list ROM [--format F] [--json] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "list",
                "List the blocks of a ROM: offset, format, decompressed size, compressed size "
                "(the block's extent), the number of references to it, status; then Zelda 64's "
                "file table where the ROM has one");
            AddScanOptions(*command, args->rom, args->format);
            command->add_flag("--json", args->json,
                              "Print a JSON object of the ROM's size, its byte order, its file "
                              "table (or null) and the array of its blocks, and nothing else");
            command->footer(
                "Exit status: 0 when the ROM was read and listed (blocks that cannot be decoded "
                "are listed with their error), 1 when it could not be read, 2 on a usage error.");
            return command;
          },
          [args](const CommonOptions& common) { return Run(*args, common.quiet); }, &args->rom,
          &args->json};
}

}  // namespace pimbrook::cli

#include "ChecksumCommand.h"

#include <cstdio>
#include <memory>

#include "ChecksumText.h"
#include "ErrorLine.h"
#include "PathArgument.h"
#include "platform/InputFile.h"
#include "runs/RomChecksum.h"

namespace pimbrook::cli {
namespace {

struct ChecksumArgs {
  PathArgument rom;
  bool fix = false;
};

void PrintPair(const N64Checksum& checksum) {
  std::printf("boot code: %s\n", std::string(BootCodeName(checksum.bootCode)).c_str());
  std::printf("CRC1: stored %08X, computed %08X\n", checksum.storedCrc1, checksum.computedCrc1);
  std::printf("CRC2: stored %08X, computed %08X\n", checksum.storedCrc2, checksum.computedCrc2);
}

int Check(const ChecksumArgs& args) {
  const N64Checksum checksum = CheckRomChecksum(args.rom).checksum;
  if (!checksum.Computed()) {
    PrintErrorLine(args.rom, "Checksum cannot be computed: " + WhyNotComputed(checksum));
    return kExitFailure;
  }
  PrintPair(checksum);
  std::printf("%s\n", checksum.Matches() ? "checksum agrees" : "checksum differs");
  return checksum.Matches() ? 0 : kExitFailure;
}

int Fix(const ChecksumArgs& args, bool quiet) {
  if (args.rom == kStandardStream) {
    PrintErrorLine(args.rom, "--fix needs a file to write to, not standard input");
    return kExitUsage;
  }
  const N64Checksum checksum = FixRomChecksum(args.rom).checksum;
  if (!checksum.Computed()) {
    PrintErrorLine(args.rom, "Checksum cannot be computed: " + WhyNotComputed(checksum));
    return kExitFailure;
  }
  if (!quiet) {
    PrintPair(checksum);
    std::printf("checksum written (%s)\n", std::string(BootCodeName(checksum.bootCode)).c_str());
  }
  return 0;
}

int Run(const ChecksumArgs& args, bool quiet) {
  try {
    return args.fix ? Fix(args, quiet) : Check(args);
  } catch (const RunError& error) {
    return ReportRunError(error, args.rom);
  }
}

}  // namespace

Command ChecksumCommand() {
  auto args = std::make_shared<ChecksumArgs>();
  return {"checksum ROM [--fix] [-q]",
          [args](CLI::App& app) {
            CLI::App* command = app.add_subcommand(
                "checksum", "Check the N64 header checksum (CRC1, CRC2), or write it with --fix");
            command->add_option("ROM", args->rom, "The ROM image, in any byte order")->required();
            command->add_flag("--fix", args->fix,
                              "Write the computed pair into the ROM, in its own byte order");
            command->footer(
                "Exit status: 0 when the stored pair agrees with the computed one (or --fix wrote "
                "it), 1 when they differ or the pair cannot be computed, 2 on a usage error.");
            return command;
          },
          [args](const CommonOptions& common) { return Run(*args, common.quiet); }};
}

}  // namespace pimbrook::cli

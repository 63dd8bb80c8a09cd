/*
 * Compares a ROM's stored CRC pair with the computed one, or has the computed pair written into
 * the file. Run chooses between Check and Fix from the parsed ChecksumArgs; both test Computed()
 * before printing, so no pair is shown when there is none to compare. Results go to standard
 * output through Print, errors to stderr.
 */
#include "ChecksumCommand.h"

#include <cstdio>
#include <memory>

#include "ChecksumText.h"
#include "ErrorReport.h"
#include "PathArgument.h"
#include "StandardOutput.h"
#include "platform/InputFile.h"
#include "runs/RomChecksum.h"

namespace pimbrook::cli {
namespace {

struct ChecksumArgs {
  PathArgument rom;
  bool fix = false;
};

// Pads with zeros to eight upper-case digits: 0x1A2B gives "00001A2B". With the terminator that
// takes 9 of the 16 chars.
std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

void PrintPair(const N64Checksum& checksum) {
  Print("boot code: " + std::string(BootCodeName(checksum.bootCode)) + "\n");
  Print("CRC1: stored " + Hex8(checksum.storedCrc1) + ", computed " + Hex8(checksum.computedCrc1) +
        "\n");
  Print("CRC2: stored " + Hex8(checksum.storedCrc2) + ", computed " + Hex8(checksum.computedCrc2) +
        "\n");
}

// Gives status 1, the same as a pair that differs, so under -q a script cannot tell the two apart
// except by the line on stderr.
int CannotCompute(const ChecksumArgs& args, const N64Checksum& checksum) {
  PrintErrorLine(args.rom, "Checksum cannot be computed: " + WhyNotComputed(checksum));
  return kExitFailure;
}

// With -q only the exit status tells whether the pair agrees.
int Check(const ChecksumArgs& args, bool quiet) {
  const N64Checksum checksum = CheckRomChecksum(args.rom).checksum;
  if (!checksum.Computed()) return CannotCompute(args, checksum);
  if (!quiet) {
    PrintPair(checksum);
    Print(checksum.Matches() ? "checksum agrees\n" : "checksum differs\n");
  }
  return checksum.Matches() ? 0 : kExitFailure;
}

int Fix(const ChecksumArgs& args, bool quiet) {
  // Tested before the ROM is touched: a stream offers no place to put the pair back.
  if (args.rom == kStandardStream) {
    PrintErrorLine(args.rom, "--fix needs a file to write to, not standard input");
    return kExitUsage;
  }
  const RomChecksum fixed = FixRomChecksum(args.rom);
  const N64Checksum& checksum = fixed.checksum;
  if (!checksum.Computed()) return CannotCompute(args, checksum);
  if (!quiet) {
    PrintPair(checksum);
    const std::string bootCode(BootCodeName(checksum.bootCode));
    // A pair that could not be computed has already returned above, so `written` being false here
    // means that the stored pair agreed.
    Print(fixed.written ? "checksum written (" + bootCode + ")\n"
                        : "checksum already agrees (" + bootCode + "); nothing written\n");
  }
  return 0;
}

int Run(const ChecksumArgs& args, bool quiet) {
  const int status = args.fix ? Fix(args, quiet) : Check(args, quiet);
  // Flushed before the status is returned, so that a failed write is thrown while main can still
  // report it and change the exit status.
  FlushOutput();
  return status;
}

}  // namespace

Command ChecksumCommand() {
  // Both functions below hold a share of this object, which keeps it at one address for as long as
  // the Command lives. The option bindings and the &args->rom pointer depend on that.
  auto args = std::make_shared<ChecksumArgs>();
  return {
      "checksum ROM [--fix] [-q]",
      [args](CLI::App& app) {
        CLI::App* command = app.add_subcommand(
            "checksum", "Check the N64 header checksum (CRC1, CRC2), or write it with --fix");
        command->add_option("ROM", args->rom, "The ROM image, in any byte order")->required();
        command->add_flag("--fix", args->fix,
                          "Write the computed pair into the ROM, in its own byte order");
        command->footer(
            "--fix writes the 8 bytes of the pair in place, and nothing when it already agrees. "
            "Exit status: 0 when the stored pair agrees with the computed one (or --fix wrote "
            "it), 1 when they differ or the pair cannot be computed, 2 on a usage error.");
        return command;
      },
      [args](const CommonOptions& common) { return Run(*args, common.quiet); }, &args->rom};
}

}  // namespace pimbrook::cli

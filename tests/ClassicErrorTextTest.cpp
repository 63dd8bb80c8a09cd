/*
 * Checks the exact text ClassicErrorText gives for errors made from a system error number, from a
 * bare fault or from a flaw in a block. Each table row pairs a finished RunError with its text,
 * and one loop compares them.
 */
#include "ClassicErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "FaultCatalogue.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

// The number serves twice: it picks the fault and is also stored in the error, so a row such as
// EPROTO can expect the number itself in the text.
RunError System(int number) {
  return std::move(RunError(FaultOfSystemError(number, "file")).FromSystem(number));
}

// Format and offset are the same for each corrupt row, so rows differ only in flaw and part.
// Offset 0x10 shows as 00000010; the -16 appears in no expected text.
RunError Corrupt(Flaw flaw, BlockPart part) {
  return CorruptBlock("Yay0", 0x10, flaw, part, -16);
}

// The window keeps the classic table's texts, whatever finer code the run now gives.
TEST(ClassicErrorText, GivesTheWindowsTexts) {
  // Some rows lose detail: kBelowRange and kPastEnd give a general text without the block's place,
  // while the other flaws keep it.
  const struct {
    RunError error;
    std::string text;
  } cases[] = {
      {System(ENOENT), "File not found"},
      {RunError(Fault::kFolderNotFound), "Invalid filename"},
      {System(ENOTDIR), "Invalid filename"},
      {System(EMFILE), "Too many open files"},
      {System(EACCES), "File access denied"},
      {System(EROFS), "File access denied"},
      {System(EISDIR), "File access denied"},
      {System(ENOSPC), "Disk full"},
      {System(EFBIG), "File too large"},
      {System(ENAMETOOLONG), "File name too long"},
      {System(EPROTO), "I/O error " + std::to_string(EPROTO)},
      {RunError(Fault::kReadBeyondEnd), "Read beyond end of file"},
      {RunError(Fault::kUnalignedSize), "Read beyond end of file"},
      {RunError(Fault::kOutOfMemory), "Out of memory"},
      {RunError(Fault::kNotRegularFile), "Not a regular file"},
      {RunError(Fault::kOutputIsInput), "Output would overwrite the input file"},
      {Corrupt(Flaw::kBelowRange, BlockPart::kLinkOffset), "Range check error"},
      {Corrupt(Flaw::kPastEnd, BlockPart::kMaskStream), "Read beyond end of file"},
      {Corrupt(Flaw::kStreamTooShort, BlockPart::kChunkStream),
       "Yay0 block at 00000010 is corrupt: chunk stream too short"},
      {Corrupt(Flaw::kTooShortForSize, BlockPart::kStreams),
       "Yay0 block at 00000010 is corrupt: streams too short for its decompressed size"},
      {Corrupt(Flaw::kReferenceBeforeStart, BlockPart::kLinkStream),
       "Yay0 block at 00000010 is corrupt: back-reference before the start of the data"},
  };
  for (const auto& c : cases) {
    // The fault's name tells which row failed, since all rows share this line.
    EXPECT_EQ(ClassicErrorText(c.error), c.text) << FaultName(c.error.Code());
  }
}

}  // namespace
}  // namespace pimbrook

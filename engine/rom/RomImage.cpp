/*
 * Loads a ROM whole and detects its byte order before the conversion in place.
 */
#include "rom/RomImage.h"

#include "rom/RomFile.h"

namespace pimbrook {

RomImage LoadRomImage(const std::filesystem::path& romPath) {
  RomImage rom{ReadRomFile(romPath)};
  rom.order = DetectByteOrder(rom.View());
  ConvertToBigEndian(rom.View(), rom.order);
  return rom;
}

}  // namespace pimbrook

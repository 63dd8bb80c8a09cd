"""Fixtures of the module's tests: the fixture pairs, the command line, and a small ROM."""

import json
import os
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
FORMATS = {"yay0": "Yay0", "mio0": "MIO0", "yaz0": "Yaz0"}


def fixture_dir(format_key):
    setting = {"yay0": "PIMBROOK_FIXTURES_DIR"}.get(
        format_key, f"PIMBROOK_{format_key.upper()}_FIXTURES_DIR"
    )
    return Path(os.environ.get(setting, ROOT.parent / "shared" / "fixtures" / format_key))


def fixture_pair(format_key, name):
    """The original bytes and their stored stream, or a skip when the folder is absent."""
    folder = fixture_dir(format_key)
    packed = folder / f"{name}.{FORMATS[format_key]}"
    if not packed.is_file():
        pytest.skip(f"fixture {packed} is absent")
    return (folder / name).read_bytes(), packed.read_bytes()


@pytest.fixture(scope="session")
def cli():
    """Runs pimbrook-cli with the arguments; gives the completed process."""
    path = os.environ.get("PIMBROOK_CLI", ROOT / "build" / "cli" / "pimbrook-cli")
    if not Path(path).is_file():
        pytest.skip(f"{path} is absent (set PIMBROOK_CLI)")

    def run(*args):
        return subprocess.run([str(path), *map(str, args)], capture_output=True, text=True)

    return run


def list_json(cli, rom, formats="all"):
    listing = json.loads(cli("list", rom, "--format", formats, "--json").stdout)
    return listing["blocks"] if isinstance(listing, dict) else listing


# CRC-32 of the boot code region picks the checksum's seed: forging it lets a test ROM carry a
# known boot code.
_CRC_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (_c >> 1) ^ 0xEDB88320 if _c & 1 else _c >> 1
    _CRC_TABLE.append(_c)
_BY_TOP_BYTE = {entry >> 24: index for index, entry in enumerate(_CRC_TABLE)}


def forge_crc32_suffix(prefix, target):
    """Four bytes that, appended to PREFIX, make its CRC-32 TARGET."""
    register, indices = target ^ 0xFFFFFFFF, []
    for _ in range(4):
        index = _BY_TOP_BYTE[register >> 24]
        indices.insert(0, index)
        register = ((register ^ _CRC_TABLE[index]) << 8) & 0xFFFFFFFF
    register, suffix = zlib.crc32(prefix) ^ 0xFFFFFFFF, bytearray()
    for index in indices:
        suffix.append((register ^ index) & 0xFF)
        register = (register >> 8) ^ _CRC_TABLE[index]
    return bytes(suffix)


BOOT_CRC_6102 = 0x90BB6CB5
CHECKSUM_END = 0x101000


def to_order(rom, order):
    """The big-endian image in another byte order: "z64", "v64" (byte-swapped), "n64"."""
    if order == "z64":
        return rom
    size = 2 if order == "v64" else 4
    swapped = bytearray(rom)
    for at in range(0, len(rom) - len(rom) % size, size):
        swapped[at : at + size] = rom[at : at + size][::-1]
    return bytes(swapped)


@pytest.fixture(scope="session")
def small_rom():
    """A big-endian ROM with a 6102 header and one small block of each format, a corrupt Yay0
    block, and a block that takes a MIO0 and a Yay0 fixture; gives (bytes, {offset: original})."""
    rom = bytearray(CHECKSUM_END + 0x2000)
    rom[0:4] = b"\x80\x37\x12\x40"
    rom[0xFFC:0x1000] = forge_crc32_suffix(bytes(rom[0x40:0xFFC]), BOOT_CRC_6102)
    originals, at = {}, 0x1000
    for format_key, name in [
        ("yay0", "small.txt"),
        ("mio0", "small.txt"),
        ("yaz0", "small.txt"),
        ("yay0", "mips_gist_wiseguy_yaz0.bin"),
    ]:
        original, packed = fixture_pair(format_key, name)
        rom[at : at + len(packed)] = packed
        originals[at] = original
        at += (len(packed) + 3) // 4 * 4 + 16
    corrupt = b"Yay0" + struct.pack(">III", 64, 0x10, 0x7FFFFFF0) + b"\0" * 16
    rom[at : at + len(corrupt)] = corrupt
    return bytes(rom), originals, at

import errno
import struct

import pimbrook
import pytest
from conftest import fixture_pair


@pytest.fixture(scope="module")
def blocks():
    _, yay0 = fixture_pair("yay0", "small.txt")
    _, yaz0 = fixture_pair("yaz0", "small.txt")
    return {"yay0": yay0, "yaz0": yaz0}


# A Yaz0 block whose first token refers back before its start.
BACK_BEFORE_START = b"Yaz0" + struct.pack(">I", 64) + bytes(8) + b"\x00\x1f\xff"


def rom_with(block, at=0x40, size=0x100):
    rom = bytearray(size)
    rom[at : at + len(block)] = block
    return bytes(rom)


# (what is done, the exception, its attributes); each gets the blocks and a temporary folder.
CASES = {
    "truncated Yay0 block": (
        lambda b, t: pimbrook.decompress(b["yay0"][:40]),
        pimbrook.CorruptBlockError,
        {"offset": 0, "format": "yay0"},
    ),
    "Yaz0 block given to the MIO0 codec": (
        lambda b, t: pimbrook.mio0.decompress(b["yaz0"]),
        ValueError,
        {},
    ),
    "no signature": (lambda b, t: pimbrook.decompress(b"not a block"), ValueError, {}),
    "a str for bytes": (lambda b, t: pimbrook.decompress("Yay0"), TypeError, {}),
    "a strided view": (
        lambda b, t: pimbrook.decompress(memoryview(b["yay0"])[::2]),
        TypeError,
        {},
    ),
    "unknown format": (lambda b, t: pimbrook.compress(b"x", format="lz77"), ValueError, {}),
    "no formats": (lambda b, t: pimbrook.scan(b"\0" * 64, formats=()), ValueError, {}),
    "a format that is no str": (lambda b, t: pimbrook.scan(b"\0" * 64, formats=[0]), TypeError, {}),
    "a number for a ROM": (lambda b, t: pimbrook.scan(64), TypeError, {}),
    "corrupt block in a ROM": (
        lambda b, t: pimbrook.extract(rom_with(BACK_BEFORE_START, at=0x44), t / "out", "all"),
        pimbrook.CorruptBlockError,
        {"offset": 0x44, "format": "yaz0"},
    ),
    "missing ROM": (
        lambda b, t: pimbrook.scan(t / "missing"),
        FileNotFoundError,
        {"filename": "{t}/missing", "errno": errno.ENOENT},
    ),
    "folder for a ROM": (
        lambda b, t: pimbrook.checksum(str(t)),
        IsADirectoryError,
        {"filename": "{t}"},
    ),
    "output folder under a file": (
        lambda b, t: (
            (t / "file").write_bytes(b""),
            pimbrook.extract(rom_with(b["yay0"]), t / "file" / "out"),
        ),
        NotADirectoryError,
        {},
    ),
    "pack over its own ROM": (
        lambda b, t: (
            (t / "rom").write_bytes(rom_with(b["yay0"])),
            (t / "blocks").mkdir(),
            pimbrook.pack(t / "rom", t / "blocks", t / "rom"),
        ),
        pimbrook.Error,
        {"filename": "{t}/rom"},
    ),
    "pack of a file that names no block": (
        lambda b, t: (
            (t / "rom").write_bytes(rom_with(b["yay0"])),
            (t / "blocks").mkdir(),
            (t / "blocks" / "00000080").write_bytes(b"x"),
            pimbrook.pack(t / "rom", t / "blocks", t / "out"),
        ),
        pimbrook.Error,
        {"blocks": lambda blocks: [o["offset"] for o in blocks if "reason" in o] == [0x80]},
    ),
    "fix on bytes": (lambda b, t: pimbrook.checksum(b"\0" * 64, fix=True), TypeError, {}),
    "fix without a header": (
        lambda b, t: ((t / "rom").write_bytes(b"\0" * 64), pimbrook.checksum(t / "rom", fix=True)),
        pimbrook.Error,
        {"filename": "{t}/rom"},
    ),
}


@pytest.mark.parametrize("case", CASES)
def test_bad_input_raises_its_exception(case, blocks, tmp_path):
    action, exception, attributes = CASES[case]
    with pytest.raises(exception) as raised:
        action(blocks, tmp_path)
    for name, value in attributes.items():
        if callable(value):
            assert value(getattr(raised.value, name)), name
        else:
            expected = value.format(t=tmp_path) if isinstance(value, str) else value
            assert getattr(raised.value, name) == expected, name


def test_corrupt_block_message_is_the_command_lines(tmp_path, cli):
    rom = tmp_path / "rom"
    rom.write_bytes(rom_with(BACK_BEFORE_START, at=0x44))
    with pytest.raises(pimbrook.CorruptBlockError) as raised:
        pimbrook.extract(rom, tmp_path / "out", formats="yaz0")
    failed = cli("extract", rom, "-o", tmp_path / "cli", "--format", "yaz0")
    assert failed.returncode == 1
    assert failed.stderr.strip() == f"pimbrook-cli: {rom}: {raised.value}"

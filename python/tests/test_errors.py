import errno
import mmap
import os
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
    "an unknown format after all": (
        lambda b, t: pimbrook.scan(b"\0" * 64, formats=("all", "bogus")),
        ValueError,
        {},
    ),
    "an empty out_dir": (lambda b, t: pimbrook.extract(rom_with(b["yay0"]), ""), ValueError, {}),
    "an empty blocks_dir": (
        lambda b, t: pimbrook.pack(rom_with(b["yay0"]), "", t / "out"),
        ValueError,
        {},
    ),
    "an empty out": (lambda b, t: pimbrook.pack(rom_with(b["yay0"]), t, ""), ValueError, {}),
    "'-' for out": (lambda b, t: pimbrook.pack(rom_with(b["yay0"]), t, "-"), ValueError, {}),
    "'-' for a ROM": (lambda b, t: pimbrook.scan("-"), ValueError, {}),
    "a NUL in out": (
        lambda b, t: pimbrook.pack(rom_with(b["yay0"]), t, str(t / "out.z64") + "\0.bak"),
        ValueError,
        {"args": ("embedded null byte",)},
    ),
    "a NUL in the ROM to fix": (
        lambda b, t: pimbrook.checksum(str(t / "rom.z64") + "\0x", fix=True),
        ValueError,
        {"args": ("embedded null byte",)},
    ),
    "pack over a file without force": (
        lambda b, t: (
            (t / "out").write_bytes(b"old"),
            pimbrook.pack(rom_with(b["yay0"]), t, t / "out"),
        ),
        FileExistsError,
        {"filename": "{t}/out", "errno": errno.EEXIST},
    ),
    "pack over a folder, forced": (
        lambda b, t: (
            (t / "out").mkdir(),
            pimbrook.pack(rom_with(b["yay0"]), t, t / "out", force=True),
        ),
        IsADirectoryError,
        {"filename": "{t}/out"},
    ),
    "fix on bytes": (lambda b, t: pimbrook.checksum(b"\0" * 64, fix=True), TypeError, {}),
    # A sparse file mapped in place: refused before a byte of it is read.
    "2 GiB to compress": (
        lambda b, t: pimbrook.compress(sparse_map(t / "big", 2**31)),
        ValueError,
        {"args": ("Input too large: 2147483648 bytes (a block holds less than 2 GiB)",)},
    ),
    "fix without a header": (
        lambda b, t: ((t / "rom").write_bytes(b"\0" * 64), pimbrook.checksum(t / "rom", fix=True)),
        pimbrook.Error,
        {"filename": "{t}/rom"},
    ),
}


def sparse_map(path, size):
    with open(path, "wb") as file:
        file.truncate(size)
    with open(path, "rb") as file:
        return mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)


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


# Refused before anything is written: not in the working folder, not to standard output, not under
# a name cut short at its NUL, not over the file that is there.
@pytest.mark.parametrize("out", ["", "-", "out.z64\0.bak", "out.z64"])
def test_pack_writes_nothing_for_a_refused_out(out, blocks, tmp_path, monkeypatch, capfd):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "blocks").mkdir()
    (tmp_path / "out.z64").write_bytes(b"old")
    with pytest.raises((ValueError, FileExistsError)):
        pimbrook.pack(rom_with(blocks["yay0"]), "blocks", out)
    assert capfd.readouterr().out == ""
    assert sorted(os.listdir(tmp_path)) == ["blocks", "out.z64"]
    assert (tmp_path / "out.z64").read_bytes() == b"old"
    assert pimbrook.pack(rom_with(blocks["yay0"]), "blocks", "out.z64", force=True)["written"]


def test_corrupt_block_message_is_the_command_lines(tmp_path, cli):
    rom = tmp_path / "rom"
    rom.write_bytes(rom_with(BACK_BEFORE_START, at=0x44))
    with pytest.raises(pimbrook.CorruptBlockError) as raised:
        pimbrook.extract(rom, tmp_path / "out", formats="yaz0")
    failed = cli("extract", rom, "-o", tmp_path / "cli", "--format", "yaz0")
    assert failed.returncode == 1
    assert failed.stderr.strip() == f"pimbrook-cli: {rom}: {raised.value}"

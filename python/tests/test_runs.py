import json
import os
import struct

import pimbrook
import pytest
from conftest import list_json, to_order


@pytest.mark.parametrize("order", ["z64", "v64", "n64"])
def test_scan_equals_the_list_of_the_command_line(tmp_path, cli, small_rom, order):
    rom = to_order(small_rom[0], order)
    path = tmp_path / f"rom.{order}"
    path.write_bytes(rom)
    expected = [
        (
            block["offset"],
            block["format"].lower(),
            block["compressedSize"],
            block["decompressedSize"],
            None if block["status"] == "ok" else block["status"],
            block["references"],
        )
        for block in list_json(cli, path)
    ]
    assert any(error for *_, error, _ in expected) and len(expected) >= 5
    for given in [path, str(path), rom, bytearray(rom)]:
        found = pimbrook.scan(given, formats="all")
        assert [
            (b.offset, b.format, b.compressed_size, b.decompressed_size, b.error, b.references)
            for b in found
        ] == expected
    assert [b.offset for b in pimbrook.scan(rom, formats=("MIO0", "yaz0"))] == [
        offset for offset, format_key, *_ in expected if format_key in ("mio0", "yaz0")
    ]


def test_scan_gives_where_the_rom_points_at_each_block(tmp_path, small_rom):
    rom = bytearray(small_rom[0])
    first, second, *_ = pimbrook.scan(rom, formats="all")
    rounded_end = (first.offset + first.compressed_size + 15) // 16 * 16
    rom[-32:-16] = struct.pack(">IIII", 0x180C0000, first.offset, rounded_end, 0)
    rom[-8:] = struct.pack(">II", second.offset, second.offset + second.compressed_size)
    found = {b.offset: b.references for b in pimbrook.scan(rom, formats="all")}
    assert found[first.offset] == [len(rom) - 28]
    assert found[second.offset] == [len(rom) - 8]
    assert sum(len(references) for references in found.values()) == 2
    extracted = pimbrook.extract(rom, tmp_path / "blocks", formats="all", keep_going=True)
    assert all(b.references is None for b in extracted)


def test_block_repr_reads_as_its_fields(small_rom):
    rom, originals, corrupt_at = small_rom
    first, *_, corrupt = pimbrook.scan(rom)
    assert repr(first) == (
        f"Block(offset=0x00001000, format='yay0', decompressed_size={len(originals[0x1000])}, "
        f"compressed_size={first.compressed_size}, error=None, references=[])"
    )
    assert repr(corrupt).startswith(f"Block(offset=0x{corrupt_at:08X}, format='yay0', ")
    assert "compressed_size=None" in repr(corrupt) and "error='" in repr(corrupt)


@pytest.mark.parametrize("order", ["z64", "n64"])
def test_extract_then_pack_gives_the_rom_back(tmp_path, cli, small_rom, order):
    rom, originals, corrupt_at = small_rom
    rom = to_order(rom, order)
    with pytest.raises(pimbrook.CorruptBlockError):
        pimbrook.extract(rom, tmp_path / "failed", formats="all")
    blocks = pimbrook.extract(rom, tmp_path / "blocks", formats="all", keep_going=True)
    assert [b.offset for b in blocks if b.error] == [corrupt_at]
    for offset, original in originals.items():
        assert (tmp_path / "blocks" / f"{offset:08X}").read_bytes() == original
    # The skipped block too: its error is the one a scan finds. A scan alone looks for references.
    def fields(b):
        return (b.offset, b.format, b.decompressed_size, b.compressed_size, b.error)

    assert [fields(b) for b in blocks] == [fields(b) for b in pimbrook.scan(rom, "all")]
    assert blocks == pimbrook.extract(rom, tmp_path / "again", formats="all", keep_going=True)
    assert blocks[0] != blocks[1] and blocks[0] != "a block"

    report = pimbrook.pack(rom, tmp_path / "blocks", tmp_path / "same")
    assert (tmp_path / "same").read_bytes() == rom
    assert {o["status"] for o in report["blocks"]} == {"unchanged"}
    assert report["checksum"] == {"status": "left", "reason": "no block was replaced"}

    edited = tmp_path / "blocks" / "00001000"
    edited.write_bytes(b"an edited text")
    report = pimbrook.pack(tmp_path / "same", tmp_path / "blocks", tmp_path / "edited")
    packed = cli("pack", tmp_path / "same", tmp_path / "blocks", "-o", tmp_path / "cli", "--json")
    assert packed.returncode == 0
    expected = json.loads(packed.stdout)
    # The module names formats as its arguments take them.
    for block in expected["blocks"]:
        block["format"] = block["format"].lower()
    assert report == {**expected, "output": str(tmp_path / "edited")}
    assert "replaced" in {o["status"] for o in report["blocks"]}
    assert (tmp_path / "edited").read_bytes() == (tmp_path / "cli").read_bytes()
    assert pimbrook.decompress(
        to_order((tmp_path / "edited").read_bytes(), order)[0x1000:0x1100]
    ) == b"an edited text"


def test_checksum_agrees_with_the_command_line(tmp_path, cli, small_rom):
    rom = bytearray(to_order(small_rom[0], "v64"))
    path = tmp_path / "rom"
    path.write_bytes(rom)

    def cli_pair():
        lines = cli("checksum", path).stdout.splitlines()
        crcs = [line.split() for line in lines if line.startswith("CRC")]
        return {
            "boot_code": lines[0].split(": ")[1],
            "stored_crc1": int(crcs[0][2].rstrip(","), 16),
            "computed_crc1": int(crcs[0][4], 16),
            "stored_crc2": int(crcs[1][2].rstrip(","), 16),
            "computed_crc2": int(crcs[1][4], 16),
            "agrees": lines[-1] == "checksum agrees",
        }

    before = pimbrook.checksum(path)
    assert before == cli_pair() and before["boot_code"] == "6102" and not before["agrees"]
    assert pimbrook.checksum(bytes(rom)) == before
    assert pimbrook.checksum(os.fspath(path), fix=True) == before
    after = dict(before, agrees=True)
    after.update(stored_crc1=before["computed_crc1"], stored_crc2=before["computed_crc2"])
    assert pimbrook.checksum(path) == cli_pair() == after


def test_pack_reports_a_moved_block_as_the_command_line_does(tmp_path, cli, small_rom):
    rom = bytearray(small_rom[0])
    first, *_ = pimbrook.scan(rom, formats="all")
    rom[-12:] = struct.pack(">III", 0x180C0001, first.offset, first.offset + first.compressed_size)
    (tmp_path / "rom").write_bytes(rom)
    pimbrook.extract(rom, tmp_path / "blocks", formats="all", keep_going=True)
    (tmp_path / "blocks" / f"{first.offset:08X}").write_bytes(os.urandom(3 * first.compressed_size))
    report = pimbrook.pack(rom, tmp_path / "blocks", tmp_path / "out")
    packed = cli("pack", tmp_path / "rom", tmp_path / "blocks", "-o", tmp_path / "cli", "--json")
    assert packed.returncode == 0, packed.stderr
    expected = json.loads(packed.stdout)
    for block in expected["blocks"]:
        block["format"] = block["format"].lower()
    assert report == {**expected, "output": str(tmp_path / "out")}
    moved = next(o for o in report["blocks"] if o["status"] == "moved")
    assert (moved["from"], moved["to"], moved["references"]) == (
        first.offset,
        len(rom),
        [len(rom) - 8],
    )
    assert report["romSize"] == (len(rom) + moved["packedSize"] + (1 << 20) - 1) >> 20 << 20
    out = (tmp_path / "out").read_bytes()
    assert out == (tmp_path / "cli").read_bytes()
    assert struct.unpack(">I", out[len(rom) - 8 : len(rom) - 4])[0] == len(rom)

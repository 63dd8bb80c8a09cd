import mmap
import os
from collections.abc import Iterable
from typing import Literal, TypedDict

from . import mio0 as mio0
from . import yay0 as yay0
from . import yaz0 as yaz0

__version__: str

_Buffer = bytes | bytearray | memoryview | mmap.mmap
_Path = str | os.PathLike[str]
_Rom = _Buffer | _Path
_FormatName = Literal["yay0", "mio0", "yaz0"]
_Formats = str | Iterable[str]

class Error(Exception):
    filename: str | None

class CorruptBlockError(Error, ValueError):
    offset: int
    format: _FormatName | None

class Block:
    @property
    def offset(self) -> int: ...
    @property
    def format(self) -> _FormatName: ...
    @property
    def compressed_size(self) -> int | None: ...
    @property
    def decompressed_size(self) -> int | None: ...
    @property
    def error(self) -> str | None: ...
    @property
    def references(self) -> list[int] | None: ...

class Checksum(TypedDict):
    boot_code: str
    stored_crc1: int | None
    stored_crc2: int | None
    computed_crc1: int | None
    computed_crc2: int | None
    agrees: bool

def decompress(data: _Buffer) -> bytes: ...
def compress(data: _Buffer, format: _FormatName = "yay0", smallest: bool = False) -> bytes: ...
def scan(rom: _Rom, formats: _Formats = ("yay0",)) -> list[Block]: ...
def extract(
    rom: _Rom, out_dir: _Path, formats: _Formats = ("yay0",), keep_going: bool = False
) -> list[Block]: ...
class PackChecksum(TypedDict, total=False):
    status: Literal["updated", "left"]
    bootCode: str
    reason: str

class PackReport(TypedDict):
    output: str
    written: bool
    checksum: PackChecksum
    romSize: int
    blocks: list[dict[str, int | str | list[int] | None]]

def pack(
    rom: _Rom,
    blocks_dir: _Path,
    out: _Path,
    formats: _Formats = ("all",),
    force: bool = False,
) -> PackReport: ...
def checksum(rom: _Rom, fix: bool = False) -> Checksum: ...

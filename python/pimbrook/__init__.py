"""Yay0, MIO0 and Yaz0 blocks of N64 ROMs: decode, encode, scan, extract and pack."""

import sys as _sys

from ._pimbrook import (
    Block,
    CorruptBlockError,
    Error,
    __version__,
    checksum,
    compress,
    decompress,
    extract,
    mio0,
    pack,
    scan,
    yay0,
    yaz0,
)

# `import pimbrook.yay0` finds the codec submodules too.
for _codec in (yay0, mio0, yaz0):
    _sys.modules[f"{__name__}.{_codec.__name__.rpartition('.')[2]}"] = _codec

__all__ = [
    "Block",
    "CorruptBlockError",
    "Error",
    "__version__",
    "checksum",
    "compress",
    "decompress",
    "extract",
    "mio0",
    "pack",
    "scan",
    "yay0",
    "yaz0",
]

"""Builds the Python module with the engine compiled in; the metadata is in pyproject.toml.

The source lists and the version are read from the CMake files, so that both builds compile
the same engine.
"""

import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

ROOT = Path(__file__).resolve().parent


def library_sources(folder, target):
    """The .cpp files of add_library(TARGET ...) in FOLDER/CMakeLists.txt."""
    text = (ROOT / folder / "CMakeLists.txt").read_text()
    match = re.search(r"add_library\(\s*" + target + r"\s+STATIC\s+([^)]*)\)", text)
    if not match:
        raise RuntimeError(f"no add_library({target} ...) in {folder}/CMakeLists.txt")
    return [f"{folder}/{name}" for name in match.group(1).split() if name.endswith(".cpp")]


def linux_sources(folder, target):
    """The .cpp files that target_sources(TARGET PRIVATE ...) adds outside the Windows build."""
    text = (ROOT / folder / "CMakeLists.txt").read_text()
    blocks = re.findall(r"target_sources\(\s*" + target + r"\s+PRIVATE\s+([^)]*)\)", text)
    names = [name for block in blocks for name in block.split() if name.endswith(".cpp")]
    return [f"{folder}/{name}" for name in names if "Windows" not in name]


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*pimbrook\s+VERSION\s+([0-9.]+)", text).group(1)


VERSION = project_version()
ParallelCompile("PIMBROOK_BUILD_JOBS").install()

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "pimbrook._pimbrook",
            ["python/src/PimbrookModule.cpp"]
            + library_sources("engine", "pimbrook_engine")
            + linux_sources("engine", "pimbrook_engine")
            + library_sources("report", "pimbrook_frontend"),
            include_dirs=["engine", "report"],
            define_macros=[("PIMBROOK_VERSION", f'"{VERSION}"'), ("NDEBUG", None)],
            extra_compile_args=["-O3"],
            cxx_std=20,
        )
    ],
)

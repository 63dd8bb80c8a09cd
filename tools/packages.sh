# The Debian packages the project builds and tests with.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libcli11-dev
  nlohmann-json3-dev)
# The Python module: pybind11 and the headers to build it, a venv and the wheel builder pip needs
# to install it, its tests; git lists the tracked files tools/test-python-install.sh installs.
PYTHON_PACKAGES=(python3-dev python3-pybind11 python3-setuptools python3-venv python3-wheel
  python3-pytest python3-hypothesis git)
# The window and its tests: Qt 6 Widgets (QtTest included) and a font to draw its texts with.
UI_PACKAGES=(qt6-base-dev fonts-dejavu-core)
# What tools/screenshot.sh needs: a virtual X display, a window manager and ImageMagick.
SCREENSHOT_PACKAGES=(xvfb xauth openbox xdotool imagemagick)
# Added for the fuzz targets (tools/fuzz.sh): clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows build (tools/build-windows.sh) and its tests under Wine: the MinGW-w64 cross compiler
# with posix threads, GoogleTest's sources, and the header-only command-line parser.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest libcli11-dev wine wine64)
# The zip of the Windows programs.
WINDOWS_WINDOW_PACKAGES=(zip)
# The Windows window's tests under Wine (tools/test-windows-window.sh): a virtual display, a window
# manager and Wine's own fonts, "MS Sans Serif" among them.
WINDOWS_WINDOW_TEST_PACKAGES=(xvfb xauth openbox fonts-wine)

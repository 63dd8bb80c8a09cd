# The Debian packages the project builds and tests with.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev)
# Added for the fuzz targets (tools/fuzz.sh): clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

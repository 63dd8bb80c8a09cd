# The Debian packages the project builds and tests with.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libcli11-dev
  nlohmann-json3-dev)

#pragma once

#include <random>

#include "TestSupport.h"

namespace pimbrook::test {

// `size` bytes drawn evenly from the first `alphabet` byte values.
Bytes RandomBytes(std::mt19937& random, std::size_t size, int alphabet = 256);

// Text-like, run-heavy and repetitive stretches, with copies from up to just past the window and
// repeats of a few bytes, as in pixels.
Bytes MixedInput(std::mt19937& random, std::size_t size);

}  // namespace pimbrook::test

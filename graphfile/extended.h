// Conversion between double and the 80-bit extended format of graph files (10 bytes,
// little-endian: 64-bit significand with explicit integer bit, then sign and 15-bit exponent).
// Pure bit manipulation, so it gives the same bytes on every compiler and processor.
#pragma once

#include <cstdint>

// Exact: every double has an extended form.
void DoubleToExtended(double value, uint8_t out[10]);

// Rounded to nearest, ties to even; too large becomes infinity, too small zero or subnormal.
double ExtendedToDouble(const uint8_t in[10]);

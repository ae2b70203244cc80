// Conversion between double and the 80-bit extended format of graph files (10 bytes,
// little-endian: 64-bit significand with explicit integer bit, then sign and 15-bit exponent).
// Pure bit manipulation, so it gives the same bytes on every compiler and processor.
#pragma once

#include <QtEndian>

#include <cstdint>
#include <cstring>

// Exact: every double has an extended form.
void DoubleToExtended(double value, uint8_t out[10]);

// Any extended value: the rounding cases of ExtendedToDouble.
double ExtendedToDoubleRounded(const uint8_t in[10]);

// What a double became (a normal number in the double's range, no bit below its precision),
// without a branch: Exact false when the value is not one (the result is then meaningless).
inline double ExtendedToDoubleIfExact(const uint8_t in[10], bool& Exact) {
    const uint64_t significand = qFromLittleEndian<quint64>(in);
    const unsigned signExponent = qFromLittleEndian<quint16>(in + 8);
    const int e = int(signExponent & 0x7FFF) - 16383 + 1023; // the double's biased exponent
    Exact = bool(significand >> 63) & ((significand & 0x7FF) == 0) & (unsigned(e - 1) < 2046u);
    const uint64_t bits = uint64_t(signExponent >> 15) << 63 | uint64_t(e & 0x7FF) << 52 |
                          ((significand >> 11) & ((uint64_t(1) << 52) - 1));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Rounded to nearest, ties to even; too large becomes infinity, too small zero or subnormal.
// The common case comes back without a call: a file of millions of points is mostly that.
inline double ExtendedToDouble(const uint8_t in[10]) {
    bool exact;
    const double value = ExtendedToDoubleIfExact(in, exact);
    return exact ? value : ExtendedToDoubleRounded(in);
}

/*
 * Converts between doubles and ten-byte extended numbers by moving sign, exponent and significand
 * as integers, without floating-point arithmetic. Widening rebases the exponent by 16383 - 1023
 * and makes the leading 1 explicit. Narrowing normalizes the significand, chooses overflow, normal
 * or subnormal from the exponent, and leaves the surplus bits to roundShift.
 */
#include "graphfile/extended.h"

#include <cstring>

namespace {

constexpr int DoubleBias = 1023;
constexpr int ExtendedBias = 16383;
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// v must not be 0: the loop ends only when a set bit reaches bit 63, so both callers deal with
// zero first. For v = 1 the result is 63.
int leadingZeros(uint64_t v) {
    int n = 0;
    while (!(v & IntegerBit)) {
        v <<= 1;
        ++n;
    }
    return n;
}

void store(uint64_t significand, unsigned signExponent, uint8_t out[10]) {
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(significand >> (8 * i));
    out[8] = uint8_t(signExponent);
    out[9] = uint8_t(signExponent >> 8);
}

// Keeps the bits above `shift` and rounds the rest to nearest, ties to even.
uint64_t roundShift(uint64_t v, int shift) {
    // From a shift of 65 on, half a unit is at least 2^64, more than v can hold, so the result is
    // 0. At 64 nothing is kept, yet the rest can still round up to 1; that case stands apart
    // because shifting a 64-bit value by 64 is undefined.
    if (shift >= 65)
        return 0;
    const uint64_t kept = shift == 64 ? 0 : v >> shift;
    const uint64_t rest = shift == 64 ? v : v & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    return kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
}

} // namespace

void DoubleToExtended(double value, uint8_t out[10]) {
    const uint64_t bits = bitsOf(value);
    const unsigned sign = unsigned(bits >> 63) << 15;
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (exponent == 0x7FF) // infinity or NaN: the payload keeps its place, quiet bit included
        return store(IntegerBit | (fraction << 11), sign | 0x7FFF, out);
    if (exponent == 0 && fraction == 0)
        return store(0, sign, out);
    if (exponent == 0) { // subnormal double: normal in the wider exponent range
        const int shift = leadingZeros(fraction);
        // For the smallest subnormal, 2^-1074, the fraction is 1, so shift is 63 and e = -1022 -
        // 52 + 16383 = 15309, which is 16383 - 1074.
        const int e = 1 - DoubleBias - (shift - 11) + ExtendedBias;
        return store(fraction << shift, sign | unsigned(e), out);
    }
    store(IntegerBit | (fraction << 11), sign | unsigned(exponent - DoubleBias + ExtendedBias),
          out);
}

double ExtendedToDoubleRounded(const uint8_t in[10]) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i)
        significand |= uint64_t(in[i]) << (8 * i);
    const unsigned signExponent = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const uint64_t sign = uint64_t(signExponent >> 15) << 63;
    const int exponent = int(signExponent & 0x7FFF);
    if (exponent == 0x7FFF) {
        const uint64_t fraction = significand & ~IntegerBit;
        if (fraction == 0)
            return doubleOf(sign | (uint64_t(0x7FF) << 52));
        // Without the added bit, a NaN whose fraction lies only in the low 11 bits would shift
        // down to 0 and become infinity.
        const uint64_t payload = (fraction >> 11) | (uint64_t(1) << 51); // stays a (quiet) NaN
        return doubleOf(sign | (uint64_t(0x7FF) << 52) | payload);
    }
    if (significand == 0)
        return doubleOf(sign);
    // value = significand * 2^(e - 63); denormal extended numbers use the smallest exponent
    int e = (exponent == 0 ? 1 : exponent) - ExtendedBias;
    const int shift = leadingZeros(significand);
    significand <<= shift;
    e -= shift;
    if (e > DoubleBias)
        return doubleOf(sign | (uint64_t(0x7FF) << 52));
    if (e >= 1 - DoubleBias) {
        uint64_t mantissa = roundShift(significand, 11);
        // A significand of all ones rounds to 2^53. Halving it and raising e keeps the value; from
        // e = 1023 that step overflows to infinity.
        if (mantissa >> 53) { // rounding carried into a new bit
            mantissa >>= 1;
            ++e;
            if (e > DoubleBias)
                return doubleOf(sign | (uint64_t(0x7FF) << 52));
        }
        return doubleOf(sign | (uint64_t(e + DoubleBias) << 52) |
                        (mantissa & ((uint64_t(1) << 52) - 1)));
    }
    // subnormal result; a carry into bit 52 is exactly the smallest normal number
    return doubleOf(sign | roundShift(significand, 11 + (1 - DoubleBias - e)));
}

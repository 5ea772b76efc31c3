/*
 * Converts between 16-bit half and 32-bit float values with integer operations on sign, exponent
 * and mantissa. Widening is exact, since every finite half fits in a float. Narrowing rounds to
 * nearest, ties to even, and goes to signed infinity or signed zero outside the half range.
 */
#include "libs/usd/gf/half.hpp"

#include <bit>
#include <cstring>

namespace tovel::usd {

float GfHalf::ToFloat(std::uint16_t bits) {
    std::uint32_t sign = std::uint32_t(bits & 0x8000u) << 16;
    std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    std::uint32_t out;
    if (exponent == 0) {
        if (mantissa == 0) {
            out = sign;
        } else {
            // Subnormal: normalise into a float exponent.
            int shift = 0;
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                ++shift;
            }
            mantissa &= 0x3ffu;
            // Bits 0x0001 shift 10 times, giving exponent 103, which is 2^-24.
            out = sign | (std::uint32_t(127 - 15 + 1 - shift) << 23) | (mantissa << 13);
        }
    } else if (exponent == 31) {
        out = sign | 0x7f800000u | (mantissa << 13);
    } else {
        out = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(out);
}

std::uint16_t GfHalf::FromFloat(float value) {
    std::uint32_t f = std::bit_cast<std::uint32_t>(value);
    std::uint16_t sign = std::uint16_t((f >> 16) & 0x8000u);
    std::uint32_t exponent = (f >> 23) & 0xffu;
    std::uint32_t mantissa = f & 0x7fffffu;
    if (exponent == 0xff) {
        // Setting 0x200 keeps a NaN from turning into infinity when its payload sits only in the
        // dropped low bits.
        return std::uint16_t(sign | 0x7c00u | (mantissa ? 0x200u | (mantissa >> 13) : 0u));
    }
    int e = int(exponent) - 127 + 15;
    if (e >= 31) return std::uint16_t(sign | 0x7c00u);
    if (e <= 0) {
        // Below 2^-25, half the smallest subnormal, everything rounds to signed zero.
        if (e < -10) return sign;
        mantissa |= 0x800000u;
        int shift = 14 - e;
        std::uint32_t half_m = mantissa >> shift;
        std::uint32_t rest = mantissa & ((1u << shift) - 1);
        std::uint32_t halfway = 1u << (shift - 1);
        // A carry to 0x400 gives the smallest normal half.
        if (rest > halfway || (rest == halfway && (half_m & 1u))) ++half_m;
        return std::uint16_t(sign | half_m);
    }
    std::uint32_t half_m = mantissa >> 13;
    std::uint32_t rest = mantissa & 0x1fffu;
    // 65520 is a tie on an odd mantissa, so it rounds up to 0x7c00, infinity.
    std::uint32_t out = (std::uint32_t(e) << 10) | half_m;
    // A carry out of the mantissa rolls into the exponent, which is the right answer.
    if (rest > 0x1000u || (rest == 0x1000u && (half_m & 1u))) ++out;
    return std::uint16_t(sign | out);
}

}  // namespace tovel::usd

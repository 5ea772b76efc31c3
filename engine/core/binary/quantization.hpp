#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Float-to-integer packing shared by the mesh and sound codecs. NaN always packs as 0:
// converting a NaN to an integer is undefined, and a stray NaN in an authored
// asset must not make the cooked bytes differ from machine to machine.

namespace tovel::quantization {

[[nodiscard]] inline float nan_to_zero(float value) { return std::isnan(value) ? 0.0f : value; }

[[nodiscard]] inline float clamp(float value, float low, float high) {
    value = nan_to_zero(value);
    return value < low ? low : value > high ? high : value;
}

// round(clamp(value, 0, 1) * 255), halves away from zero.
[[nodiscard]] inline std::uint8_t unorm8(float value) {
    return static_cast<std::uint8_t>(std::lround(clamp(value, 0.0f, 1.0f) * 255.0f));
}

// round(clamp(value, -1, 1) * 127); the result stays within -127..127.
[[nodiscard]] inline std::int8_t snorm8(float value) {
    return static_cast<std::int8_t>(std::lround(clamp(value, -1.0f, 1.0f) * 127.0f));
}

// IEEE-754 half precision, rounding the dropped mantissa bits half away from
// zero. The exponent and mantissa are added rather than or-ed, so a rounding
// carry raises the exponent (and 65520 and above become infinity).
[[nodiscard]] inline std::uint16_t half_from_float(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t exponent = (bits >> 23) & 0xffu;
    const std::uint32_t mantissa = bits & 0x7fffffu;
    if (exponent >= 143) return static_cast<std::uint16_t>(sign | 0x7c00u);  // also infinity and NaN
    if (exponent >= 113) return static_cast<std::uint16_t>(sign | (((exponent - 112) << 10) + ((mantissa + 4096) >> 13)));
    if (exponent >= 102) {
        return static_cast<std::uint16_t>(sign | ((((mantissa | 0x800000u) >> (113 - exponent)) + 4096) >> 13));
    }
    return static_cast<std::uint16_t>(sign);
}

[[nodiscard]] inline float float_from_half(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0) {
        // Zero or subnormal: mantissa * 2^-24, exact in single precision.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

}  // namespace tovel::quantization

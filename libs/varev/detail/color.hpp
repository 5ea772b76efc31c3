// Internal: colour packing shared by the immediate-mode roles.
#pragma once

#include <cstdint>

namespace varev::detail {

// Four 0..1 floats as unsigned-normalised bytes r, g, b, a in memory order
// (little-endian), clamped; NaN becomes 0.
inline uint32_t pack_rgba_unorm(float r, float g, float b, float a) {
    auto byte = [](float v) -> uint32_t {
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return uint32_t(v * 255.0f + 0.5f);
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

inline uint32_t pack_rgba_bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

} // namespace varev::detail

#pragma once

// GfHalf: IEEE 754 binary16. Stored as its bits; arithmetic goes through float.

#include <cstdint>

namespace tovel::usd {

class GfHalf {
public:
    GfHalf() = default;
    GfHalf(float value) : bits_(FromFloat(value)) {}
    operator float() const { return ToFloat(bits_); }

    static GfHalf FromBits(std::uint16_t bits) {
        GfHalf h;
        h.bits_ = bits;
        return h;
    }
    std::uint16_t Bits() const { return bits_; }

    // Two halves are equal when their values are (so +0 == -0, NaN != NaN).
    bool operator==(const GfHalf& other) const { return float(*this) == float(other); }

    static float ToFloat(std::uint16_t bits);
    // Rounds to nearest even; out-of-range values become infinities.
    static std::uint16_t FromFloat(float value);

private:
    std::uint16_t bits_ = 0;
};

}  // namespace tovel::usd

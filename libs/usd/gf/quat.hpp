#pragma once

// Quaternions: a real part and an imaginary vector. Text and JSON order is
// (real, i, j, k).

#include "libs/usd/gf/vec.hpp"

namespace tovel::usd {

template <class T>
class GfQuat {
public:
    using ScalarType = T;

    GfQuat() : real_(T(0)) {}
    GfQuat(T real, T i, T j, T k) : real_(real), imaginary_(i, j, k) {}
    GfQuat(T real, const GfVec<T, 3>& imaginary) : real_(real), imaginary_(imaginary) {}

    static GfQuat GetIdentity() { return GfQuat(T(1), T(0), T(0), T(0)); }

    T GetReal() const { return real_; }
    const GfVec<T, 3>& GetImaginary() const { return imaginary_; }
    void SetReal(T real) { real_ = real; }
    void SetImaginary(const GfVec<T, 3>& imaginary) { imaginary_ = imaginary; }

    bool operator==(const GfQuat& other) const {
        return real_ == other.real_ && imaginary_ == other.imaginary_;
    }

private:
    T real_;
    GfVec<T, 3> imaginary_;
};

using GfQuatd = GfQuat<double>;
using GfQuatf = GfQuat<float>;
using GfQuath = GfQuat<GfHalf>;

}  // namespace tovel::usd

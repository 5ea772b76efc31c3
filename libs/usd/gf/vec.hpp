#pragma once

// Fixed-size vectors: GfVec2f, GfVec3d, GfVec4i, ... one template underneath.

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "libs/usd/gf/half.hpp"

namespace tovel::usd {

template <class T, std::size_t N>
class GfVec {
public:
    using ScalarType = T;
    static constexpr std::size_t dimension = N;

    GfVec() : data_{} {}
    template <class... A>
        requires(sizeof...(A) == N && N > 1)
    GfVec(A... values) : data_{T(values)...} {}
    explicit GfVec(const T* values) {
        for (std::size_t i = 0; i < N; ++i) data_[i] = values[i];
    }
    template <class U>
    explicit GfVec(const GfVec<U, N>& other) {
        for (std::size_t i = 0; i < N; ++i) {
            if constexpr (std::is_same_v<U, GfHalf>) data_[i] = T(float(other[i]));
            else data_[i] = T(other[i]);
        }
    }

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* data() const { return data_.data(); }
    T* data() { return data_.data(); }

    bool operator==(const GfVec& other) const { return data_ == other.data_; }

    GfVec operator+(const GfVec& o) const { return zip(o, [](T a, T b) { return T(a + b); }); }
    GfVec operator-(const GfVec& o) const { return zip(o, [](T a, T b) { return T(a - b); }); }
    GfVec operator*(double s) const {
        GfVec r;
        for (std::size_t i = 0; i < N; ++i) r[i] = T(double(data_[i]) * s);
        return r;
    }
    GfVec operator-() const { return *this * -1.0; }
    double Dot(const GfVec& o) const {
        double sum = 0;
        for (std::size_t i = 0; i < N; ++i) sum += double(data_[i]) * double(o[i]);
        return sum;
    }
    double GetLength() const { return std::sqrt(Dot(*this)); }

private:
    template <class F>
    GfVec zip(const GfVec& o, F f) const {
        GfVec r;
        for (std::size_t i = 0; i < N; ++i) r[i] = f(data_[i], o[i]);
        return r;
    }
    std::array<T, N> data_;
};

using GfVec2d = GfVec<double, 2>;
using GfVec2f = GfVec<float, 2>;
using GfVec2h = GfVec<GfHalf, 2>;
using GfVec2i = GfVec<int, 2>;
using GfVec3d = GfVec<double, 3>;
using GfVec3f = GfVec<float, 3>;
using GfVec3h = GfVec<GfHalf, 3>;
using GfVec3i = GfVec<int, 3>;
using GfVec4d = GfVec<double, 4>;
using GfVec4f = GfVec<float, 4>;
using GfVec4h = GfVec<GfHalf, 4>;
using GfVec4i = GfVec<int, 4>;

template <class T>
GfVec<T, 3> GfCross(const GfVec<T, 3>& a, const GfVec<T, 3>& b) {
    return GfVec<T, 3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

}  // namespace tovel::usd

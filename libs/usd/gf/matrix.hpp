#pragma once

// Square matrices, row-major, multiplied as row vectors (v * M), so a
// transform's translation sits in the last row.

#include <array>
#include <cstddef>
#include <optional>

#include "libs/usd/gf/vec.hpp"

namespace tovel::usd {

template <class T, std::size_t N>
class GfMatrix {
public:
    using ScalarType = T;
    static constexpr std::size_t dimension = N;

    GfMatrix() : m_{} {}
    explicit GfMatrix(T diagonal) : m_{} {
        for (std::size_t i = 0; i < N; ++i) m_[i * N + i] = diagonal;
    }
    explicit GfMatrix(const T* values) {
        for (std::size_t i = 0; i < N * N; ++i) m_[i] = values[i];
    }

    static GfMatrix Identity() { return GfMatrix(T(1)); }
    GfMatrix& SetIdentity() { return *this = Identity(); }

    T* operator[](std::size_t row) { return &m_[row * N]; }
    const T* operator[](std::size_t row) const { return &m_[row * N]; }
    const T* data() const { return m_.data(); }
    T* data() { return m_.data(); }

    bool operator==(const GfMatrix& other) const { return m_ == other.m_; }

    GfMatrix operator*(const GfMatrix& o) const {
        GfMatrix r;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) {
                T sum = 0;
                for (std::size_t k = 0; k < N; ++k) sum += (*this)[i][k] * o[k][j];
                r[i][j] = sum;
            }
        return r;
    }
    GfMatrix& operator*=(const GfMatrix& o) { return *this = *this * o; }

    GfMatrix GetTranspose() const {
        GfMatrix r;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) r[i][j] = (*this)[j][i];
        return r;
    }

    // Gauss-Jordan with partial pivoting; nullopt for a singular matrix.
    std::optional<GfMatrix> TryInverse() const {
        GfMatrix a = *this;
        GfMatrix inv = Identity();
        for (std::size_t c = 0; c < N; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < N; ++r)
                if (abs_of(a[r][c]) > abs_of(a[pivot][c])) pivot = r;
            if (a[pivot][c] == T(0)) return std::nullopt;
            if (pivot != c)
                for (std::size_t k = 0; k < N; ++k) {
                    std::swap(a[pivot][k], a[c][k]);
                    std::swap(inv[pivot][k], inv[c][k]);
                }
            T d = a[c][c];
            for (std::size_t k = 0; k < N; ++k) {
                a[c][k] /= d;
                inv[c][k] /= d;
            }
            for (std::size_t r = 0; r < N; ++r) {
                if (r == c) continue;
                T f = a[r][c];
                if (f == T(0)) continue;
                for (std::size_t k = 0; k < N; ++k) {
                    a[r][k] -= f * a[c][k];
                    inv[r][k] -= f * inv[c][k];
                }
            }
        }
        return inv;
    }

private:
    static T abs_of(T v) { return v < T(0) ? -v : v; }
    std::array<T, N * N> m_;
};

using GfMatrix2d = GfMatrix<double, 2>;
using GfMatrix3d = GfMatrix<double, 3>;
using GfMatrix4d = GfMatrix<double, 4>;
using GfMatrix2f = GfMatrix<float, 2>;
using GfMatrix3f = GfMatrix<float, 3>;
using GfMatrix4f = GfMatrix<float, 4>;

}  // namespace tovel::usd

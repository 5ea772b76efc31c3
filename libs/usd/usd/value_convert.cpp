#include "libs/usd/usd/value_convert.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace tovel::usd {

namespace {

// Whether `v` converts to the component type S as the same number (integers
// truncate toward zero). A value out of range would come out as another
// number (or be undefined for integers), so such a value is refused.
template <class S>
bool component_fits(double v) {
    if constexpr (std::is_integral_v<S>) {
        if (!std::isfinite(v)) return false;
        // Bounds as doubles: the top one is a power of two, exact in a double.
        const double lowest = double(std::numeric_limits<S>::lowest());
        const double above_max = (double(std::numeric_limits<S>::max() / 2) + 1.0) * 2.0;
        return (v >= lowest || v > lowest - 1.0) && v < above_max;
    } else if constexpr (std::is_same_v<S, float>) {
        return !std::isfinite(v) || std::fabs(v) <= double(std::numeric_limits<float>::max());
    } else if constexpr (std::is_same_v<S, GfHalf>) {
        return !std::isfinite(v) || std::fabs(v) <= 65504.0;  // the largest finite half
    } else {
        return true;
    }
}

// Components of one element, as doubles.
template <class T>
struct Shape {
    static constexpr int size = 0;  // not a number
};
template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct Shape<T> {
    static constexpr int size = 1;
    static void get(const T& v, double* out) { out[0] = double(v); }
    static bool fits(const double* in) { return component_fits<T>(in[0]); }
    static T make(const double* in) { return T(in[0]); }
};
template <>
struct Shape<GfHalf> {
    static constexpr int size = 1;
    static void get(const GfHalf& v, double* out) { out[0] = double(float(v)); }
    static bool fits(const double* in) { return component_fits<GfHalf>(in[0]); }
    static GfHalf make(const double* in) { return GfHalf(float(in[0])); }
};
template <>
struct Shape<SdfTimeCode> {
    static constexpr int size = 1;
    static void get(const SdfTimeCode& v, double* out) { out[0] = v.time; }
    static bool fits(const double*) { return true; }
    static SdfTimeCode make(const double* in) { return SdfTimeCode(in[0]); }
};
template <class T, std::size_t N>
struct Shape<GfVec<T, N>> {
    static constexpr int size = 100 + int(N);  // the shape kind is part of the size
    static void get(const GfVec<T, N>& v, double* out) {
        for (std::size_t i = 0; i < N; ++i) Shape<T>::get(v[i], out + i);
    }
    static bool fits(const double* in) {
        for (std::size_t i = 0; i < N; ++i)
            if (!Shape<T>::fits(in + i)) return false;
        return true;
    }
    static GfVec<T, N> make(const double* in) {
        GfVec<T, N> v;
        for (std::size_t i = 0; i < N; ++i) v[i] = Shape<T>::make(in + i);
        return v;
    }
};
template <class T, std::size_t N>
struct Shape<GfMatrix<T, N>> {
    static constexpr int size = 200 + int(N * N);
    static void get(const GfMatrix<T, N>& v, double* out) {
        for (std::size_t i = 0; i < N * N; ++i) out[i] = double(v.data()[i]);
    }
    static bool fits(const double* in) {
        for (std::size_t i = 0; i < N * N; ++i)
            if (!component_fits<T>(in[i])) return false;
        return true;
    }
    static GfMatrix<T, N> make(const double* in) {
        GfMatrix<T, N> m;
        for (std::size_t i = 0; i < N * N; ++i) m.data()[i] = T(in[i]);
        return m;
    }
};
template <class T>
struct Shape<GfQuat<T>> {
    static constexpr int size = 304;
    static void get(const GfQuat<T>& q, double* out) {
        Shape<T>::get(q.GetReal(), out);
        for (int i = 0; i < 3; ++i) Shape<T>::get(q.GetImaginary()[i], out + 1 + i);
    }
    static bool fits(const double* in) {
        for (int i = 0; i < 4; ++i)
            if (!Shape<T>::fits(in + i)) return false;
        return true;
    }
    static GfQuat<T> make(const double* in) {
        return GfQuat<T>(Shape<T>::make(in), Shape<T>::make(in + 1), Shape<T>::make(in + 2), Shape<T>::make(in + 3));
    }
};

int components(int size) { return size >= 300 ? size - 300 : size >= 200 ? size - 200 : size >= 100 ? size - 100 : size; }

struct Numbers {
    int shape = 0;
    bool array = false;
    std::vector<double> values;
};

std::optional<Numbers> numbers_of(const VtValue& value) {
    SdfValueTypeName name = SdfValueTypeName::FindForValue(value);
    if (!name) return std::nullopt;
    std::optional<Numbers> out;
    SdfVisitKind(name.GetKind(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (Shape<T>::size != 0) {
            Numbers n;
            n.shape = Shape<T>::size;
            n.array = name.IsArray();
            int c = components(n.shape);
            if (n.array) {
                const auto& array = value.UncheckedGet<VtArray<T>>();
                n.values.resize(array.size() * c);
                for (std::size_t i = 0; i < array.size(); ++i) Shape<T>::get(array[i], n.values.data() + i * c);
            } else {
                n.values.resize(c);
                Shape<T>::get(value.UncheckedGet<T>(), n.values.data());
            }
            out = std::move(n);
        }
    });
    return out;
}

}  // namespace

bool Usd_ConvertToType(const VtValue& value, const SdfValueTypeName& type, VtValue* out) {
    if (!type) return false;
    if (type.Holds(value)) {
        *out = value;
        return true;
    }
    auto numbers = numbers_of(value);
    if (!numbers) return false;
    bool done = false;
    SdfVisitKind(type.GetKind(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (Shape<T>::size != 0) {
            if (Shape<T>::size != numbers->shape || type.IsArray() != numbers->array) return;
            int c = components(numbers->shape);
            for (std::size_t i = 0; i < numbers->values.size(); i += std::size_t(c))
                if (!Shape<T>::fits(numbers->values.data() + i)) return;
            if (type.IsArray()) {
                VtArray<T> array(numbers->values.size() / c);
                for (std::size_t i = 0; i < array.size(); ++i) array[i] = Shape<T>::make(numbers->values.data() + i * c);
                *out = VtValue(std::move(array));
            } else {
                *out = VtValue(Shape<T>::make(numbers->values.data()));
            }
            done = true;
        }
    });
    return done;
}

}  // namespace tovel::usd

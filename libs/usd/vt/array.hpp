#pragma once

// VtArray<T>: the array value type. A plain contiguous vector; values held
// in a VtValue are shared immutably, so copies of a VtValue do not copy it.

#include <vector>

namespace tovel::usd {

template <class T>
class VtArray : public std::vector<T> {
public:
    using std::vector<T>::vector;
    VtArray() = default;
    VtArray(std::vector<T> values) : std::vector<T>(std::move(values)) {}
    bool operator==(const VtArray& other) const {
        return static_cast<const std::vector<T>&>(*this) == static_cast<const std::vector<T>&>(other);
    }
};

template <class T>
struct VtIsArray : std::false_type {};
template <class T>
struct VtIsArray<VtArray<T>> : std::true_type {};

}  // namespace tovel::usd

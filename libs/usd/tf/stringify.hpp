#pragma once

// TfStringify: the text form of a value, as the text format prints it
// ("(1, 2, 3)", "0.1", "\"name\"", "</World>").

#include <string>
#include <type_traits>

#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

template <class T>
    requires(!std::is_same_v<std::decay_t<T>, VtValue>)
std::string TfStringify(const T& value) {
    return TfStringify(VtValue(value));
}

}  // namespace tovel::usd

#pragma once

// TfRefPtr: a strong, shared reference. The last one dropped frees the
// object. Held by whoever keeps an object alive (a stage holds its layers).

#include <memory>

namespace tovel::usd {

template <class T>
using TfRefPtr = std::shared_ptr<T>;

}  // namespace tovel::usd

#pragma once

// The reason the last refused edit or failed query of this thread gave.

#include <string>

namespace tovel::usd {

const std::string& UsdGetLastError();
void UsdSetLastError(std::string message);
void UsdClearLastError();

}  // namespace tovel::usd

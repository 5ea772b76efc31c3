#pragma once

// The fixed list of component types the editor offers for a new component,
// each with the properties and default value texts a new one starts with.

#include "tools/usd_inspector/inspector/component_records.hpp"

#include <vector>

namespace tovel {

[[nodiscard]] std::vector<JsonComponent> component_catalog();

}  // namespace tovel

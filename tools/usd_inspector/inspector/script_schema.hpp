#pragma once

// The properties a behaviour script declares in its own source, read by
// running its top-level chunk once in a bare Lua state whose only global is
// `tovel.behavior`. The chunk runs under the bounds of one call into a
// behaviour module (instruction budget, CPU ceiling, capped memory); over any
// bound, or on any error, the list is empty.

#include "tools/usd_inspector/inspector/component_records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// `source` is the script's text; `chunk_name` names it in Lua.
[[nodiscard]] std::vector<JsonProperty> script_properties_from_text(std::string_view source,
                                                                    const std::string& chunk_name);

}  // namespace tovel

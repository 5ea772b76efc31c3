#pragma once

// The properties a behaviour script declares in its own source, read by
// running its top-level chunk once in a bare Lua state whose only global is
// `tovel.behavior`. The chunk runs under the bounds of one call into a
// behaviour module (instruction budget, CPU ceiling, capped memory); over any
// bound, or on any error, the list is empty.

#include "tools/usd_inspector/inspector/component_records.hpp"

#include <string>
#include <vector>

namespace tovel {

// The properties the script at `source_path` declares, in the order its
// source writes them. The file is read whole (a regular file under the source
// size cap) and its chunk is named by the path. Never fails: an empty path, a
// file that does not read, like any failure of the chunk, gives an empty list.
// The caller decides whether the path may be read (the inspector confines it
// to the scene's project).
[[nodiscard]] std::vector<JsonProperty> script_properties_from_source(const std::string& source_path);

}  // namespace tovel

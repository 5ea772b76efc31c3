#pragma once

// Static checks of behaviour script sources, and the fixed description of
// the scripting API, both for authors (often agents) who write scripts.
//
// The validator reads the text without running it and reports the mistakes
// authors make most (requiring the prebound `tovel` table, writing the
// authored Transform, storing state on the script argument, unknown World
// methods and input or transform fields, undeclared UI and UV writes), each
// as "line N: message" with the fix. Neither function creates a Lua state.

#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// The findings in the order the checks produce them, without duplicates;
// empty when nothing was found. Linear in the size of the source; never
// throws.
[[nodiscard]] std::vector<std::string> validate_lua_script_contract(std::string_view source) noexcept;

// The API contract document (JSON) for script authors.
[[nodiscard]] std::string lua_script_api_contract_json();

}  // namespace tovel

#pragma once

// The value writers of the runtime state JSON (schema, capsule and query
// views): compact, fixed member order, ids as quoted decimals, floats with six
// significant digits, non-finite floats as null.

#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_components.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// A JSON string: tab, line feed and carriage return as \t \n \r, quote and
// backslash escaped, every other byte below 0x20 as \u00xx (backspace and form
// feed included); all other bytes copied, so UTF-8 stays UTF-8.
void append_json_string(std::string& out, std::string_view text);
[[nodiscard]] std::string runtime_json_escape(std::string_view text);

// "1234" with the quotes: ids are never JSON numbers.
void append_json_id(std::string& out, std::uint64_t id);
void append_json_bool(std::string& out, bool value);
// Six significant digits (%g); null when not finite.
void append_json_float(std::string& out, double value);

template <std::size_t N>
void append_numeric_array_json(std::string& out, const std::array<float, N>& values) {
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
        if (i != 0) out += ',';
        append_json_float(out, values[i]);
    }
    out += ']';
}
void append_numeric_array_json(std::string& out, const std::array<bool, 3>& values);

void append_lua_value_json(std::string& out, const LuaValue& value);
// {"translation":[3],"rotationQuaternion":[4],"scale":[3]}
void append_transform_json(std::string& out, const RuntimeTransform& transform);
void append_string_values_json(std::string& out, const std::vector<std::string>& values);

}  // namespace tovel

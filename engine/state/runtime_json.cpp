/*
 * Appends JSON text for strings, ids, numbers, booleans, arrays, Lua values and transforms to the
 * end of a caller's string. The composite writers are built from the scalar ones, so escaping and
 * number format are each settled in one place. Separators between members outside these values are
 * left to the caller.
 */
#include "engine/state/runtime_json.hpp"

#include "engine/state/json_numbers.hpp"

namespace tovel {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed,
            // pass this test and be escaped instead of copied.
            if (static_cast<unsigned char>(c) < 0x20) {
                append_json_unicode_escape(out, static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Runs the full writer and cuts off the outer quotes, so both share one set of escapes. Empty text
// yields two quotes and thus an empty result.
std::string runtime_json_escape(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out.substr(1, out.size() - 2);
}

void append_json_id(std::string& out, std::uint64_t id) {
    out += '"';
    append_json_unsigned(out, id);
    out += '"';
}

void append_json_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_json_float(std::string& out, double value) {
    append_json_general(out, value);
}

void append_numeric_array_json(std::string& out, const std::array<bool, 3>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ',';
        append_json_bool(out, values[i]);
    }
    out += ']';
}

void append_lua_value_json(std::string& out, const LuaValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) {
        append_json_bool(out, *b);
    } else if (const double* number = std::get_if<double>(&value)) {
        append_json_float(out, *number);
    } else {
        // Whatever is neither bool nor double must be a string here; std::get throws for any other
        // alternative.
        append_json_string(out, std::get<std::string>(value));
    }
}

void append_transform_json(std::string& out, const RuntimeTransform& transform) {
    out += "{\"translation\":";
    append_numeric_array_json(out, transform.translation);
    out += ",\"rotationQuaternion\":";
    append_numeric_array_json(out, transform.rotation);
    out += ",\"scale\":";
    append_numeric_array_json(out, transform.scale);
    out += '}';
}

void append_string_values_json(std::string& out, const std::vector<std::string>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ',';
        append_json_string(out, values[i]);
    }
    out += ']';
}

}  // namespace tovel

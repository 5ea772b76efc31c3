/*
 * Appends JSON tokens to one string and keeps a stack with one flag for each open object or array
 * to decide where commas go. Keys and values first pass through before_value, and a key also sets
 * after_key_ so that its value follows the colon directly. Begin and end calls must pair up, since
 * each end call pops one flag.
 */
#include "tools/clients/json_line_writer.hpp"

#include "libs/base/json_escape.hpp"

#include <charconv>

namespace tovel::client {

// In {"a":1,"b":2} the flag is false at "a" and true at "b", so only "b" gets a comma; both
// numbers take the after_key_ return.
void JsonLineWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_entry_.empty()) {
        if (has_entry_.back()) out_ += ',';
        has_entry_.back() = true;
    }
}

JsonLineWriter& JsonLineWriter::begin_object() {
    before_value();
    out_ += '{';
    // Pushed after before_value, which has to mark the entry in the enclosing level and not in
    // this new one.
    has_entry_.push_back(false);
    return *this;
}

JsonLineWriter& JsonLineWriter::end_object() {
    out_ += '}';
    has_entry_.pop_back();
    return *this;
}

JsonLineWriter& JsonLineWriter::begin_array() {
    before_value();
    out_ += '[';
    has_entry_.push_back(false);
    return *this;
}

JsonLineWriter& JsonLineWriter::end_array() {
    out_ += ']';
    has_entry_.pop_back();
    return *this;
}

JsonLineWriter& JsonLineWriter::key(std::string_view name) {
    before_value();
    out_ += '"';
    append_json_escaped(out_, name);
    out_ += "\":";
    after_key_ = true;
    return *this;
}

JsonLineWriter& JsonLineWriter::string(std::string_view value) {
    before_value();
    out_ += '"';
    append_json_escaped(out_, value);
    out_ += '"';
    return *this;
}

JsonLineWriter& JsonLineWriter::unsigned_number(std::uint64_t value) {
    before_value();
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, result.ptr);
    return *this;
}

JsonLineWriter& JsonLineWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonLineWriter& JsonLineWriter::strings(const std::vector<std::string>& values) {
    begin_array();
    for (const std::string& value : values) string(value);
    return end_array();
}

}  // namespace tovel::client

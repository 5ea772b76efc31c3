#pragma once

// Builds one compact JSON line by hand in the caller's key order: no white
// space between tokens, strings through the strict escape, integers with
// to_chars (never the locale). Objects and arrays nest; the writer puts the
// commas where they belong.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

class JsonLineWriter {
public:
    JsonLineWriter& begin_object();
    JsonLineWriter& end_object();
    JsonLineWriter& begin_array();
    JsonLineWriter& end_array();
    // A key inside an object; the next value is its value.
    JsonLineWriter& key(std::string_view name);

    JsonLineWriter& string(std::string_view value);
    JsonLineWriter& unsigned_number(std::uint64_t value);
    JsonLineWriter& boolean(bool value);
    JsonLineWriter& strings(const std::vector<std::string>& values);

    // The line so far, without a line end.
    [[nodiscard]] const std::string& line() const { return out_; }
    [[nodiscard]] std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    // Whether the innermost open object or array already holds an entry.
    std::vector<bool> has_entry_;
    bool after_key_ = false;
};

}  // namespace tovel::client

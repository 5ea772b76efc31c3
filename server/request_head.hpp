#pragma once

// The raw bytes of a request head, before any parser has normalised them.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tovel::server {

// One past the blank line that ends the head in `bytes`, or none while it has
// not arrived. `searched` bytes are known to hold no end already (the search
// resumes a few bytes before them, as the end may straddle two reads).
[[nodiscard]] std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t searched = 0);

// True when `bytes` from `from` on hold a line feed without a carriage
// return before it: a head whose lines end so never ends for this server,
// so it is refused at once rather than at its deadline.
[[nodiscard]] bool has_bare_line_feed(std::string_view bytes, std::size_t from = 0);

// True when every line between the request line and the blank line is a
// field: a name, a colon, a value. A line without a colon, one with an empty
// name, and a folded continuation (a line starting with a blank) are not.
[[nodiscard]] bool fields_are_well_formed(std::string_view head);

// The value of the first field called `name` (any case) exactly as it was
// sent: from after the colon and the blanks following it to the line end,
// with nothing trimmed at its end. None when the head has no such field.
[[nodiscard]] std::optional<std::string_view> raw_field_value(std::string_view head, std::string_view name);

}  // namespace tovel::server

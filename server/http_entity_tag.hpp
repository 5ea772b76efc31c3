#pragma once

// Entity tags of the JSON documents the server revalidates: a quoted
// lower-case hex SHA-256 of the body, so the tag stays the same exactly as
// long as the body does, and "If-None-Match" read as RFC 9110 lists it.

#include <string>
#include <string_view>

namespace tovel::server {

[[nodiscard]] std::string body_entity_tag(std::string_view body);

// Whether an "If-None-Match" header matches `tag`: "*", or a comma-separated
// list of tags compared weakly (a "W/" prefix ignored on either side). An
// empty or unreadable header matches nothing.
[[nodiscard]] bool if_none_match_matches(std::string_view header, std::string_view tag);

}  // namespace tovel::server

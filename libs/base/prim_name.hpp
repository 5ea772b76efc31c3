#pragma once

// The one rule that turns a file stem or a user's text into a USD prim name.
// The stage store names the prims it writes with it and the editor names the
// prims it shows before the server answers with it, so both arrive at the
// same path byte for byte.

#include <string>
#include <string_view>

namespace tovel {

// Every byte other than an ASCII letter, ASCII digit or '_' becomes one '_'
// (so a two-byte UTF-8 letter becomes "__"); a leading digit gains one '_'
// in front. The empty text stays empty: callers that need a name pick their
// own default.
[[nodiscard]] std::string sanitize_prim_name(std::string_view text);

}  // namespace tovel

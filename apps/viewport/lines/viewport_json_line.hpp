#pragma once

// ViewportMessage messages out as JSON lines: one object per line, no white
// space, "type" first and the kind's further keys in a fixed order, e.g.
//   {"type":"resizeAck","widthPx":800,"heightPx":600,"scaleFactor":2}
// Every line is strict JSON: control characters are escaped and a real that is
// NaN or infinite is written as null.

#include <string>
#include <string_view>

#include "protocol/tovel_runtime.pb.h"

namespace tovel::client {

// `text` escaped for a JSON string, without the surrounding quotes: a double
// quote and a backslash get a backslash, a line feed becomes \n, every other
// byte below 0x20 becomes \u00XX (lowercase hexadecimal). Bytes from 0x20 up,
// non-ASCII bytes included, are written as they are.
[[nodiscard]] std::string viewport_json_escape(std::string_view text);

// The JSON line of `message`, without a line terminator (whoever writes it to
// a stream appends "\n"), or an empty text when no case of its choice is set.
// Reals are written as "%g" writes them in the "C" locale (2.0 as 2,
// 1234567.0 as 1.23457e+06), whatever the process locale.
[[nodiscard]] std::string viewport_message_to_json_line(const protocol::v1::ViewportMessage& message);

}  // namespace tovel::client

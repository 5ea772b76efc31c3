#pragma once

// ViewportMessage messages out as JSON lines: one object per line, no white
// space, "type" first and the kind's further keys in a fixed order, e.g.
//   {"type":"resizeAck","widthPx":800,"heightPx":600,"scaleFactor":2}
// Every line is strict JSON: strings are escaped by tovel::json_escape and a
// real that is NaN or infinite is written as null.

#include <string>
#include <string_view>

#include "protocol/tovel_runtime.pb.h"

namespace tovel::client {

// The JSON line of `message`, without a line terminator (whoever writes it to
// a stream appends "\n"), or an empty text when no case of its choice is set.
// Reals are written as "%g" writes them in the "C" locale (2.0 as 2,
// 1234567.0 as 1.23457e+06), whatever the process locale.
[[nodiscard]] std::string viewport_message_to_json_line(const protocol::v1::ViewportMessage& message);

}  // namespace tovel::client

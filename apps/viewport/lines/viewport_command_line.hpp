#pragma once

// Viewport command lines into ViewportEvent messages. A host drives a viewport
// by writing one "|"-separated line per event ("open|scene|address|...",
// "move|x|y|button|modifiers", "close"); this turns one such line into the
// event that travels on the viewport stream.
//
// Parsing never throws. Numeric fields that cannot be read take their
// command's fallback; a structural problem is reported through the result and
// the error text.

#include <string>
#include <string_view>
#include <vector>

#include "protocol/tovel_runtime.pb.h"

namespace tovel::client {

// Every command word that viewport_event_from_line accepts, in no particular
// order. Built once, safely under concurrent first calls, and kept for the
// life of the process. Its one use is to tell a malformed line of a known
// command from an unknown command.
[[nodiscard]] const std::vector<std::string>& viewport_command_names();

// Empties `error` and clears `event`, then reads `line` (without its line
// terminator). Returns true with exactly one case of the event's choice set
// (or, for a "debug" line naming an option this viewport does not have, no
// case at all). Returns false with the event left empty and:
//   - `error` empty for an empty line,
//   - "malformed <word> command" for a known word with too few fields, or with
//     a text field that is not valid UTF-8 (the stream's peer would refuse the
//     whole message and end the session),
//   - "unknown viewport command: <word>" otherwise.
// Words and keyword values are compared exactly: case-sensitive, untrimmed.
[[nodiscard]] bool viewport_event_from_line(std::string_view line, protocol::v1::ViewportEvent& event,
                                            std::string& error);

}  // namespace tovel::client

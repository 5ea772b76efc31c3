#pragma once

// An id (project, workspace, review) placed in the path of a project server
// request as exactly one segment: unreserved characters (letters, digits,
// "-", ".", "_", "~") stay, every other byte is written as %XX, so a "/",
// "?" or "#" in an id can never reach another route. Empty, "." and ".."
// are refused: they would name the segment's parent or nothing at all. A
// caller turns a refusal into "Invalid project server URL".

#include <optional>
#include <string>
#include <string_view>

namespace tovel::editor {

[[nodiscard]] std::optional<std::string> apiPathSegment(std::string_view id);

}  // namespace tovel::editor

#pragma once

// Prim paths as the editor writes them: text, "/" between names, "/World" as
// the stage's root container. Pure functions; no path is parsed or checked.

#include <string>
#include <string_view>

namespace tovel::editor {

inline constexpr std::string_view kWorldPrimPath = "/World";

// "/" and the name under "/", else the parent, "/" and the name. The parent
// is taken as it stands (a trailing "/" on another parent stays).
std::string primChildPath(std::string_view parentPath, std::string_view name);

// True when `path` is `root` or lies below it ("/World/AB" is not below "/World/A").
bool pathInSubtree(std::string_view path, std::string_view root);

// `to` for `from` itself, `to` and the rest for a path below `from`; any
// other path unchanged.
std::string rebasePath(const std::string& path, std::string_view from, std::string_view to);

// The text before the last "/" ("/" for a top-level path, "" when there is none).
std::string parentPrimPath(std::string_view path);

}  // namespace tovel::editor

#pragma once

// The text a prim drag carries inside the editor, and the ancestors the
// hierarchy expands for a selection. Two forms: "tovel-prim:" followed by one
// path (or nothing), and "tovel-prims:" followed by a compact JSON array of
// two or more paths in which every "/" is written "\/" (the form other
// readers of these payloads expect, so it is kept byte for byte).

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovel::editor {

inline constexpr std::string_view kPrimDragPrefix = "tovel-prim:";
inline constexpr std::string_view kPrimListDragPrefix = "tovel-prims:";

// Drops repeated paths (first occurrence wins, order kept) and empty ones;
// none or one path gives the single form, more the list form. A path that is
// not valid UTF-8 cannot be written as JSON: the single form of the first
// path is returned instead of the list.
[[nodiscard]] std::string tovelPrimDragPayload(const std::vector<std::string>& paths);

// The paths a payload carries (white space at both ends ignored), or none
// when the text is no prim payload. A list whose JSON is broken or holds
// anything but strings gives none and is never read as a single path; empty
// strings in a list are dropped, repeats kept.
[[nodiscard]] std::vector<std::string> tovelPrimPaths(std::string_view payload);

// Every proper ancestor of the paths that start with "/", neither "/" nor a
// path itself; empty pieces from doubled or trailing slashes add nothing.
[[nodiscard]] std::unordered_set<std::string> hierarchySelectionAncestorPaths(const std::vector<std::string>& paths);

}  // namespace tovel::editor

#pragma once

// The text a prim drag carries: "tovel-prim:<path>" for one prim,
// "tovel-prims:<JSON array>" for several.

#include <string>
#include <vector>

namespace tovel::editor {

// Empty paths dropped, repeats kept once in first-seen order.
std::string tovelPrimDragPayload(const std::vector<std::string>& paths);
// The non-empty paths of a prim payload (trimmed first); an empty list for a
// malformed array and for every other text.
std::vector<std::string> tovelPrimPaths(const std::string& payload);

}  // namespace tovel::editor

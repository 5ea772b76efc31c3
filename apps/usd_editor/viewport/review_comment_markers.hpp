#pragma once

// The pins the viewport reports in a "reviewCommentMarkers" line: one record
// per line feed, "path|x|y|count|active", fields after the fifth ignored.
// Bad records are left out; the parse never fails.

#include <string_view>
#include <vector>

#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

// Records with fewer than five fields, an empty path, or an x or y that is
// not a number (NaN included) are dropped. x and y are clamped to 0..1
// (infinities too). A count that is empty, not an integer, negative or
// beyond 64 bits is 0. Active only for exactly "1" or "true".
std::vector<EditorReviewCommentMarker> parseReviewCommentMarkers(std::string_view text);

}  // namespace tovel::editor

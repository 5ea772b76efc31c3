#pragma once

// Whether a prim lies inside referenced content: it or one of its
// ancestors, as the inspection lists them, carries the "reference" badge.

#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// Walks `parent` links from the prim at `path`; a gap in the chain, an
// empty parent, a prim that is its own parent or any other cycle ends the
// walk with false.
bool hasReferenceContext(const std::string& path, const PrimList& prims);
// The same walk over a prim look-up (an index; none for a missing prim).
bool hasReferenceContext(const std::string& path,
                         const std::function<const UsdPrimDetail*(const std::string&)>& primAt);

}  // namespace tovel::editor

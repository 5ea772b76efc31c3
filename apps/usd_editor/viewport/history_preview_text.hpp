#pragma once

// The texts of the read-only history-preview banner over the viewport.

#include <string>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

// The trimmed summary, unless it is blank or one of the generic texts the
// server writes; then "Scene updated" or "Updated <n> project files".
std::string historyPreviewTitle(const ProjectWorkspaceRevision& revision);
// "<date> · <author> · Read-only", leaving out what is missing. `createdAt`
// is Unix seconds, or milliseconds above 1e11, or an ISO 8601 internet
// date-time; a number that is not finite or lands outside the years 1 to
// 9999, or any other text, gives no date part.
std::string historyPreviewMetadata(const ProjectWorkspaceRevision& revision);

}  // namespace tovel::editor

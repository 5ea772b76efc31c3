#pragma once

// The texts of the read-only history-preview banner over the viewport.

#include <optional>
#include <string>

#include <QDateTime>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

// `createdAt` as an instant in local time: Unix seconds, or milliseconds
// above 1e11, or an ISO 8601 internet date-time (fractional seconds allowed);
// none for a number that is not finite or lands outside the years 1 to 9999
// (Qt's conversion has no defined result there), or for any other text.
std::optional<QDateTime> revisionCreatedAt(const std::string& createdAt);
// The time as rows show it: abbreviated month, day, year, short time.
std::string revisionTimeText(const QDateTime& time);

// The trimmed summary, unless it is blank or one of the generic texts the
// server writes; then "Scene updated" or "Updated <n> project files".
std::string historyPreviewTitle(const ProjectWorkspaceRevision& revision);
// "<date> · <author> · Read-only", leaving out what is missing; a
// `createdAt` that `revisionCreatedAt` cannot read gives no date part.
std::string historyPreviewMetadata(const ProjectWorkspaceRevision& revision);

}  // namespace tovel::editor

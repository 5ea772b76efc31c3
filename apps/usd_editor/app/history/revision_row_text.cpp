// The history rows' two texts. The title rule is the preview banner's; the
// detail line differs from the banner's in keeping a time it cannot read as
// written and in leaving out the authors the server writes for "nobody".

#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/viewport/history_preview_text.hpp"

namespace tovel::editor {
namespace {

bool namesNobody(const std::string& author) {
    return path_text::asciiLowercased(author) == "unknown" || author == "<unknown>";
}

}  // namespace

std::string WorkspaceRevisionHistoryPopover::revisionTitle(const ProjectWorkspaceRevision& revision) {
    return historyPreviewTitle(revision);
}

std::string WorkspaceRevisionHistoryPopover::revisionMetadata(const ProjectWorkspaceRevision& revision) {
    std::vector<std::string> parts;
    if (!revision.createdAt.empty()) {
        const std::optional<QDateTime> time = revisionCreatedAt(revision.createdAt);
        parts.push_back(time ? revisionTimeText(*time) : revision.createdAt);
    }
    const std::string author(trimmedWhitespace(revision.author));
    if (!author.empty() && !namesNobody(author)) parts.push_back(author);
    if (parts.empty()) return "Earlier revision";
    std::string line = parts.front();
    for (std::size_t at = 1; at < parts.size(); ++at) line += " \u00B7 " + parts[at];
    return line;
}

}  // namespace tovel::editor

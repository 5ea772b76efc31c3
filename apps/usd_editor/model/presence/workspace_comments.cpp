/*
 * Tallies the comments anchored to scene entities into pins, finds a profile for a comment's
 * author, and sends comment writes to the project server. Each write is refused during a history
 * preview, adds the shared scope fields and goes through one send function, which reports the
 * outcome on the status line. The comment list is not edited locally: it is replaced by the list
 * in an accepted reply, when there is one.
 */
#include "apps/usd_editor/model/presence/workspace_comments.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "apps/usd_editor/model/session/api_path_segment.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/confirm_request.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::vector<EditorReviewCommentAnchor> workspaceCommentAnchors(const std::vector<ProjectWorkspaceComment>& comments,
                                                               const std::vector<std::string>& selectedPaths) {
    struct Tally {
        std::int64_t all = 0;
        std::int64_t open = 0;
    };
    std::map<std::string, Tally> tallies;
    for (const ProjectWorkspaceComment& comment : comments) {
        // A comment without a kind counts as a summary and gets no pin.
        if (comment.anchorKind.value_or("summary") != "entity") continue;
        const std::string path(trimmedWhitespace(comment.anchorPath.value_or("")));
        if (path.empty()) continue;
        // A new path starts at zero, and because the path was trimmed first, "/A" with and without
        // surrounding blanks shares one tally.
        Tally& tally = tallies[path];
        ++tally.all;
        // A missing resolved flag counts as open.
        if (!comment.resolved.value_or(false)) ++tally.open;
    }
    const std::unordered_set<std::string> selected(selectedPaths.begin(), selectedPaths.end());
    std::vector<EditorReviewCommentAnchor> anchors;
    anchors.reserve(tallies.size());
    // With three comments on a path, two of them resolved, the pin shows 1; with all three
    // resolved it shows 3.
    for (const auto& [path, tally] : tallies) {
        // A pin whose comments are all resolved still shows how many there were.
        anchors.push_back({path, tally.open > 0 ? tally.open : tally.all, selected.contains(path)});
    }
    sortReviewCommentAnchors(anchors);
    return anchors;
}

UserProfileSummary commentAuthorProfile(const std::vector<UserProfileSummary>& profiles, const std::string& author) {
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const UserProfileSummary& p) { return p.id == author; });
    if (found != profiles.end()) return *found;
    // An author without a profile still gets one that can be shown: the id doubles as the name,
    // and a stock name is used when the id is empty.
    return UserProfileSummary{author, author.empty() ? std::string("Vorn User") : author, std::nullopt, "#2f80ed"};
}

// Asking has a side effect: a refusal has already set the status line, so callers just return.
bool WorkspaceCommentOperations::refusedDuringHistoryPreview() const {
    if (!model_.workspaceHistoryPreview()) return false;
    model_.setStatus(kHistoryPreviewReadOnly);
    return true;
}

// Returns true once the checks pass and the request is handed on; the server's answer arrives
// later and shows in the status line and the comment list, not in this result.
bool WorkspaceCommentOperations::addWorkspaceComment(const std::string& anchorPath, const std::string& body) {
    const std::string trimmed(trimmedWhitespace(body));
    if (trimmed.empty()) {
        model_.setStatus("Write a comment first");
        return false;
    }
    if (refusedDuringHistoryPreview()) return false;
    OrderedJson fields;
    fields["body"] = trimmed;
    fields["anchorKind"] = "entity";
    fields["anchorPath"] = anchorPath;
    fields.update(scopeFields());
    sendWorkspaceCommentRequest(std::string("/api/workspace-comments"), fields, "Comment added");
    return true;
}

void WorkspaceCommentOperations::setWorkspaceComment(const ProjectWorkspaceComment& comment, bool resolved) {
    if (refusedDuringHistoryPreview()) return;
    OrderedJson fields;
    fields["resolved"] = resolved;
    fields.update(scopeFields());
    // Resolving and reopening share the resolve path; the resolved field tells them apart.
    sendWorkspaceCommentRequest(commentPath(comment.id, "resolve"), fields,
                                resolved ? "Comment resolved" : "Comment reopened");
}

void WorkspaceCommentOperations::deleteWorkspaceComment(const ProjectWorkspaceComment& comment) {
    if (refusedDuringHistoryPreview()) return;
    // The answer may come after the comment or this object is gone, so the id is copied and alive
    // is tested before any member is used.
    model_.confirm(ConfirmRequest{"Delete comment?", "This removes the comment from the workspace.", "Delete", true},
                   [this, alive = std::weak_ptr<bool>(alive_), id = comment.id](bool confirmed) {
                       // A preview may have opened while the question was shown.
                       if (!confirmed || !alive.lock() || refusedDuringHistoryPreview()) return;
                       sendWorkspaceCommentRequest(commentPath(id, "delete"), scopeFields(), "Comment deleted");
                   });
}

std::optional<std::string> WorkspaceCommentOperations::commentPath(const std::string& id, std::string_view action) {
    // An id that cannot form a path segment gives no path, which the send function reports as an
    // invalid URL without sending anything.
    const std::optional<std::string> segment = apiPathSegment(id);
    if (!segment) return std::nullopt;
    return "/api/workspace-comments/" + *segment + "/" + std::string(action);
}

OrderedJson WorkspaceCommentOperations::scopeFields() const {
    OrderedJson fields;
    fields["workspace"] = model_.currentWorkspace();
    fields["revision"] = model_.revision();
    fields["author"] = model_.userId();
    return fields;
}

void WorkspaceCommentOperations::sendWorkspaceCommentRequest(const std::optional<std::string>& path,
                                                             const OrderedJson& fields,
                                                             const std::string& successStatus) {
    const std::optional<std::string> url = path ? model_.projectServerAPIURL(*path) : std::nullopt;
    if (!url) {
        model_.setStatus("Invalid project server URL");
        return;
    }
    std::string serialised;
    try {
        // Serialising throws on text that is not valid UTF-8; it is caught here and nothing is
        // sent.
        serialised = fields.dump();
    } catch (const std::exception& error) {
        model_.setStatus(std::string("Comment update failed: ") + error.what());
        return;
    }
    // Several writes may be in flight; whichever answers last decides the list.
    model_.authorizedData(
        *url, serialised, true,
        [this, alive = std::weak_ptr<bool>(alive_), successStatus](const HttpGetResult& reply,
                                                                   std::shared_ptr<const std::exception> failure) {
            if (!alive.lock()) return;
            if (failure) {
                model_.setStatus(std::string("Comment update failed: ") + failure->what());
                return;
            }
            if (reply.status < 200 || reply.status > 299) {
                model_.setStatus("Comment update failed: Comment request returned HTTP " +
                                 std::to_string(reply.status));
                return;
            }
            WorkspaceCommentsResponse response;
            try {
                response = Json::parse(reply.body).get<WorkspaceCommentsResponse>();
            } catch (const std::exception& error) {
                model_.setStatus(std::string("Comment update failed: ") + error.what());
                return;
            }
            // An HTTP success can still carry a refusal, so this is tested before the list is
            // replaced. A reply without the accepted field counts as accepted.
            if (!response.accepted.value_or(true)) {
                model_.setStatus(response.message.value_or("Comment update failed"));
                return;
            }
            // A reply without comments leaves the present list as it is, whereas an empty list
            // replaces it.
            if (response.comments) model_.setWorkspaceComments(std::move(*response.comments));
            model_.setStatus(response.message.value_or(successStatus));
        });
}

}  // namespace tovel::editor

#pragma once

// The open workspace's review comments as the viewport's pins and cards read
// them, and the three writes (add, resolve or reopen, delete). Every write
// answers with the server's whole list, which replaces the model's copy; a
// failure leaves the copy as it was and says why on the status line.
//
// A history preview is read-only for comments too: while one is shown each
// write is refused before anything is asked or sent. (The preview's comments
// are those of the revision shown; a comment written there would belong to
// neither that revision nor, unseen, to the live workspace.)

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/stores/viewport_values.hpp"
#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/profile_records.hpp"

namespace tovel::editor {

class EditorModel;

// One anchor per prim that has "entity" comments (paths trimmed), sorted by
// path: `count` is the open comments when there are any, else all of them;
// `active` when the path is one of `selectedPaths`.
std::vector<EditorReviewCommentAnchor> workspaceCommentAnchors(const std::vector<ProjectWorkspaceComment>& comments,
                                                               const std::vector<std::string>& selectedPaths);

// The first profile with that id, else a placeholder named after the id
// ("Vorn User" for none) in the default blue.
UserProfileSummary commentAuthorProfile(const std::vector<UserProfileSummary>& profiles, const std::string& author);

class WorkspaceCommentOperations {
public:
    explicit WorkspaceCommentOperations(EditorModel& model) : model_(model) {}

    // Whether the comment went out (a blank body or an open preview sends nothing).
    bool addWorkspaceComment(const std::string& anchorPath, const std::string& body);
    void setWorkspaceComment(const ProjectWorkspaceComment& comment, bool resolved);
    // Asks first; a declined question sends nothing.
    void deleteWorkspaceComment(const ProjectWorkspaceComment& comment);

private:
    // "/api/workspace-comments/<id>/<action>", or none for an id that is not
    // one path segment.
    static std::optional<std::string> commentPath(const std::string& id, std::string_view action);
    // Says so on the status line when a preview is shown.
    bool refusedDuringHistoryPreview() const;
    // The fields every write carries, read as the request is built.
    OrderedJson scopeFields() const;
    void sendWorkspaceCommentRequest(const std::optional<std::string>& path, const OrderedJson& fields,
                                     const std::string& successStatus);

    EditorModel& model_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor

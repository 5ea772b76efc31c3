#pragma once

// Workspaces of a project and the revision history of one workspace: the
// server's replies, the key of one history listing and the read-only preview
// of an earlier revision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

struct ProjectWorkspaceSummary {
  std::string id;
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> baseScene;
  std::optional<std::string> headKey;
  std::optional<bool> archived;
  std::optional<bool> current;
  std::optional<std::int64_t> activeClientCount;
  std::optional<std::vector<SceneClientSummary>> activeAgents;

  const std::string& identity() const { return id; }
  bool operator==(const ProjectWorkspaceSummary&) const = default;
};

// The list used where the server gave none: one current summary for
// `workspace`, named "Main" for "main".
std::vector<ProjectWorkspaceSummary> fallbackWorkspaceList(const std::string& workspace);

struct ProjectWorkspaceCatalogResponse {
  std::optional<bool> accepted;  // only an explicit false refuses
  std::optional<std::uint64_t> revision;
  std::optional<std::string> workspace;
  std::optional<std::vector<ProjectWorkspaceSummary>> workspaces;
  std::optional<std::string> message;

  bool operator==(const ProjectWorkspaceCatalogResponse&) const = default;
};

struct ProjectWorkspaceRevision {
  std::string key;
  std::uint64_t number = 0;
  std::vector<std::string> parents;
  std::string author;
  std::string createdAt;
  std::string summary;
  std::int64_t changedFileCount = 0;
  bool current = false;  // the head: never opened as a preview

  const std::string& id() const { return key; }
  bool operator==(const ProjectWorkspaceRevision&) const = default;
};

struct WorkspaceRevisionsResponse {
  bool accepted = false;
  std::optional<std::uint64_t> revision;
  std::optional<std::string> projectId;
  std::optional<std::string> scene;
  std::optional<std::string> workspace;
  std::optional<std::string> headKey;
  std::optional<std::vector<ProjectWorkspaceRevision>> revisions;
  std::optional<std::string> message;

  bool operator==(const WorkspaceRevisionsResponse&) const = default;
};

struct WorkspaceRestoreResponse {
  bool accepted = false;
  std::optional<std::uint64_t> revision;
  std::optional<std::string> message;
  std::optional<std::string> projectId;
  std::optional<std::string> scene;
  std::optional<std::string> workspace;
  std::optional<std::string> targetRevision;
  std::optional<std::string> previousHeadKey;
  std::optional<std::string> headKey;
  std::optional<std::uint64_t> revisionNumber;
  std::optional<bool> liveCheckoutVerified;
  std::optional<std::int64_t> verifiedLiveFileCount;

  bool operator==(const WorkspaceRestoreResponse&) const = default;
};

struct WorkspaceHistoryScope {
  std::string projectId;
  std::string scene;
  std::string workspace;
  std::string headKey;

  bool operator==(const WorkspaceHistoryScope&) const = default;
};

struct WorkspaceHistoryPreviewState {
  ProjectWorkspaceRevision item;
  WorkspaceHistoryScope scope;
  std::string sourceWorkspace;
  std::string previewWorkspace;
  std::string headKey;
  std::string previousActiveLayer;

  bool operator==(const WorkspaceHistoryPreviewState&) const = default;
};

// The scope of a revisions reply: none unless it names the project, the scene
// and the workspace; a missing head key becomes the empty text.
std::optional<WorkspaceHistoryScope> historyScope(const WorkspaceRevisionsResponse& reply);

// Whether a restore reply reports a completed restore of the requested scope:
// accepted, the same project, scene and workspace, verified live, and at
// least one verified file.
bool restoreCompleted(const WorkspaceRestoreResponse& reply, std::string_view projectId, std::string_view scene,
                      std::string_view workspace);

// The preview of `revision` chosen from the listing `scope`. When a preview
// is already open, its source workspace and its previous active layer carry
// over; otherwise they are the scope's workspace and `activeLayer`.
WorkspaceHistoryPreviewState makeWorkspaceHistoryPreview(const ProjectWorkspaceRevision& revision,
                                                         const WorkspaceHistoryScope& scope,
                                                         const std::optional<WorkspaceHistoryPreviewState>& open,
                                                         std::string_view activeLayer);

void from_json(const Json& json, ProjectWorkspaceSummary& out);
void from_json(const Json& json, ProjectWorkspaceCatalogResponse& out);
void from_json(const Json& json, ProjectWorkspaceRevision& out);
void from_json(const Json& json, WorkspaceRevisionsResponse& out);
void from_json(const Json& json, WorkspaceRestoreResponse& out);
void to_json(OrderedJson& json, const ProjectWorkspaceSummary& in);
void to_json(OrderedJson& json, const ProjectWorkspaceCatalogResponse& in);
void to_json(OrderedJson& json, const ProjectWorkspaceRevision& in);
void to_json(OrderedJson& json, const WorkspaceRevisionsResponse& in);
void to_json(OrderedJson& json, const WorkspaceRestoreResponse& in);

}  // namespace tovel::editor

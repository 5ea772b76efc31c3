#pragma once

// The project description the server sends when the editor opens or
// refreshes a project, and the records in which the model holds such
// replies while a workspace switch waits for both refreshes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/profile_records.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

struct ProjectResponse {
  std::optional<std::string> id;
  std::string label;
  std::optional<std::string> path;
  std::optional<std::string> scene;
  std::optional<std::string> sceneRef;
  std::optional<std::string> mainScene;
  std::optional<std::string> workspace;
  std::optional<std::vector<ProjectWorkspaceSummary>> workspaces;
  std::optional<std::map<std::string, std::vector<SceneClientSummary>>> activeSceneClients;
  std::optional<std::vector<SceneClientSummary>> activeAgents;
  std::optional<std::vector<UserProfileSummary>> profiles;
  std::optional<std::vector<ProjectWorkspaceComment>> workspaceComments;
  std::optional<std::string> assetCatalogHeadKey;
  std::optional<bool> assetCatalogComplete;  // absent reads as true
  std::vector<ProjectAssetItem> assets;

  // An absent or empty workspace is "main".
  std::string currentWorkspace() const;
  bool catalogComplete() const { return assetCatalogComplete.value_or(true); }
  // assetCatalogHeadKey, else the headKey of the current workspace's entry
  // of `workspaces`, else "".
  std::string catalogHeadKey() const;
};

struct RetainedWorkspaceProjectRefresh {
  std::optional<ProjectResponse> project;
  std::uint64_t generation = 0;
  std::optional<std::string> failureMessage;
};

struct RetainedWorkspaceStageRefresh {
  StageInspection stage;
  std::optional<std::uint64_t> revision;
  std::uint64_t generation = 0;
  bool preserveDrafts = false;
  std::uint64_t elapsedNanoseconds = 0;
};

void from_json(const Json& json, ProjectResponse& out);
void to_json(OrderedJson& json, const ProjectResponse& in);

}  // namespace tovel::editor

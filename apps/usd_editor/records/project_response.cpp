/*
 * Reads and writes a project reply and works out its current workspace and catalog head key.
 * catalogHeadKey goes through currentWorkspace, so both use the same fallback name.
 */
#include "apps/usd_editor/records/project_response.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

std::string ProjectResponse::currentWorkspace() const {
  return workspace && !workspace->empty() ? *workspace : std::string("main");
}

std::string ProjectResponse::catalogHeadKey() const {
  // A key that is present but empty is returned as it is and does not fall through to the
  // workspace list.
  if (assetCatalogHeadKey) return *assetCatalogHeadKey;
  if (workspaces) {
    const std::string current = currentWorkspace();
    for (const ProjectWorkspaceSummary& summary : *workspaces) {
      // The first matching id decides, even without a headKey. With no workspace set and entries
      // "dev" and "main", the headKey of "main" is returned.
      if (summary.id == current) return summary.headKey.value_or("");
    }
  }
  // Also reached when no entry matches, so callers cannot tell that from a missing list or key.
  return "";
}

void from_json(const Json& json, ProjectResponse& out) {
  const ObjectReader in(json);
  in.optional("id", out.id);
  in.required("label", out.label);
  in.optional("path", out.path);
  in.optional("scene", out.scene);
  in.optional("sceneRef", out.sceneRef);
  in.optional("mainScene", out.mainScene);
  in.optional("workspace", out.workspace);
  in.optional("workspaces", out.workspaces);
  in.optional("activeSceneClients", out.activeSceneClients);
  in.optional("activeAgents", out.activeAgents);
  in.optional("profiles", out.profiles);
  in.optional("workspaceComments", out.workspaceComments);
  in.optional("assetCatalogHeadKey", out.assetCatalogHeadKey);
  in.optional("assetCatalogComplete", out.assetCatalogComplete);
  in.required("assets", out.assets);
}

// Writes the stored fields, not the fallbacks: an absent workspace is not put as "main".
void to_json(OrderedJson& json, const ProjectResponse& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("label", in.label);
  out.put("path", in.path);
  out.put("scene", in.scene);
  out.put("sceneRef", in.sceneRef);
  out.put("mainScene", in.mainScene);
  out.put("workspace", in.workspace);
  out.put("workspaces", in.workspaces);
  out.put("activeSceneClients", in.activeSceneClients);
  out.put("activeAgents", in.activeAgents);
  out.put("profiles", in.profiles);
  out.put("workspaceComments", in.workspaceComments);
  out.put("assetCatalogHeadKey", in.assetCatalogHeadKey);
  out.put("assetCatalogComplete", in.assetCatalogComplete);
  out.put("assets", in.assets);
}

}  // namespace tovel::editor

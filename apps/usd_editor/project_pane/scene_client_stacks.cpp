/*
 * Picks the clients of an asset, routes them and turns them into an avatar row that is cached
 * under the asset's path.
 */
#include "apps/usd_editor/project_pane/scene_client_stacks.hpp"

#include "apps/usd_editor/records/presence_routing.hpp"

namespace tovel::editor {

std::vector<SceneClientSummary> projectAssetSceneClients(const ProjectAssetItem& asset,
                                                         const SceneClientLookup& sceneClients) {
    if (asset.sceneClients) return *asset.sceneClients;
    if (asset.kind != "USD" || !sceneClients) return {};
    return sceneClients(asset.path);
}

const AvatarRow* SceneClientStacks::stackFor(const ProjectAssetItem& asset) {
    auto found = rows_.find(asset.path);
    if (found == rows_.end()) {
        found = rows_
                    .emplace(asset.path, sceneClientAvatarRow(routedSceneClients(projectAssetSceneClients(
                                                                  asset, sceneClients_)),
                                                              sceneClientHelp))
                    .first;
    }
    // An empty row is cached too, so a path with nobody is not looked up again before `clear`. The
    // pointer survives later insertions, as unordered_map does not move its elements, but not
    // `clear`.
    return found->second.empty() ? nullptr : &found->second;
}

}  // namespace tovel::editor

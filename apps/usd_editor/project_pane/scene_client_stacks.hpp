#pragma once

// Who works in the scene a project tile or row shows, as the avatar row the
// delegate paints at the tile's top-leading corner or after the row's name.
//
// The rule (`projectAssetSceneClients`): the record's own `sceneClients`
// when it has that list, even an empty one (then none: the server said so
// and the scene lookup would contradict it); otherwise, only for kind
// exactly "USD", the clients the window lists for the scene at the asset's
// path; otherwise none.
//
// The rows are built on first paint and kept until `clear`, which the pane
// calls when the listed clients or the document change, so a repaint only
// looks the row up.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/usd_editor/avatars/avatar_row.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

using SceneClientLookup = std::function<std::vector<SceneClientSummary>(const std::string& scenePath)>;

// An unset lookup lists nobody.
std::vector<SceneClientSummary> projectAssetSceneClients(const ProjectAssetItem& asset,
                                                         const SceneClientLookup& sceneClients);

class SceneClientStacks {
public:
    explicit SceneClientStacks(SceneClientLookup sceneClients) : sceneClients_(std::move(sceneClients)) {}

    // The drawable clients of the asset; null when there is none to draw.
    const AvatarRow* stackFor(const ProjectAssetItem& asset);
    void clear() { rows_.clear(); }

private:
    SceneClientLookup sceneClients_;
    std::unordered_map<std::string, AvatarRow> rows_;
};

}  // namespace tovel::editor

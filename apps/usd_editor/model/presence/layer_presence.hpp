#pragma once

// Who edits which layer, as the layer pane shows it: the other clients'
// presences, then the local user, then the agents the project reports, each
// under its active layer. Presences without a name or a readable colour are
// left out, the first of one identity wins, and a layer left with nobody is
// absent rather than empty.

#include <chrono>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

struct LocalLayerPresence {
    std::string clientId;
    std::string name;
    std::string color;  // already normalised
    std::string activeLayer;  // "" when none
};

PresencesByKey layerPresenceSnapshot(const PresencesByKey& remoteLayerPresences, const LocalLayerPresence& local,
                                     const std::vector<SceneClientSummary>& agents,
                                     std::chrono::system_clock::time_point now);

}  // namespace tovel::editor

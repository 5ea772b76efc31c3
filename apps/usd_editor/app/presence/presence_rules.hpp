#pragma once

// Which collaborators the avatar stacks may draw and the help text of each.
// The rules are the collaboration model's (its routing drops blank names and
// unreadable colours; agents get a three-line help); the stacks take them
// as functions so that they draw whatever records they are handed.

#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

struct PresenceRules {
    std::function<std::vector<SceneClientSummary>(const std::vector<SceneClientSummary>&)> routedSceneClients;
    std::function<std::vector<RemoteSelectionPresence>(const std::vector<RemoteSelectionPresence>&)>
        routedRemoteSelectionPresences;
    std::function<std::string(const SceneClientSummary&)> sceneClientHelp;
    std::function<std::string(const RemoteSelectionPresence&)> remotePresenceHelp;
};

// The rules every stack of the window uses.
const PresenceRules& defaultPresenceRules();

}  // namespace tovel::editor

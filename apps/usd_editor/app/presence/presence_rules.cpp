/*
 * Binds the record library's routing and help functions into one PresenceRules object, built on
 * the first call and shared by reference afterwards, so callers may keep the reference until
 * static objects are destroyed at exit.
 */
#include "apps/usd_editor/app/presence/presence_rules.hpp"

#include "apps/usd_editor/records/presence_routing.hpp"

namespace tovel::editor {

const PresenceRules& defaultPresenceRules() {
    static const PresenceRules rules{
        [](const std::vector<SceneClientSummary>& clients) { return routedSceneClients(clients); },
        [](const std::vector<RemoteSelectionPresence>& presences) { return routedRemoteSelectionPresences(presences); },
        [](const SceneClientSummary& client) { return sceneClientHelp(client); },
        [](const RemoteSelectionPresence& presence) { return remotePresenceHelp(presence); },
    };
    return rules;
}

}  // namespace tovel::editor

/*
 * Merges three sources of layer presences into one map keyed by layer. The lists are first
 * gathered in order of precedence and then filtered in a second pass, so the order of the appends
 * decides who survives when an identity repeats.
 */
#include "apps/usd_editor/model/presence/layer_presence.hpp"

#include <set>

#include "apps/usd_editor/records/hex_color.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

PresencesByKey layerPresenceSnapshot(const PresencesByKey& remoteLayerPresences, const LocalLayerPresence& local,
                                     const std::vector<SceneClientSummary>& agents,
                                     std::chrono::system_clock::time_point now) {
    PresencesByKey lists = remoteLayerPresences;
    if (!local.activeLayer.empty()) {
        lists[local.activeLayer].push_back(RemoteSelectionPresence{
            local.clientId, local.name, local.color, local.activeLayer, "human", "", "", "", "", now});
    }
    for (const SceneClientSummary& agent : agents) {
        if (!agent.activeLayer || agent.activeLayer->empty()) continue;
        lists[*agent.activeLayer].push_back(RemoteSelectionPresence{
            agent.id, agent.name, agent.color.value_or(""), *agent.activeLayer, "ai", agent.status.value_or(""),
            agent.model.value_or(""), agent.prompt.value_or(""), agent.validationStatus.value_or(""), now});
    }
    PresencesByKey result;
    for (auto& [layer, presences] : lists) {
        std::vector<RemoteSelectionPresence> kept;
        std::set<std::string> identities;
        for (RemoteSelectionPresence& presence : presences) {
            // This test precedes the identity check, so an entry dropped here does not use up its
            // identity, and a later usable entry with the same id is still kept.
            if (blank(presence.name) || !rgbColorFromHex(presence.color)) continue;
            // Without a client id, name and colour together stand in: two entries with the same
            // name but #ff0000 and #00ff00 both stay.
            const std::string identity =
                presence.clientId.empty() ? presence.name + "|" + presence.color : presence.clientId;
            if (!identities.insert(identity).second) continue;
            kept.push_back(std::move(presence));
        }
        if (!kept.empty()) result.emplace(layer, std::move(kept));
    }
    return result;
}

}  // namespace tovel::editor

/*
 * Holds remote presences in two maps plus one index over both. The whole-map setters compare,
 * replace and rebuild the index before signalling; editRemotePresences lets a callback change maps
 * and index in place.
 */
#include "apps/usd_editor/model/stores/presence_store.hpp"

namespace tovel::editor {

RemotePresenceIndex RemotePresenceIndex::of(const PresencesByKey& byPath, const PresencesByKey& byLayer) {
    RemotePresenceIndex index;
    const auto add = [&](const PresencesByKey& presences,
                         std::unordered_map<std::string, std::vector<std::string>>& keysByClient) {
        for (const auto& [key, list] : presences) {
            for (const RemoteSelectionPresence& presence : list) {
                // A client with two presences under one key gets that key twice.
                keysByClient[presence.clientId].push_back(key);
                if (!index.oldest || presence.updatedAt < *index.oldest) index.oldest = presence.updatedAt;
            }
        }
    };
    add(byPath, index.pathsByClient);
    add(byLayer, index.layersByClient);
    return index;
}

void PresenceStore::setRemoteSelectionPresencesByPath(PresencesByKey presences) {
    if (presences == byPath_) return;
    byPath_ = std::move(presences);
    index_ = RemotePresenceIndex::of(byPath_, byLayer_);
    emit remoteSelectionPresencesChanged();
}

void PresenceStore::setRemoteLayerPresencesByIdentifier(PresencesByKey presences) {
    if (presences == byLayer_) return;
    byLayer_ = std::move(presences);
    index_ = RemotePresenceIndex::of(byPath_, byLayer_);
    emit remoteLayerPresencesChanged();
}

// The callback must keep the index valid for what it adds, as nothing is rebuilt here; a change it
// does not report reaches no observer.
void PresenceStore::editRemotePresences(const Edit& edit) {
    const Changed changed = edit(byPath_, byLayer_, index_);
    if (changed.byPath) emit remoteSelectionPresencesChanged();
    if (changed.byLayer) emit remoteLayerPresencesChanged();
}

}  // namespace tovel::editor

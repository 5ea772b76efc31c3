#include "apps/usd_editor/model/stores/presence_store.hpp"

namespace tovel::editor {

void PresenceStore::setRemoteSelectionPresencesByPath(PresencesByKey presences) {
    if (presences == byPath_) return;
    byPath_ = std::move(presences);
    emit remoteSelectionPresencesChanged();
}

void PresenceStore::setRemoteLayerPresencesByIdentifier(PresencesByKey presences) {
    if (presences == byLayer_) return;
    byLayer_ = std::move(presences);
    emit remoteLayerPresencesChanged();
}

void PresenceStore::editRemotePresences(
    const std::function<Changed(PresencesByKey& byPath, PresencesByKey& byLayer)>& edit) {
    const Changed changed = edit(byPath_, byLayer_);
    if (changed.byPath) emit remoteSelectionPresencesChanged();
    if (changed.byLayer) emit remoteLayerPresencesChanged();
}

}  // namespace tovel::editor

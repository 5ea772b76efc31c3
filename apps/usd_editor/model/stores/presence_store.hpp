#pragma once

// Where the other people and agents in the scene are: their selection
// presences by prim path (for the hierarchy) and by the layer they edit (for
// the layer pane). The collaboration flow fills both from the tool watcher;
// views read them. Signals only on a change. GUI thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

using PresencesByKey = std::map<std::string, std::vector<RemoteSelectionPresence>>;

class PresenceStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const PresencesByKey& remoteSelectionPresencesByPath() const { return byPath_; }
    void setRemoteSelectionPresencesByPath(PresencesByKey presences);
    const PresencesByKey& remoteLayerPresencesByIdentifier() const { return byLayer_; }
    void setRemoteLayerPresencesByIdentifier(PresencesByKey presences);
    // Edits both maps in place (a selection line touches a few keys of
    // large maps: copying them per line would cost more than the line) and
    // signals the maps `edit` answers it changed.
    struct Changed {
        bool byPath = false;
        bool byLayer = false;
    };
    void editRemotePresences(const std::function<Changed(PresencesByKey& byPath, PresencesByKey& byLayer)>& edit);

signals:
    void remoteSelectionPresencesChanged();
    void remoteLayerPresencesChanged();

private:
    PresencesByKey byPath_;
    PresencesByKey byLayer_;
};

}  // namespace tovel::editor

#pragma once

// Where the other people and agents in the scene are: their selection
// presences by prim path (for the hierarchy) and by the layer they edit (for
// the layer pane). The collaboration flow fills both from the tool watcher;
// views read them. Signals only on a change. GUI thread only.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

using PresencesByKey = std::map<std::string, std::vector<RemoteSelectionPresence>>;

// Where each client's presences may stand, and a time no presence is older
// than. Both only ever err on the safe side (a key the client has left, a
// time older than the oldest presence), so removals need not touch them; a
// selection line then visits only its sender's keys while nothing can have
// expired, not every key of every client.
struct RemotePresenceIndex {
    std::unordered_map<std::string, std::vector<std::string>> pathsByClient;
    std::unordered_map<std::string, std::vector<std::string>> layersByClient;
    std::optional<std::chrono::system_clock::time_point> oldest;  // none: no presence

    static RemotePresenceIndex of(const PresencesByKey& byPath, const PresencesByKey& byLayer);
};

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
    using Edit = std::function<Changed(PresencesByKey& byPath, PresencesByKey& byLayer, RemotePresenceIndex& index)>;
    void editRemotePresences(const Edit& edit);

signals:
    void remoteSelectionPresencesChanged();
    void remoteLayerPresencesChanged();

private:
    PresencesByKey byPath_;
    PresencesByKey byLayer_;
    RemotePresenceIndex index_;
};

}  // namespace tovel::editor

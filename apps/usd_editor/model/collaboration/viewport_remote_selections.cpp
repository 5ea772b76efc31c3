#include "apps/usd_editor/model/collaboration/viewport_remote_selections.hpp"

#include "apps/usd_editor/records/presence_routing.hpp"

namespace tovel::editor {

std::vector<EditorViewportRemoteSelection> viewportRemoteSelections(const PresencesByKey& presencesByPath) {
    std::vector<EditorViewportRemoteSelection> selections;
    for (const auto& [path, presences] : presencesByPath) {
        if (path.empty()) continue;
        // The same rule as the hierarchy's dots, so a prim is outlined
        // exactly when its row shows someone.
        for (const RemoteSelectionPresence& presence : routedRemoteSelectionPresences(presences)) {
            selections.push_back({path, presence.color});
        }
    }
    return selections;
}

}  // namespace tovel::editor

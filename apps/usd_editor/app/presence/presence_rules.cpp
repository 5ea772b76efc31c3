#include "apps/usd_editor/app/presence/presence_rules.hpp"

namespace tovel::editor {

const PresenceRules& defaultPresenceRules() {
    // Until the model's routing and help texts are wired here, every record
    // is offered and named by its name; a stack still skips a colour it
    // cannot read, since it has nothing to paint.
    static const PresenceRules rules{
        [](const std::vector<SceneClientSummary>& clients) { return clients; },
        [](const std::vector<RemoteSelectionPresence>& presences) { return presences; },
        [](const SceneClientSummary& client) { return client.name; },
        [](const RemoteSelectionPresence& presence) { return presence.name; },
    };
    return rules;
}

}  // namespace tovel::editor

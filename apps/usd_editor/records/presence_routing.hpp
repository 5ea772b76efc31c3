#pragma once

// Which collaborators the avatar stacks and presence dots draw, and the help
// text of one avatar. A record is drawn only when its name is not blank and
// its colour parses (rgbColorFromHex); an agent's help names what it is
// doing, a person's only who it is.

#include <string>
#include <vector>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

// The drawable records, in the order given.
std::vector<SceneClientSummary> routedSceneClients(const std::vector<SceneClientSummary>& clients);
std::vector<RemoteSelectionPresence> routedRemoteSelectionPresences(
    const std::vector<RemoteSelectionPresence>& presences);

// A person: the name. An agent (kind "ai"): "<name> · <status>", then
// "Layer: <layer>" and "Validation: <status>" on their own lines; empty
// fields read "Working", "No active layer" and "pending".
std::string sceneClientHelp(const SceneClientSummary& client);
std::string remotePresenceHelp(const RemoteSelectionPresence& presence);

}  // namespace tovel::editor

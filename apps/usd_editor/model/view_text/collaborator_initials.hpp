#pragma once

// The one-letter badge of a collaborator: a star for an agent, else the first
// letter, mark or digit of the name in upper case (which may be more than one
// character: "ß" gives "SS"), else "?".

#include <string>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

[[nodiscard]] std::string sceneClientInitial(const SceneClientSummary& client);
[[nodiscard]] std::string remotePresenceInitial(const RemoteSelectionPresence& presence);

}  // namespace tovel::editor

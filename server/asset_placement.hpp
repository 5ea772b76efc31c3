#pragma once

// An uploaded model or WAV file put into the request's scene under a prim:
// registered as the asset "/World/TovelAssets/<name>" and added as a prim of
// that asset ("mesh" or "audioSource"), the same two scene edits an editor
// queues for a local drop. Both are offered to the scene session as one
// change, so runtimes and tool clients hear of them together and the
// session's revision rises by one.

#include "server/asset_operation_reply.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tovel::server {

class SceneSession;

enum class PlacedKind { mesh, audio_source };

// The path of the prim made for `stored` (a file of the scope's workspace)
// under `parent`, or none with the scene's refusal in `failure`. A name taken
// under the parent gets the next number (Rock, Rock2, ...). The registration
// may stand when the prim is refused; `scene_changed` says whether either
// edit was accepted.
[[nodiscard]] std::optional<std::string> place_uploaded_asset(ServerState& state, const AssetOperationScope& scope,
                                                               SceneSession& session,
                                                               const std::filesystem::path& stored, PlacedKind kind,
                                                               const std::string& parent, bool& scene_changed,
                                                               std::string& failure);

}  // namespace tovel::server

#pragma once

// Other clients' selection presences, kept by prim path and by the layer
// each client edits: who a selection line is accepted from, how it replaces
// that client's earlier presences, and how old presences go. Pure functions
// over the two maps, so the model, the tests and the benchmark share them.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

// A presence counts while it is younger than this.
inline constexpr std::chrono::seconds kRemotePresenceLife{10};
// Presences kept per prim path and per layer: the newest.
inline constexpr std::size_t kRemotePresencesPerKey = 5;

// Where this editor works: a line of its own client, of another workspace
// or of another scene is not a presence here.
struct RemoteSelectionScope {
    std::string_view clientId;
    std::string_view workspace;  // "" reads "main"
    std::string_view scenePath;
};

// Applies one "selection" line: every presence as old as the life and every
// earlier presence of the sender go, then the sender is added under each
// path it names (a selection of nothing leaves it only on its layer) and
// under its active layer. Answers false, leaving both maps as they were,
// when the line is not a presence here (no sender, ours, elsewhere, a blank
// name or a colour that does not parse).
// `index` describes both maps and is kept so; an empty one makes the line
// visit every key, as after a cleanup may have removed anything.
bool applyRemoteSelectionLine(PresencesByKey& byPath, PresencesByKey& byLayer, RemotePresenceIndex& index,
                              const ToolClientLine& line, const RemoteSelectionScope& scope,
                              std::chrono::system_clock::time_point now);

// Drops the presences as old as the life (and any of `clientId` when it is
// not empty) and the keys left empty; answers whether anything changed.
bool dropRemotePresences(PresencesByKey& presences, std::chrono::system_clock::time_point now,
                         std::string_view clientId = {});

}  // namespace tovel::editor

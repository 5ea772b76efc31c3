#pragma once

// The active preview table's key and the physics suspensions of previewed
// entities. An entity under a live preview is kept out of the simulation
// until its session ends and the committed transform has arrived.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovel::runtime {

struct RuntimeAppState;

// The text, U+001F, then the number in decimal.
[[nodiscard]] std::string preview_storage_key(std::string_view text, std::uint64_t number);

// Hands the union of all suspended entity sets to the world.
void sync_preview_physics_suspension_locked(RuntimeAppState& state);
// Drops a session's suspension and its ended mark; an empty id does nothing,
// and the world hears of it only when a suspension was dropped.
void clear_preview_physics_suspension_locked(RuntimeAppState& state, const std::string& session);
// Erases every preview entry of the session and the session's hold.
void erase_preview_session_locked(RuntimeAppState& state, const std::string& session);
// Drops the local drag's previews and suspensions and its target list.
void clear_active_drag_preview_state_locked(RuntimeAppState& state);
// Empties previews, holds, suspensions and ended previews and resumes physics.
void clear_all_preview_state_locked(RuntimeAppState& state);

}  // namespace tovel::runtime

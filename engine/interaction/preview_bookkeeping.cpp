/*
 * Keeps the tables of live previews in step with the set of entities the world leaves out of
 * physics. The session id links the tables: dropping a suspension rebuilds the world's set from
 * the sessions that remain. The functions ending in _locked take no lock themselves, so the caller
 * must already hold the state mutex.
 */
#include "engine/interaction/preview_bookkeeping.hpp"

#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

std::string preview_storage_key(std::string_view text, std::uint64_t number) {
    std::string key(text);
    // Without the separator, text "a" with 12 and text "a1" with 2 would both give the key "a12".
    key.push_back('\x1f');
    key += std::to_string(number);
    return key;
}

void sync_preview_physics_suspension_locked(RuntimeAppState& state) {
    // Rebuilt from nothing because sessions can overlap: an entity named by two sessions stays
    // suspended until both are gone.
    EntityIdSet suspended;
    for (const auto& [session, entities] : state.interaction.preview_physics_suspensions) {
        suspended.insert(entities.begin(), entities.end());
    }
    state.world.set_physics_suspended_entities(std::move(suspended));
}

void clear_preview_physics_suspension_locked(RuntimeAppState& state, const std::string& session) {
    if (session.empty()) return;
    const bool erased = state.interaction.preview_physics_suspensions.erase(session) > 0;
    state.interaction.ended_previews.erase(session);
    if (erased) sync_preview_physics_suspension_locked(state);
}

void erase_preview_session_locked(RuntimeAppState& state, const std::string& session) {
    std::erase_if(state.interaction.active_previews,
                  [&](const auto& entry) { return entry.second.session_id == session; });
    state.interaction.held_preview_sessions.erase(session);
}

void clear_active_drag_preview_state_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    // An empty id must not reach the erase below, where it would match preview entries that carry
    // no session.
    if (!interaction.gizmo_drag_session_id.empty()) {
        const std::string session = interaction.gizmo_drag_session_id;
        erase_preview_session_locked(state, session);
        clear_preview_physics_suspension_locked(state, session);
    }
    const std::vector<GizmoDragTarget> targets = interaction.gizmo_drag_targets;
    for (const GizmoDragTarget& target : targets) {
        if (target.preview_session_id.empty()) continue;
        erase_preview_session_locked(state, target.preview_session_id);
        clear_preview_physics_suspension_locked(state, target.preview_session_id);
    }
    interaction.gizmo_drag_targets.clear();
}

void clear_all_preview_state_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    interaction.active_previews.clear();
    interaction.held_preview_sessions.clear();
    interaction.preview_physics_suspensions.clear();
    interaction.ended_previews.clear();
    // The tables are already empty, so the empty set is passed directly instead of being rebuilt.
    state.world.set_physics_suspended_entities({});
}

}  // namespace tovel::runtime

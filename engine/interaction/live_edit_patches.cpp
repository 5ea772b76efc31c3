/*
 * Decodes a live edit patch, applies it to the world under the state lock and brings everything
 * tied to the old data into line. What entities show is captured before the patch, because
 * smoothing later eases from there to the new runtime transform. Once the patch is in, the
 * requests, property previews and smoothing entries it outdates are dropped and the transform
 * previews it confirms are released. The view refresh comes last so that it sees all of this. A
 * refused patch sets the status and refreshes the view, but touches none of that bookkeeping.
 */
#include "engine/interaction/live_edit_patches.hpp"

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_lifetimes.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/interaction/gizmo_submission.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/interaction/view_asset_changes.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/state/frame_demand.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"
#include "engine/world/live_edit_applier.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <span>

namespace tovel::runtime {

namespace {

// Failures go together with pending work, so nothing recorded for the old data stays under the
// asset's id.
void forget_asset_requests_locked(MeshResidency& meshes, SoundResidency& sounds, StableAssetId asset) {
    clear_mesh_decode_requests_locked(meshes, asset);
    sounds.pending.erase(asset);
    sounds.failures.erase(asset);
}

// A deleted sound stops wherever scripts still ask for it.
void drop_script_sounds_of_asset_locked(RuntimeAppState& state, StableAssetId asset) {
    std::erase_if(state.one_shot_sounds, [&](const OneShotSound& sound) { return sound.asset_id == asset; });
    std::erase_if(state.script_sound_channels, [&](const auto& entry) { return entry.second.asset_id == asset; });
}

const StableComponentTypeId kTransformTypeId = component_type_id_of<Transform>();

// What an entity showed before the patch, for the smoothing that follows it.
struct SmoothingStart {
    StableEntityId entity{};
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

bool in_any_suspension(const RuntimeAppState& state, StableEntityId entity) {
    return std::any_of(state.interaction.preview_physics_suspensions.begin(),
                       state.interaction.preview_physics_suspensions.end(),
                       [&](const auto& entry) { return entry.second.contains(entity); });
}

void capture_smoothing_start(const RuntimeAppState& state, StableEntityId entity, std::vector<SmoothingStart>& starts) {
    // An entity can be named by several parts of a patch; the first capture stands.
    if (std::any_of(starts.begin(), starts.end(), [&](const SmoothingStart& s) { return s.entity == entity; })) return;
    // Suspended or previewed entities are left out, because a preview decides where they are
    // shown.
    if (in_any_suspension(state, entity) || previewed_self_or_ancestor_locked(state, entity)) return;
    SmoothingStart start{entity};
    // Drawn items come before the runtime transform, since they hold what the viewport shows.
    // Lights and cameras keep the default scale of 1. An entity with none of these, such as one
    // the patch is about to create, gets no start and appears in place without an ease.
    if (const auto item = state.render_item_index.find(entity); item != state.render_item_index.end()) {
        const RenderItem& shown = state.render_items[item->second];
        start.position = shown.position;
        start.rotation = shown.rotation;
        start.scale = shown.scale;
    } else if (const auto light = state.light_item_index.find(entity); light != state.light_item_index.end()) {
        start.position = state.light_items[light->second].position;
        start.rotation = state.light_items[light->second].rotation;
    } else if (const auto camera = state.camera_item_index.find(entity); camera != state.camera_item_index.end()) {
        start.position = state.camera_items[camera->second].position;
        start.rotation = state.camera_items[camera->second].rotation;
    } else if (const auto runtime = runtime_transform_component_locked(state, entity)) {
        start.position = runtime->translation;
        start.rotation = runtime->rotation;
        start.scale = runtime->scale;
    } else {
        return;
    }
    starts.push_back(start);
}

bool close(const Vec3& a, const Vec3& b) {
    return std::fabs(a[0] - b[0]) <= 0.0001f && std::fabs(a[1] - b[1]) <= 0.0001f && std::fabs(a[2] - b[2]) <= 0.0001f;
}

bool close(const Quat& a, const Quat& b) {
    for (int i = 0; i < 4; ++i) {
        // The negated test makes a NaN component count as not close.
        if (!(std::fabs(a[i] - b[i]) <= 0.0001f)) return false;
    }
    return true;
}

bool should_capture_smoothing(const RuntimeAppState& state, const LiveEditPatch& patch) {
    // No ease for a patch that preserves simulation state, nor for one that carries a transform
    // the user is still dragging.
    if (patch.preserve_simulation_state || patch_replaces_active_drag_transform_locked(state, patch)) return false;
    // Two situations allow an ease: tool mode with the simulation stopped, and a playing
    // simulation without authoring previews. Playing with those previews on gives none, even in
    // tool mode.
    return (state.tool_mode && !state.simulation_playing) ||
           (state.simulation_playing && !state.apply_authoring_previews);
}

std::vector<SmoothingStart> capture_smoothing_starts(const RuntimeAppState& state, const LiveEditPatch& patch) {
    std::vector<SmoothingStart> starts;
    for (const ComponentReplacement& replacement : patch.replace_components) {
        if (replacement.component.type_id == kTransformTypeId) capture_smoothing_start(state, replacement.entity_id, starts);
    }
    for (const CookedEntity& entity : patch.replace_entities) {
        // A replaced entity counts only if its new record has a Transform; otherwise there is no
        // new place to ease to.
        const bool has_transform = std::any_of(entity.components.begin(), entity.components.end(),
                                               [](const ComponentRecord& c) { return c.type_id == kTransformTypeId; });
        if (has_transform) capture_smoothing_start(state, entity.entity_id, starts);
    }
    return starts;
}

// Previews the patch confirms are released with their suspensions.
void release_confirmed_previews_locked(RuntimeAppState& state, const LiveEditPatch& patch) {
    InteractionState& interaction = state.interaction;
    for (auto it = interaction.active_previews.begin(); it != interaction.active_previews.end();) {
        const ActivePreview& preview = it->second;
        // A preview of a drag still under way stays even if the patch matches its target, because
        // the drag can move on from there.
        if (active_drag_session_locked(state, preview.session_id) ||
            !live_edit_patch_confirms_transform(patch, preview.entity_id, preview.target)) {
            ++it;
            continue;
        }
        // Copied, since erasing the entry destroys the string that the preview refers to.
        const std::string session = preview.session_id;
        interaction.held_preview_sessions.erase(session);
        it = interaction.active_previews.erase(it);
        clear_preview_physics_suspension_locked(state, session);
    }
    // The second pass looks at suspensions whose session has ended. It runs after the first so
    // that previews just released are no longer found by the lookup below.
    bool released = false;
    for (auto it = interaction.preview_physics_suspensions.begin(); it != interaction.preview_physics_suspensions.end();) {
        const std::string& session = it->first;
        const auto& entities = it->second;
        // The empty case is excluded here because all_of is true for an empty set and would
        // release it.
        if (active_drag_session_locked(state, session) || !interaction.ended_previews.contains(session) || entities.empty()) {
            ++it;
            continue;
        }
        // Every entity of the session must be covered. One that still has a preview needs a
        // transform matching its target; for one without, a transform in the patch is enough. If a
        // session holds A and B and the patch carries just A, the suspension stays.
        const bool confirmed = std::all_of(entities.begin(), entities.end(), [&](StableEntityId entity) {
            const auto preview = interaction.active_previews.find(preview_storage_key(session, entity.value));
            if (preview != interaction.active_previews.end()) {
                return live_edit_patch_confirms_transform(patch, entity, preview->second.target);
            }
            return live_edit_patch_transform(patch, entity).has_value();
        });
        if (!confirmed) {
            ++it;
            continue;
        }
        // The session name refers to the key of the suspension entry, so it has to be used before
        // that entry is erased.
        interaction.ended_previews.erase(session);
        it = interaction.preview_physics_suspensions.erase(it);
        released = true;
    }
    // Synced once after the loop, and skipped if nothing was released there.
    if (released) sync_preview_physics_suspension_locked(state);
}

// The ease spans one frame interval of a running frame stream, so that a
// move lands between two frames the viewport was drawing anyway. A viewport
// that was waiting for a change draws the frame the patch wakes at once: an
// ease there could only show that frame at the old place, and the move a
// frame late.
void start_smoothing_locked(RuntimeAppState& state, const std::vector<SmoothingStart>& starts) {
    auto& smoothing = state.interaction.visual_transform_smoothing;
    // One time for all entities, so that those moved by the same patch ease in step.
    const SteadyTime now = state.interaction.now();
    const bool streaming = frames_streaming();
    for (const SmoothingStart& start : starts) {
        // Erases instead of merely skipping, so that an ease from an earlier patch does not run
        // on.
        if (!streaming || in_any_suspension(state, start.entity) ||
            previewed_self_or_ancestor_locked(state, start.entity)) {
            smoothing.erase(start.entity);
            continue;
        }
        // Read after the patch was applied, so this is the new place. Without a runtime transform
        // there is nothing to ease to.
        const auto target = runtime_transform_component_locked(state, start.entity);
        if (!target) continue;
        // A change within 0.0001 in every component is not worth an ease. The place counts as
        // reached and a leftover entry is removed.
        if (close(start.position, target->translation) && close(start.rotation, target->rotation) &&
            close(start.scale, target->scale)) {
            smoothing.erase(start.entity);
            continue;
        }
        smoothing[start.entity] = {start.position, start.rotation, start.scale,
                                   target->translation, target->rotation, target->scale, now};
    }
}

void log_line(const RuntimeAppState& state, const std::string& event) {
    if (!runtime_logs_enabled()) return;
    std::cout << "Varev renderer [" + state.client_id + "] " + event + "\n" << std::flush;
}

}  // namespace

std::optional<RuntimeTransform> runtime_transform_component_locked(const RuntimeAppState& state, StableEntityId entity) {
    return state.world.entity_registry.runtime_transform(entity);
}

// One shared entity is enough: a patch that moves ten entities counts as soon as it carries a
// transform for one of those being dragged.
bool patch_replaces_active_drag_transform_locked(const RuntimeAppState& state, const LiveEditPatch& patch) {
    const InteractionState& interaction = state.interaction;
    const auto carries = [&](StableEntityId entity) { return live_edit_patch_transform(patch, entity).has_value(); };
    if (interaction.gizmo_drag_active &&
        std::any_of(interaction.gizmo_drag_targets.begin(), interaction.gizmo_drag_targets.end(),
                    [&](const GizmoDragTarget& target) { return carries(target.entity_id); })) {
        return true;
    }
    // Held preview sessions count as well, even when no gizmo drag is active here.
    return std::any_of(interaction.active_previews.begin(), interaction.active_previews.end(), [&](const auto& entry) {
        return interaction.held_preview_sessions.contains(entry.second.session_id) && carries(entry.second.entity_id);
    });
}

// The caller holds the state mutex. Returns false if the world refuses the patch, as when its base
// is not the local revision: a patch from base 7 does not fit a world at revision 5.
bool apply_live_edit_patch_locked(RuntimeAppState& state, const LiveEditPatch& patch) {
    PerformanceTraceScope trace("live-update", "Apply live edit patch", patch.base_revision, patch.revision);
    const std::vector<SmoothingStart> starts =
        should_capture_smoothing(state, patch) ? capture_smoothing_starts(state, patch) : std::vector<SmoothingStart>{};

    // A whole refresh already due (an asset came in, a preview changed) is
    // not to be lost to one that follows the patch alone.
    const bool whole_refresh_due = state.view_state_dirty;
    // Asked before the patch is applied, while the state still describes the old world. The answer
    // is used at the end to choose the change set for the refresh.
    const bool follows_assets = view_follows_patch_assets_locked(state, patch);
    const auto started = std::chrono::steady_clock::now();
    const bool applied = state.world.apply_patch(patch, true);
    log_timing_if_slow("live-patch-apply", "duration",
                       std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                           .count());
    if (!applied) {
        state.status_text = "Out of sync";
        log_line(state, "ignored live edit revision " + std::to_string(patch.revision) + " because local revision " +
                            std::to_string(state.world.applier.revision) + " did not match base " +
                            std::to_string(patch.base_revision));
        refresh_view_state_locked(state);
        state.view_state_dirty = false;
        return false;
    }

    // Stays set until the refresh at the end is done, so that an exception on the way leaves a
    // whole refresh due.
    state.view_state_dirty = true;
    if (state.world.simulation_enabled) state.simulation_input_pending = true;
    // The maximum keeps this from going backwards: with 12 already applied, a patch of revision 10
    // leaves it at 12.
    state.applied_revision = std::max(state.applied_revision, patch.revision);
    set_gizmo_commit_known_revision(patch.revision);

    MeshResidency& meshes = mesh_residency();
    SoundResidency& sounds = sound_residency();
    PropertyPreviewOverrides& previews = state.interaction.property_previews;
    const auto forget_texture_requests = [&](StableAssetId asset) {
        erase_texture_requests_locked(texture_residency(), [asset](StableAssetId other) { return other == asset; });
    };
    // Material previews a new material drops: their readers are remade with
    // the patch's entities.
    EntityIdSet dropped_previews;
    const auto drop_material_previews = [&] {
        // The keys are noted before the previews are cleared, since afterwards there is nothing
        // left to list them from.
        for (const auto& [key, preview] : previews.materials) state.pending_material_preview_keys.insert(key);
        clear_material_property_previews_locked(state);
        // These entities may not be named by the patch at all, so they are remembered and added to
        // the change set below.
        for (const auto& [entity, material] : previews.material_binding) dropped_previews.insert(entity);
        previews.material_binding.clear();
    };
    const auto forget_font = [&](StableAssetId asset) {
        forget_font_fetches_locked([asset](StableAssetId other) { return other == asset; });
        rebuild_font_text_locked();
    };
    // A deletion gives just an id and not a kind, so mesh, sound, texture and font records are all
    // dropped for it.
    for (const StableAssetId asset : patch.delete_assets) {
        forget_asset_requests_locked(meshes, sounds, asset);
        forget_texture_requests(asset);
        forget_font(asset);
        // Any material may have used the asset: every material preview goes.
        drop_material_previews();
        drop_script_sounds_of_asset_locked(state, asset);
    }
    // A replacement does name its kind, so texture, font and material work is limited to the
    // matching blobs. Mesh and sound records are cleared for each blob regardless.
    for (const CookedAssetBlob& blob : patch.replace_assets) {
        forget_asset_requests_locked(meshes, sounds, blob.asset_id);
        if (blob.kind == AssetKind::sound) state.sound_request_pending = true;
        if (blob.kind == AssetKind::texture) forget_texture_requests(blob.asset_id);
        if (blob.kind == AssetKind::font) forget_font(blob.asset_id);
        if (blob.kind == AssetKind::material) drop_material_previews();
    }
    auto& smoothing = state.interaction.visual_transform_smoothing;
    for (const StableEntityId entity : patch.delete_entities) {
        smoothing.erase(entity);
        erase_entity_property_previews_locked(state, entity);
    }
    // Replacing an entity renews it as a whole, so all its property previews go, whichever
    // component they belong to.
    for (const CookedEntity& entity : patch.replace_entities) {
        smoothing.erase(entity.entity_id);
        erase_entity_property_previews_locked(state, entity.entity_id);
    }
    // Drops just the overrides that belong to the given component type. A patch that replaces a
    // Light clears the colour, intensity and range previews of that entity, but leaves a render
    // shape preview on it alone.
    const auto erase_component_previews = [&](StableEntityId entity, StableComponentTypeId type) {
        if (type == component_type_id_of<RenderShape>()) {
            previews.render_shape_color.erase(entity);
            previews.render_shape_dimensions.erase(entity);
        } else if (type == component_type_id_of<MeshAsset>()) {
            previews.mesh_proxy_dimensions.erase(entity);
        } else if (type == component_type_id_of<RigidBody>()) {
            previews.collider_dimensions.erase(entity);
        } else if (type == component_type_id_of<Light>()) {
            previews.light_color.erase(entity);
            previews.light_intensity.erase(entity);
            previews.light_range.erase(entity);
        } else if (type == component_type_id_of<MaterialBinding>()) {
            previews.material_binding.erase(entity);
        }
    };
    for (const ComponentReplacement& replacement : patch.replace_components) {
        if (replacement.component.type_id == kTransformTypeId) smoothing.erase(replacement.entity_id);
        erase_component_previews(replacement.entity_id, replacement.component.type_id);
    }
    for (const ComponentDeletion& deletion : patch.delete_components) {
        erase_component_previews(deletion.entity_id, deletion.type_id);
    }
    // World settings arrive as one block, so all these overrides give way together, even if one
    // setting alone was edited.
    if (patch.world_settings) {
        previews.background_color.reset();
        previews.ambient_color.reset();
        previews.ambient_occlusion_enabled.reset();
        previews.ambient_occlusion_strength.reset();
        previews.shadows_enabled.reset();
    }
    release_confirmed_previews_locked(state, patch);
    // Has to follow the erasures above, which would otherwise remove the new ease right away.
    if (!starts.empty()) start_smoothing_locked(state, starts);

    state.status_text = "Connected";
    // A whole refresh covers everything the patch touched, so no change set is needed in that
    // case.
    if (whole_refresh_due) {
        refresh_view_state_locked(state);
    } else {
        // A copy, because the dropped previews are added to it and the world's own record should
        // not change.
        PatchChangeSet changes = state.world.last_patch_changes.whole_world && follows_assets
                                     ? with_patch_asset_readers_locked(state, patch, state.world.last_patch_changes)
                                     : state.world.last_patch_changes;
        // Without these, entities that lost a material binding preview would keep showing it if
        // the patch did not name them.
        changes.entities.insert(dropped_previews.begin(), dropped_previews.end());
        // A preview the patch releases is one it confirms, so the released
        // entity is among the patch's own; the refresh adds those still shown.
        refresh_view_state_for_changes_locked(state, changes);
    }
    state.view_state_dirty = false;
    if (runtime_logs_enabled()) log_line(state, "applied live edit revision " + std::to_string(patch.revision));
    return true;
}

// Returns false for null or empty input and leaves the status text as it was. Exceptions from
// decoding or applying end here as a status text and false, so they do not reach the caller.
bool varev_renderer_apply_patch_bytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return false;
    RuntimeAppState& state = renderer_state();
    try {
        // Decoded before the lock is taken, so a large patch does not hold up other users of the
        // state while it is being read.
        const LiveEditPatch patch =
            decode_patch(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
        TimedStateLock lock("live-patch-apply");
        return apply_live_edit_patch_locked(state, patch);
    } catch (const std::exception& error) {
        // The lock taken in the try block is released during unwinding, before this handler runs,
        // so it can be taken again here.
        TimedStateLock lock("live-patch-apply");
        state.status_text = std::string("Patch decode failed: ") + error.what();
    } catch (...) {
        TimedStateLock lock("live-patch-apply");
        state.status_text = "Patch decode failed";
    }
    return false;
}

}  // namespace tovel::runtime

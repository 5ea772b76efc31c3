/*
 * Takes preview patches, keeps them as timed entries in the state's active preview table, and lays
 * those entries over the poses the renderer draws. A patch arrives as bytes or already decoded and
 * passes the session, cap, revision and sequence tests before it is stored, one entry per session
 * and entity. The refresh then copies the world's poses into the render, light and camera records
 * and adds the previews on top, so the world itself is never written. The two halves meet in the
 * preview table and in the view revision, which the refresh advances and the patch tests compare
 * against. Functions ending in _locked rely on the caller holding the state mutex.
 */
#include "engine/interaction/authoring_previews.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

namespace tovel::runtime {

namespace {

using std::chrono::nanoseconds;

// Only components of this type become preview entries; replacements of other types are passed
// over.
const StableComponentTypeId kTransformTypeId = component_type_id_of<Transform>();

// Remote easing: 8 ms after a gap shorter than 10.67 ms, else 3/4 of the gap
// up to 20 ms, so a steady stream of updates is followed a little behind.
constexpr nanoseconds kShortestEase{8'000'000};
// The pieces meet without a jump: 3/4 of 10.67 ms is 8 ms, and the cap takes over from a gap of
// about 26.67 ms.
constexpr nanoseconds kLongestEase{20'000'000};
constexpr nanoseconds kShortGap{10'666'667};

// A 5 ms gap gives 8 ms, a 16 ms gap gives 12 ms, and a 40 ms gap would give 30 ms but is cut to
// 20 ms.
nanoseconds remote_ease_duration(nanoseconds since_previous) {
    if (since_previous < kShortGap) return kShortestEase;
    return std::min(since_previous * 3 / 4, kLongestEase);
}

bool within(const Transform& a, const Transform& b) {
    for (int i = 0; i < 3; ++i) {
        // Written as "not within" instead of "greater than" so that a NaN in either transform
        // counts as a difference.
        if (!(std::fabs(a.translation[i] - b.translation[i]) <= 0.0001f) ||
            !(std::fabs(a.rotation[i] - b.rotation[i]) <= 0.0001f) || !(std::fabs(a.scale[i] - b.scale[i]) <= 0.0001f)) {
            return false;
        }
    }
    return true;
}

// The delta of the nearest previewed ancestor (or the entity itself) on a pose.
bool lay_ancestor_preview(const RuntimeAppState& state, StableEntityId entity, Vec3& position, Quat& rotation,
                          Vec3& scale) {
    const auto previewed = previewed_self_or_ancestor_locked(state, entity);
    if (!previewed) return false;
    // Both poses come from the authored transforms and differ only by the previews, so what goes
    // onto the caller's pose is the preview's own change, not an absolute pose. If either cannot
    // be composed, the caller's pose is left untouched.
    const auto with = authored_world_transform_locked(state, entity, true);
    const auto without = authored_world_transform_locked(state, entity, false);
    if (!with || !without) return false;
    apply_authoring_preview_delta(position, rotation, scale, *without, *with);
    return true;
}

// Walks the whole table, so the apply path calls it once per patch and then keeps its own running
// count.
std::size_t remote_preview_count(const InteractionState& interaction) {
    return static_cast<std::size_t>(std::count_if(interaction.active_previews.begin(), interaction.active_previews.end(),
                                                  [](const auto& entry) { return entry.second.remote; }));
}

}  // namespace

std::vector<StableEntityId> preview_transform_entities(const AuthoringPreviewPatch& patch) {
    std::vector<StableEntityId> entities;
    for (const ComponentReplacement& replacement : patch.replace_components) {
        if (replacement.component.type_id == kTransformTypeId) entities.push_back(replacement.entity_id);
    }
    return entities;
}

bool end_preview_matches_committed_transform_locked(const RuntimeAppState& state, const AuthoringPreviewPatch& patch,
                                                    StableEntityId entity) {
    // A patch based on a revision the view has not reached cannot be judged against what is shown,
    // so it counts as not matching.
    if (patch.phase != AuthoringPreviewPhase::end || patch.base_revision > state.view_revision) return false;
    // With several Transform replacements for one entity the first decides, which is also the one
    // the apply loop stores.
    const auto replacement =
        std::find_if(patch.replace_components.begin(), patch.replace_components.end(), [&](const auto& r) {
            return r.entity_id == entity && r.component.type_id == kTransformTypeId;
        });
    if (replacement == patch.replace_components.end()) return false;
    const auto base = local_base_transform_locked(state, entity, false);
    if (!base) return false;
    return within(decode_transform_payload(replacement->component.payload), *base);
}

bool apply_authoring_preview_locked(RuntimeAppState& state, const AuthoringPreviewPatch& patch,
                                    PreviewApplySource source) {
    InteractionState& interaction = state.interaction;
    // The session id is part of every storage key and names the session for cancel, so a patch
    // without one is refused.
    if (patch.session_id.empty() || !state.apply_authoring_previews) return false;
    const bool own_drag = active_drag_session_locked(state, patch.session_id);
    const bool held = interaction.held_preview_sessions.contains(patch.session_id);
    // The runtime already shows its own preview; the same session id from
    // another client is another preview.
    if (source == PreviewApplySource::remote && (own_drag || held) && patch.source_client_id == state.client_id) {
        return false;
    }

    // Another client's entries are capped: once the table is full, a patch
    // that would only add keys is ignored whole, its physics suspension too.
    const bool remote_entry = source == PreviewApplySource::remote && !own_drag && !held;
    std::size_t remote_entries = 0;
    // A cancel skips the cap, since it only removes entries and must work on a full table.
    if (remote_entry && patch.phase != AuthoringPreviewPhase::cancel) {
        remote_entries = remote_preview_count(interaction);
        if (remote_entries >= kMaxRemotePreviewEntries &&
            std::none_of(patch.replace_components.begin(), patch.replace_components.end(), [&](const auto& r) {
                return interaction.active_previews.contains(preview_storage_key(patch.session_id, r.entity_id.value));
            })) {
            return false;
        }
    }

    const std::vector<StableEntityId> entities = preview_transform_entities(patch);
    // Handled before the revision and sequence tests, so a cancel takes effect whatever revision
    // it was based on. It reports a change even if the session had no entries.
    if (patch.phase == AuthoringPreviewPhase::cancel) {
        clear_preview_physics_suspension_locked(state, patch.session_id);
        erase_preview_session_locked(state, patch.session_id);
        return true;
    }
    if (patch.base_revision <= state.view_revision) {
        std::unordered_set<StableEntityId> suspended;
        // For phases other than end no entity matches, so all the previewed ones are suspended. If
        // an end moves A and B and only A is committed, B alone stays suspended.
        for (const StableEntityId entity : entities) {
            if (!end_preview_matches_committed_transform_locked(state, patch, entity)) suspended.insert(entity);
        }
        if (suspended.empty()) {
            clear_preview_physics_suspension_locked(state, patch.session_id);
        } else {
            interaction.preview_physics_suspensions[patch.session_id] = std::move(suspended);
            if (patch.phase == AuthoringPreviewPhase::end) interaction.ended_previews.insert(patch.session_id);
            sync_preview_physics_suspension_locked(state);
        }
    }

    // The empty test matters because all_of is true for an empty list: without it, a patch
    // carrying no Transform would erase its session.
    if (!entities.empty() && std::all_of(entities.begin(), entities.end(), [&](StableEntityId entity) {
            return end_preview_matches_committed_transform_locked(state, patch, entity);
        })) {
        erase_preview_session_locked(state, patch.session_id);
        return true;
    }
    if (patch.base_revision > state.view_revision || patch.replace_components.empty()) return false;

    // Read once, so that all entries of a patch ease from the same instant.
    const SteadyTime now = interaction.now();
    bool stored = false;
    // Indexed because entity_paths runs parallel to the replacements; it may be shorter, and the
    // registry's path then fills in.
    for (std::size_t i = 0; i < patch.replace_components.size(); ++i) {
        const ComponentReplacement& replacement = patch.replace_components[i];
        const std::string key = preview_storage_key(patch.session_id, replacement.entity_id.value);
        const auto older = interaction.active_previews.find(key);
        // With sequence 7 stored, 6 and 7 are dropped and 8 is taken. A second Transform for the
        // same entity within one patch is dropped the same way.
        if (older != interaction.active_previews.end() && older->second.sequence >= patch.sequence) continue;
        if (replacement.component.type_id != kTransformTypeId) continue;
        // Known keys keep updating when the table is full. With 4095 remote entries, a patch
        // adding three new keys stores the first and skips the other two.
        if (remote_entry && older == interaction.active_previews.end()) {
            if (remote_entries >= kMaxRemotePreviewEntries) continue;
            ++remote_entries;
        }

        ActivePreview entry;
        entry.session_id = patch.session_id;
        entry.source_client_id = patch.source_client_id;
        entry.base_revision = patch.base_revision;
        entry.sequence = patch.sequence;
        entry.phase = static_cast<std::int32_t>(patch.phase);
        entry.entity_id = replacement.entity_id;
        entry.target = decode_transform_payload(replacement.component.payload);
        if (i < patch.entity_paths.size() && !patch.entity_paths[i].empty()) {
            entry.entity_path = patch.entity_paths[i];
        } else {
            entry.entity_path = state.world.entity_registry.entity_path(replacement.entity_id).value_or(std::string{});
        }
        // Start equals target by default, so a local or held preview shows its new pose at once;
        // only remote entries get a different start below.
        entry.start = entry.target;
        entry.start_time = now;
        if (source == PreviewApplySource::remote && !own_drag && !held) {
            entry.remote = true;
            if (older == interaction.active_previews.end()) {
                entry.start = local_base_transform_locked(state, replacement.entity_id, false).value_or(entry.target);
                entry.duration_ns = kShortestEase.count();
            } else {
                // Starts from the pose shown at this moment, perhaps halfway through the last
                // ease, so a new target causes no jump. The gap is counted from the older entry's
                // arrival: 12 ms gives a 9 ms ease.
                entry.start = displayed_preview_transform(older->second, now);
                entry.duration_ns =
                    remote_ease_duration(std::chrono::duration_cast<nanoseconds>(now - older->second.start_time)).count();
            }
        }
        // Must come after the reads of the older entry, which this overwrites when the key exists.
        interaction.active_previews[key] = std::move(entry);
        stored = true;
    }
    return stored;
}

// The order matters: the world's poses are copied first because the preview deltas are added in
// place and would otherwise pile up from one refresh to the next. Smoothing runs last, on the
// combined poses.
void refresh_runtime_transforms_locked(RuntimeAppState& state) {
    const RuntimeWorld& world = state.world;
    const RuntimeRegistry& registry = world.entity_registry;
    const float simulation_time = world.simulation_enabled ? world.elapsed_seconds : -1.0f;
    for (RenderItem& item : state.render_items) {
        const auto pose = registry.runtime_transform(item.entity_id);
        // An entity without a runtime pose keeps the values its record already has.
        if (!pose) continue;
        item.position = pose->translation;
        item.rotation = pose->rotation;
        item.scale = pose->scale;
        if (item.skinned) {
            item.simulation_time = simulation_time;
            item.has_animation = world.simulation_enabled && registry.try_get<AnimationPlayback>(item.entity_id) != nullptr;
        }
        if (const RuntimeUvAnimation* uv = inherited_uv_animation_locked(state, item.entity_id)) {
            item.uv_offset = uv->offset;
            item.uv_scale = uv->scale;
            item.uv_rotation = uv->rotationRadians;
        } else {
            // Reset to the identity, so that an item whose UV animation is gone does not keep its
            // last offset.
            item.uv_offset = {0.0f, 0.0f};
            item.uv_scale = {1.0f, 1.0f};
            item.uv_rotation = 0.0f;
        }
        if (const auto base = local_base_transform_locked(state, item.entity_id, false)) {
            item.local_translation = base->translation;
        }
    }
    // Every record of an entity follows it, also a light or camera on a drawable entity.
    for (LightItem& light : state.light_items) {
        const auto pose = registry.runtime_transform(light.entity_id);
        if (!pose) continue;
        // As the view's refresh sets it, so that a pose set here and one made
        // there are the same item.
        light.position = pose->translation;
        light.rotation = pose->rotation;
        light.direction = light_direction(light.kind, light.rotation);
    }
    for (CameraItem& camera : state.camera_items) {
        const auto pose = registry.runtime_transform(camera.entity_id);
        if (!pose) continue;
        camera.position = pose->translation;
        camera.rotation = pose->rotation;
    }

    if (!state.interaction.active_previews.empty()) {
        for (RenderItem& item : state.render_items) {
            lay_ancestor_preview(state, item.entity_id, item.position, item.rotation, item.scale);
            if (const auto previewed = preview_local_transform_locked(state, item.entity_id)) {
                item.local_translation = previewed->translation;
            }
        }
        for (LightItem& light : state.light_items) {
            // Lights and cameras carry no scale; this one only satisfies the call and is
            // discarded.
            Vec3 scale{1.0f, 1.0f, 1.0f};
            if (lay_ancestor_preview(state, light.entity_id, light.position, light.rotation, scale)) {
                light.direction = light_direction(light.kind, light.rotation);
            }
        }
        for (CameraItem& camera : state.camera_items) {
            Vec3 scale{1.0f, 1.0f, 1.0f};
            lay_ancestor_preview(state, camera.entity_id, camera.position, camera.rotation, scale);
        }
    }
    apply_visual_transform_smoothing_locked(state);
    // Takes the later of the two, for example 14 from 12 and 14. Patches based on revisions up to
    // this value are accepted from here on.
    state.view_revision = std::max(world.applier.revision, state.applied_revision);
}

bool varev_renderer_apply_authoring_preview_bytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return false;
    RuntimeAppState& state = renderer_state();
    try {
        // Decoded before the lock is taken, so other threads do not wait on it. If anything in the
        // block throws, unwinding releases the lock before a handler takes it again.
        const AuthoringPreviewPatch patch =
            decode_authoring_preview(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
        TimedStateLock lock("authoring-preview-apply");
        if (!state.apply_authoring_previews) return false;
        const bool changed = apply_authoring_preview_locked(state, patch, PreviewApplySource::remote);
        // A cancel re-lays the view records at once, so poses the preview had moved go back; after
        // other phases the records wait for a later refresh.
        if (changed && patch.phase == AuthoringPreviewPhase::cancel) refresh_runtime_transforms_locked(state);
        return changed;
    } catch (const std::exception& error) {
        TimedStateLock lock("authoring-preview-apply");
        state.status_text = std::string("Preview decode failed: ") + error.what();
    } catch (...) {
        TimedStateLock lock("authoring-preview-apply");
        state.status_text = "Preview decode failed";
    }
    return false;
}

}  // namespace tovel::runtime

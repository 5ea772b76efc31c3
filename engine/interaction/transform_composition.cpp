/*
 * Works out which transform an entity shows and writes eased poses into the view records. A world
 * transform is built by recursing through the parents, and at each level the local value is the
 * winning preview if one is wanted and shown, otherwise the base transform. The winner depends on
 * drag and held sessions, revision and sequence, and its value on the interaction clock. Most
 * functions only read the shared state. The smoothing pass is the one that changes it: it drops
 * entries and overwrites render, light and camera records, giving way to previews found by the
 * same ancestor walk.
 */
#include "engine/interaction/transform_composition.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

Transform transform_from(const TransformValues& values) {
    Transform out;
    out.translation = values.translation;
    out.rotation = values.rotation;
    out.scale = values.scale;
    return out;
}

// Transforms keep rotation as Euler angles in radians. Combining or interpolating rotations is
// done on quaternions, so callers convert here first.
Quat rotation_of(const Transform& transform) {
    return quat_from_euler_xyz(transform.rotation[0], transform.rotation[1], transform.rotation[2]);
}

// A preview made against a newer scene revision than the view has reached stays hidden. With the
// view at 4, a preview based on 5 appears once the view gets to 5.
bool preview_shown(const RuntimeAppState& state, const ActivePreview& preview) {
    return preview.base_revision <= state.view_revision;
}

// Held means the session belongs to the running gizmo drag or is listed in held_preview_sessions.
// An empty session id is never held, even if the set contained one.
bool preview_held(const RuntimeAppState& state, const ActivePreview& preview) {
    if (active_drag_session_locked(state, preview.session_id)) return true;
    return !preview.session_id.empty() && state.interaction.held_preview_sessions.contains(preview.session_id);
}

Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

}  // namespace

std::optional<Transform> local_base_transform_locked(const RuntimeAppState& state, StableEntityId entity,
                                                     bool with_preview) {
    if (with_preview) {
        // A preview replaces the whole local transform and is not merged with the base. It also
        // applies to an entity that has no BaseTransform at all.
        if (auto previewed = preview_local_transform_locked(state, entity)) return previewed;
    }
    if (const BaseTransform* base = state.world.entity_registry.try_get<BaseTransform>(entity)) {
        return static_cast<const Transform&>(*base);
    }
    return std::nullopt;
}

std::optional<Transform> authored_world_transform_locked(const RuntimeAppState& state, StableEntityId entity,
                                                         bool with_preview, int depth) {
    // Depth 0 is the entity itself, so depths 0 to 32 are accepted. The limit also ends the
    // recursion should the parent links form a loop.
    if (depth > kPreviewAncestorWalk - 1) return std::nullopt;
    const std::optional<Transform> local = local_base_transform_locked(state, entity, with_preview);
    if (!local) return std::nullopt;
    if (const auto parent = state.world.entity_registry.parent(entity)) {
        // When the parent yields nothing, the local transform is returned as if this entity were a
        // root. An ancestor with no local transform thus ends the chain, and whatever lies above
        // it adds nothing.
        if (const auto parent_world = authored_world_transform_locked(state, *parent, with_preview, depth + 1)) {
            return transform_from(compose_transform_values(*parent_world, *local));
        }
    }
    return local;
}

// Picks one winner among the entity's shown previews: held beats not held, then the higher base
// revision, then the higher sequence. A held preview of revision 3 wins over an unheld one of
// revision 7. The result is sampled at the current time, so an easing preview can give different
// values on successive calls.
std::optional<Transform> preview_local_transform_locked(const RuntimeAppState& state, StableEntityId entity) {
    const ActivePreview* chosen = nullptr;
    bool chosen_held = false;
    for (const auto& [key, preview] : state.interaction.active_previews) {
        if (preview.entity_id != entity || !preview_shown(state, preview)) continue;
        const bool held = preview_held(state, preview);
        if (chosen != nullptr) {
            if (chosen_held != held) {
                if (!held) continue;
            } else if (preview.base_revision != chosen->base_revision) {
                if (preview.base_revision < chosen->base_revision) continue;
            } else if (preview.sequence <= chosen->sequence) {
                // On a full tie the preview met first stays chosen.
                continue;
            }
        }
        chosen = &preview;
        chosen_held = held;
    }
    if (chosen == nullptr) return std::nullopt;
    return displayed_preview_transform(*chosen, state.interaction.now());
}

// A drag can move several targets, each with its own preview session, so a match on the main
// session or on any target's session counts. Without an active drag, leftover ids are ignored.
bool active_drag_session_locked(const RuntimeAppState& state, const std::string& session) {
    const InteractionState& interaction = state.interaction;
    if (!interaction.gizmo_drag_active || session.empty()) return false;
    if (session == interaction.gizmo_drag_session_id) return true;
    return std::any_of(interaction.gizmo_drag_targets.begin(), interaction.gizmo_drag_targets.end(),
                       [&](const GizmoDragTarget& target) { return target.preview_session_id == session; });
}

bool entity_has_shown_preview_locked(const RuntimeAppState& state, StableEntityId entity) {
    return std::any_of(state.interaction.active_previews.begin(), state.interaction.active_previews.end(),
                       [&](const auto& entry) {
                           return entry.second.entity_id == entity && preview_shown(state, entry.second);
                       });
}

std::optional<StableEntityId> previewed_self_or_ancestor_locked(const RuntimeAppState& state, StableEntityId entity) {
    if (state.interaction.active_previews.empty()) return std::nullopt;
    std::optional<StableEntityId> current = entity;
    // Goes upward from the entity, so the nearest match wins. The 33 steps cover the entity and 32
    // ancestors, the same reach as the world transform composition.
    for (int step = 0; step < kPreviewAncestorWalk && current; ++step) {
        if (entity_has_shown_preview_locked(state, *current)) return current;
        current = state.world.entity_registry.parent(*current);
    }
    return std::nullopt;
}

Transform displayed_preview_transform(const ActivePreview& preview, SteadyTime now) {
    const double seconds = static_cast<double>(preview.duration_ns) / 1e9;
    // Local previews, those without a start time and those without a positive duration jump
    // straight to the target. This also keeps the division below from seeing zero.
    if (!preview.remote || preview.start_time == SteadyTime{} || !(seconds > 0.0)) return preview.target;
    const double elapsed = std::chrono::duration<double>(now - preview.start_time).count();
    // With a duration of 100 ms, 25 ms after the start t is 0.25, so an x going from 0 to 4 shows
    // 1. Clamping holds the start pose before the start time and the target after the end.
    const auto t = static_cast<float>(std::clamp(elapsed / seconds, 0.0, 1.0));
    Transform shown = preview.target;
    shown.translation = lerp(preview.start.translation, preview.target.translation, t);
    shown.scale = lerp(preview.start.scale, preview.target.scale, t);
    shown.rotation = euler_xyz_from_quat(quat_slerp(rotation_of(preview.start), rotation_of(preview.target), t));
    return shown;
}

void apply_authoring_preview_delta(Vec3& position, Quat& rotation, Vec3& scale, const Transform& base,
                                   const Transform& previewed) {
    for (int i = 0; i < 3; ++i) position[i] += previewed.translation[i] - base.translation[i];
    // The conjugate undoes the base rotation, leaving the turn from base to preview. It is
    // multiplied on the left, so it turns the shown rotation about the outer axes, not the pose's
    // own.
    const Quat delta = quat_multiply(rotation_of(previewed), quat_conjugate(rotation_of(base)));
    rotation = normalize_quat(quat_multiply(delta, normalize_quat(rotation)));
    for (int i = 0; i < 3; ++i) {
        // A base scale of almost zero cannot serve as a ratio, so the divisor becomes 1 and the
        // shown scale is multiplied by the previewed scale itself.
        const float divisor = std::fabs(base.scale[i]) <= 1e-6f ? 1.0f : base.scale[i];
        scale[i] *= previewed.scale[i] / divisor;
    }
}

const RuntimeUvAnimation* inherited_uv_animation_locked(const RuntimeAppState& state, StableEntityId entity) {
    const RuntimeRegistry& registry = state.world.entity_registry;
    std::optional<StableEntityId> current = entity;
    // This walk has its own limit, the entity and 64 ancestors, separate from
    // kPreviewAncestorWalk. The nearest animation wins, and the result is the registry's pointer,
    // not a copy.
    for (int step = 0; step <= 64 && current; ++step) {
        if (const auto* animation = registry.try_get<RuntimeUvAnimation>(*current)) return animation;
        current = registry.parent(*current);
    }
    return nullptr;
}

std::chrono::nanoseconds visual_smoothing_duration(float frame_seconds) {
    // NaN would pass through the clamp and make the integer conversion undefined, so non-finite
    // input takes the 8 ms minimum. A delta of 0 also gives 8 ms and one of 0.1 s gives 20 ms. The
    // result is never zero, which the division in the smoothing pass relies on.
    const float seconds = std::isfinite(frame_seconds) ? std::clamp(frame_seconds, 0.008f, 0.02f) : 0.008f;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
}

bool visual_smoothing_allowed_locked(const RuntimeAppState& state) {
    return (state.tool_mode && !state.simulation_playing) || (state.simulation_playing && !state.apply_authoring_previews);
}

void apply_visual_transform_smoothing_locked(RuntimeAppState& state) {
    auto& smoothing = state.interaction.visual_transform_smoothing;
    if (smoothing.empty()) return;
    if (!visual_smoothing_allowed_locked(state)) {
        // Pending entries are discarded, not paused, so nothing resumes when smoothing is allowed
        // again. The view records are left as they are.
        smoothing.clear();
        return;
    }
    // The duration comes from the current frame's delta and is not stored in the entries; they
    // hold only their start time and the two poses.
    const auto duration = visual_smoothing_duration(state.frame_dt);
    const SteadyTime now = state.interaction.now();
    const auto suspended = [&](StableEntityId entity) {
        return std::any_of(state.interaction.preview_physics_suspensions.begin(),
                           state.interaction.preview_physics_suspensions.end(),
                           [&](const auto& entry) { return entry.second.contains(entity); });
    };
    for (auto it = smoothing.begin(); it != smoothing.end();) {
        const StableEntityId entity = it->first;
        const VisualTransformSmoothing& entry = it->second;
        const double t = std::clamp(std::chrono::duration<double>(now - entry.started_at).count() /
                                        std::chrono::duration<double>(duration).count(),
                                    0.0, 1.0);
        // An entity that is gone, previewed directly or through an ancestor, or suspended from
        // physics by a preview loses its entry, so easing does not write over its pose. A finished
        // entry is dropped the same way, without a last write of its target pose.
        if (!state.world.entity_registry.contains(entity) || previewed_self_or_ancestor_locked(state, entity) ||
            suspended(entity) || t >= 1.0) {
            it = smoothing.erase(it);
            continue;
        }
        // Smoothstep starts and ends gently: t = 0.25 gives 0.0625 * 2.5 = 0.15625, and t = 0.5
        // gives 0.5.
        const auto s = static_cast<float>(std::clamp(t * t * (3.0 - 2.0 * t), 0.0, 1.0));
        const Vec3 position = lerp(entry.from_position, entry.to_position, s);
        const Quat rotation = normalize_quat(
            quat_slerp(normalize_quat(entry.from_rotation), normalize_quat(entry.to_rotation), s));
        const Vec3 scale = lerp(entry.from_scale, entry.to_scale, s);
        // The three lookups are independent because one entity can have a render item, a light and
        // a camera at once. The index maps must match their vectors, since the stored position is
        // used without a bounds check.
        if (const auto found = state.render_item_index.find(entity); found != state.render_item_index.end()) {
            RenderItem& item = state.render_items[found->second];
            item.position = position;
            item.rotation = rotation;
            item.scale = scale;
        }
        if (const auto found = state.light_item_index.find(entity); found != state.light_item_index.end()) {
            LightItem& light = state.light_items[found->second];
            light.position = position;
            light.rotation = rotation;
            // For kind 1 the direction is derived from the rotation, as local +Z turned by it, and
            // must be refreshed with it. Other kinds keep the direction they have.
            if (light.kind == 1) light.direction = rotate_quat({0.0f, 0.0f, 1.0f}, rotation);
        }
        if (const auto found = state.camera_item_index.find(entity); found != state.camera_item_index.end()) {
            CameraItem& camera = state.camera_items[found->second];
            camera.position = position;
            camera.rotation = rotation;
        }
        ++it;
    }
}

}  // namespace tovel::runtime

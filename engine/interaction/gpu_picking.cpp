/*
 * Carries a pick from the pointer to its effect. A request is built with the camera and ray of
 * that moment, handed to the frame, stored in flight with the targets of its pass, and matched by
 * id when its readback arrives. The readback's tokens index those stored targets, which are then
 * looked up again among the current render items, since these may have changed in between.
 * Resolvers run under the state lock and queue host callbacks, which are called once it is
 * released.
 */
#include "engine/interaction/gpu_picking.hpp"

#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tovel::runtime {

namespace {

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 along(Vec3 origin, Vec3 direction, float t) {
    return {origin[0] + direction[0] * t, origin[1] + direction[1] * t, origin[2] + direction[2] * t};
}

// An id of 0 means the target has none. The path is the second try, for an entity that now lives
// under another id. The pointer leads into render_items, so it must not outlive the lock or a
// rebuild of the items.
const RenderItem* hit_item(const RuntimeAppState& state, const GpuPickTarget& target) {
    const auto& items = state.render_items;
    if (target.entity_id.value != 0) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const RenderItem& item) { return item.entity_id == target.entity_id; });
        if (found != items.end()) return &*found;
    }
    if (target.entity_path.empty()) return nullptr;
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const RenderItem& item) { return item.entity_path == target.entity_path; });
    return found == items.end() ? nullptr : &*found;
}

bool has_pixel(const PickReadback& readback) { return readback.ok && readback.pixels.size() >= 4; }

using Callbacks = std::vector<std::function<void()>>;

// The paths are gathered while the lock is held, because the callback runs after its release, when
// the selection may already differ.
void notify_selection(RuntimeAppState& state, Callbacks& callbacks) {
    if (!state.callbacks.on_selection_changed) return;
    callbacks.push_back([callback = state.callbacks.on_selection_changed, paths = selected_entity_paths_locked(state)] {
        callback(paths);
    });
}

void resolve_selection(RuntimeAppState& state, const GpuPickInFlight& entry, const PickReadback& readback,
                       Callbacks& callbacks) {
    InteractionState& interaction = state.interaction;
    // A stale click or box (a newer one exists) changes nothing.
    if (entry.request.request_id != interaction.pending_selection_pick_id) return;
    interaction.pending_selection_pick_id = 0;
    // Must read the released flag before the next line clears it: a result that comes before the
    // release is remembered as early.
    interaction.selection_pick_resolved_early = !interaction.selection_pick_released;
    interaction.selection_pick_released = false;
    const std::size_t count = entry.targets.size();
    if (entry.request.kind == GpuPickKind::box) {
        // One token usually covers many pixels, and the set keeps it once. Pixels with tokens 3,
        // 3, 1 and 0 leave 1 and 3, so targets follow token order rather than pixel order.
        std::set<std::uint32_t> tokens;
        // A failed readback leaves the set empty, and the box is then applied with no targets.
        if (readback.ok) {
            for (std::size_t i = 0; i + 3 < readback.pixels.size(); i += 4) {
                if (const std::uint32_t token = pick_token(readback.pixels[i], count)) tokens.insert(token);
            }
        }
        std::vector<GpuPickTarget> targets;
        for (const std::uint32_t token : tokens) {
            const RenderItem* item = hit_item(state, entry.targets[token - 1]);
            if (item == nullptr) continue;
            GpuPickTarget target = resolve_instanced_pick_target_locked(state, *item);
            // Different tokens can resolve to the same entity, which must enter the selection
            // once.
            if (std::none_of(targets.begin(), targets.end(),
                             [&](const GpuPickTarget& t) { return t.entity_id == target.entity_id; })) {
                targets.push_back(std::move(target));
            }
        }
        apply_box_selection_locked(state, targets, entry.request.additive);
        notify_selection(state, callbacks);
        return;
    }
    const RenderItem* item = pick_hit_item_locked(state, entry, readback);
    if (item != nullptr) {
        apply_click_selection_locked(state, resolve_instanced_pick_target_locked(state, *item), entry.request.additive);
        notify_selection(state, callbacks);
    } else if (apply_empty_click_selection_locked(state, entry.request.additive)) {
        notify_selection(state, callbacks);
    }
}

void resolve_comment(RuntimeAppState& state, const GpuPickInFlight& entry, const PickReadback& readback,
                     Callbacks& callbacks) {
    const GpuPickRequest& request = entry.request;
    VarevRuntimeCommentPlacement placement;
    const RenderItem* item = pick_hit_item_locked(state, entry, readback);
    // A non-null item implies a nonzero token and so a whole pixel, which is why channels 1 to 3
    // can be read without another size check.
    if (item != nullptr && pick_depth_usable(readback.pixels[1])) {
        const Vec3 point = pick_hit_point(request.camera, request.ray_origin, request.ray_direction,
                                          pick_linear_depth(request.camera, readback.pixels[1]));
        placement.valid = true;
        placement.entity_path = item->entity_path;
        placement.entity_id = item->entity_id.value;
        placement.world_position = point;
        placement.local_position = world_translation_to_local_locked(state, item->entity_id, point);
        placement.surface_normal = decode_pick_normal(readback.pixels[2], readback.pixels[3]);
    } else {
        const Vec3& origin = request.ray_origin;
        const Vec3& direction = request.ray_direction;
        // Without a surface, the plane y = 0 is tried first: an origin at y = 10 and a direction y
        // of -0.5 give t = 20. The -1 marks a ray nearly parallel to that plane and, like a plane
        // behind the origin, leads to the second plane below.
        float t = std::fabs(direction[1]) > 0.000001f ? -origin[1] / direction[1] : -1.0f;
        const Vec3 forward = normalize_vec3(sub(request.camera.target, request.camera.position));
        if (t <= 0.001f && std::fabs(dot(direction, forward)) > 0.000001f) {
            // The plane through the camera target, facing the camera.
            t = dot(sub(request.camera.target, origin), forward) / dot(direction, forward);
        }
        // Written as a negation so that a NaN distance is refused too. The host then gets no
        // callback for this pick.
        if (!(t > 0.001f)) return;
        placement.valid = true;
        placement.world_position = along(origin, direction, t);
        placement.local_position = placement.world_position;
        placement.surface_normal = {0.0f, 1.0f, 0.0f};
    }
    if (state.callbacks.on_comment_placement) {
        callbacks.push_back([callback = state.callbacks.on_comment_placement, placement] { callback(placement); });
    }
}

void resolve_probe(RuntimeAppState& state, const GpuPickInFlight& entry, const PickReadback& readback) {
    InteractionState& interaction = state.interaction;
    interaction.surface_probe_pending = false;
    // A result that is not from the latest probe leaves the stored surface_probe as it was.
    if (entry.request.request_id != interaction.surface_probe_request_id) return;
    const GpuPickRequest& request = entry.request;
    SurfaceProbeResult result;
    result.pointer = request.pointer;
    // A probe wants a point and not an entity, so a token above zero is enough and no target is
    // looked up. The finite test comes first because lround has no defined result for NaN or
    // infinity.
    const bool token_hit = has_pixel(readback) && std::isfinite(readback.pixels[0]) && std::lround(readback.pixels[0]) > 0;
    if (token_hit && pick_depth_usable(readback.pixels[1])) {
        result.valid = true;
        result.position = pick_hit_point(request.camera, request.ray_origin, request.ray_direction,
                                         pick_linear_depth(request.camera, readback.pixels[1]));
        result.normal = decode_pick_normal(readback.pixels[2], readback.pixels[3]);
    } else if (const auto ground = ground_plane_hit(request.ray_origin, request.ray_direction)) {
        result.valid = true;
        result.position = *ground;
    }
    // Stored even when neither branch found a point, so the answer for an earlier pointer does not
    // linger.
    interaction.surface_probe = result;
}

}  // namespace

const RenderItem* pick_hit_item_locked(const RuntimeAppState& state, const GpuPickInFlight& entry,
                                       const PickReadback& readback) {
    const std::uint32_t token = has_pixel(readback) ? pick_token(readback.pixels[0], entry.targets.size()) : 0;
    // Tokens start at 1, so token 1 names targets[0]; pick_token has already bounded it by the
    // number of targets.
    return token != 0 ? hit_item(state, entry.targets[token - 1]) : nullptr;
}

// With three targets, 2.0 gives 2, 0.4 rounds to 0, and 3.6 rounds to 4 and is refused. The range
// is checked before the cast because converting an out-of-range floating value to an integer is
// undefined.
std::uint32_t pick_token(float red, std::size_t target_count) {
    if (!std::isfinite(red)) return 0;
    const double rounded = std::round(static_cast<double>(red));
    if (rounded <= 0.0 || rounded > static_cast<double>(target_count)) return 0;
    return static_cast<std::uint32_t>(rounded);
}

bool pick_depth_usable(float depth) { return std::isfinite(depth) && depth >= 0.0f && depth < 1.0f; }

// Depth 0 maps to the near plane and 1 to the far plane. With planes at 1 and 3, depth 0.5 is 2 in
// an orthographic view but 3 / (3 - 1) = 1.5 in perspective. The minimums keep the range positive
// and the divisor above zero.
float pick_linear_depth(const CameraView& camera, float depth) {
    const float near_plane = std::max(camera.near_plane, 0.00001f);
    const float far_plane = std::max(camera.far_plane, near_plane + 0.0001f);
    if (camera.orthographic) return near_plane + depth * (far_plane - near_plane);
    return near_plane * far_plane / std::max(far_plane - depth * (far_plane - near_plane), 0.000001f);
}

// Dividing by the cosine turns the view-axis depth into a ray parameter: depth 10 with a cosine of
// 0.5 gives t = 20. Since t scales the same direction that entered the dot product, the direction
// need not have unit length.
Vec3 pick_hit_point(const CameraView& camera, Vec3 origin, Vec3 direction, float linear_depth) {
    const Vec3 forward = normalize_vec3(sub(camera.target, camera.position));
    const float cosine = dot(direction, forward);
    // A ray parallel to the view plane never reaches a view-axis depth; keep the ray distance.
    const float t = std::fabs(cosine) > 0.000001f ? linear_depth / cosine : linear_depth;
    return along(origin, direction, t);
}

Vec3 decode_pick_normal(float encoded_x, float encoded_y) {
    float x = 2.0f * encoded_x - 1.0f;
    float y = 2.0f * encoded_y - 1.0f;
    const float z = 1.0f - std::fabs(x) - std::fabs(y);
    // A negative z means the normal lies in the lower half, which the encoding folds outward over
    // the corners. Encoded (1, 1) gives x = 1, y = 1, z = -1 and unfolds to (0, 0, -1). The y step
    // needs x from before the fold, hence old_x.
    if (z < 0.0f) {
        const float old_x = x;
        x = std::copysign(1.0f - std::fabs(y), old_x);
        y = std::copysign(1.0f - std::fabs(old_x), y);
    }
    return normalize_vec3({x, y, z});
}

// From y = 5 with a direction y of -0.5 the hit is at t = 10; with +0.5 it would be at -10, behind
// the origin, and none is returned. Both tests are negated so that NaN input also gives none.
std::optional<Vec3> ground_plane_hit(Vec3 origin, Vec3 direction) {
    if (!(std::fabs(direction[1]) > 0.000001f)) return std::nullopt;
    const float t = -origin[1] / direction[1];
    if (!(t > 0.001f)) return std::nullopt;
    return along(origin, direction, t);
}

// Undoes the parent's transform in reverse order: translation, then rotation, then scale. For an
// unrotated parent at x = 10 with scale 2, world x = 14 becomes local x = 2.
Vec3 world_translation_to_local_locked(const RuntimeAppState& state, StableEntityId entity, Vec3 world) {
    const auto parent = state.world.entity_registry.parent(entity);
    if (!parent) return world;
    const auto parent_world = authored_world_transform_locked(state, *parent, false);
    if (!parent_world) return world;
    const Quat inverse = quat_conjugate(
        quat_from_euler_xyz(parent_world->rotation[0], parent_world->rotation[1], parent_world->rotation[2]));
    Vec3 local = rotate_quat(sub(world, parent_world->translation), inverse);
    for (int i = 0; i < 3; ++i) {
        // A scale near zero has no usable inverse, so that axis is left undivided.
        const float scale = std::fabs(parent_world->scale[i]) <= 0.000001f ? 1.0f : parent_world->scale[i];
        local[i] /= scale;
    }
    return local;
}

std::uint64_t take_pick_request_id_locked(RuntimeAppState& state) { return state.interaction.next_pick_request_id++; }

std::optional<GpuPickRequest> take_pending_pick_request_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    // A request that cannot go yet stays pending and is asked for again later, so at most one pick
    // from here is under way at a time.
    if (!interaction.pending_pick_request || !interaction.gpu_picks_in_flight.empty()) return std::nullopt;
    // Comment placement is asked outside tool mode, so it is served in every mode.
    if (!state.tool_mode && interaction.pending_pick_request->kind != GpuPickKind::comment_placement) return std::nullopt;
    return std::exchange(interaction.pending_pick_request, std::nullopt);
}

void store_gpu_pick_in_flight_locked(RuntimeAppState& state, GpuPickRequest request, std::vector<GpuPickTarget> targets,
                                     std::int64_t now_ns) {
    // Read before the request is moved into the table.
    const std::uint64_t id = request.request_id;
    state.interaction.gpu_picks_in_flight[id] = {std::move(request), std::move(targets), now_ns};
}

void process_gpu_pick_readbacks(std::vector<PickReadback> readbacks, std::int64_t now_ns) {
    RuntimeAppState& state = renderer_state();
    {
        // Every frame runs this; a pick in flight keeps the frames coming itself.
        TimedStateLock lock("expire-gpu-pick-readback", StateAccess::reads);
        InteractionState& interaction = state.interaction;
        std::erase_if(interaction.gpu_picks_in_flight, [&](const auto& entry) {
            const std::int64_t submitted = entry.second.submitted_ns;
            // An entry stamped 0 is exempt from expiry, and one aged exactly the limit is still
            // kept.
            if (submitted == 0 || now_ns - submitted <= kGpuPickExpiryNanoseconds) return false;
            // A lost click must not block later clicks.
            if (entry.first == interaction.pending_selection_pick_id) {
                interaction.pending_selection_pick_id = 0;
                interaction.selection_pick_released = false;
            }
            return true;
        });
    }
    for (const PickReadback& readback : readbacks) {
        // Declared outside the lock's scope so that it outlives the lock. Each readback locks
        // anew, so a later one sees whatever the callbacks of an earlier one changed.
        Callbacks callbacks;
        {
            TimedStateLock lock("complete-gpu-pick-readback");
            auto& in_flight = state.interaction.gpu_picks_in_flight;
            const auto found = in_flight.find(readback.request_id);
            // Entries expire before this lookup, so a readback that arrives too late finds nothing
            // and is ignored.
            if (found == in_flight.end()) continue;
            // Taken out of the table before it is resolved, so each entry is resolved at most once
            // and no longer holds back the next pending request.
            const GpuPickInFlight entry = std::move(found->second);
            in_flight.erase(found);
            switch (entry.request.kind) {
            case GpuPickKind::click:
            case GpuPickKind::box:
                resolve_selection(state, entry, readback, callbacks);
                break;
            case GpuPickKind::comment_placement:
                resolve_comment(state, entry, readback, callbacks);
                break;
            case GpuPickKind::surface_probe:
                resolve_probe(state, entry, readback);
                break;
            case GpuPickKind::drop_target:
                resolve_drop_pick_locked(state, entry, readback);
                break;
            }
        }
        for (const auto& callback : callbacks) callback();
    }
}

std::int32_t clamped_pixel_floor(float value, std::int32_t size) {
    // Clamped before the conversion: a pointer far outside the frame does not fit an int.
    const double last = static_cast<double>(std::max(size - 1, 0));
    // NaN would pass through the clamp and make the cast undefined, so it becomes 0. For a size of
    // 100, -3.2 gives 0, 99.9 gives 99 and 250 gives 99; a size of 0 gives 0.
    const double floored = std::isnan(value) ? 0.0 : std::floor(static_cast<double>(value));
    return static_cast<std::int32_t>(std::clamp(floored, 0.0, last));
}

std::optional<GpuPickRequest> point_pick_request_locked(RuntimeAppState& state, GpuPickKind kind, std::array<float, 2> pointer,
                                                bool additive) {
    const CameraView camera = active_camera_locked(state);
    const auto ray = screen_ray_for_camera(pointer, camera, state.viewport_width, state.viewport_height);
    // Leaves before an id is taken, so a pointer without a ray uses none up.
    if (!ray) return std::nullopt;
    GpuPickRequest request;
    request.request_id = take_pick_request_id_locked(state);
    request.kind = kind;
    request.pointer = pointer;
    // The camera is kept with the request because the readback comes later: depth and ray must be
    // read with the camera of the pick, not the one active by then.
    request.camera = camera;
    request.ray_origin = ray->origin;
    request.ray_direction = ray->direction;
    request.framebuffer_size = {state.viewport_width, state.viewport_height};
    request.rect_origin = {clamped_pixel_floor(pointer[0], state.viewport_width), clamped_pixel_floor(pointer[1], state.viewport_height)};
    request.rect_size = {1, 1};
    request.additive = additive;
    return request;
}

}  // namespace tovel::runtime

// Player input, the runtime UI, the per-frame outputs the host collects and
// the accessors of the asset table.

#include "engine/world/runtime/runtime_world.hpp"

#include "engine/world/runtime/runtime_numbers.hpp"

#include <algorithm>

namespace tovel {

namespace {

using runtime::zero_if_not_finite;

// Non-finite values become 0 before clamping: a clamp keeps a NaN.
float clamped(float value, float low, float high) { return std::clamp(zero_if_not_finite(value), low, high); }

// Works in place and leaves finite values as they are, even out of range; set_input_frame clamps
// in a later pass.
template <std::size_t N>
void zero_non_finite(std::array<float, N>& values) {
    for (float& value : values) {
        value = zero_if_not_finite(value);
    }
}

template <std::size_t N>
void clamp_all(std::array<float, N>& values, float low, float high) {
    for (float& value : values) {
        value = clamped(value, low, high);
    }
}

}  // namespace

// Replaces the whole frame, including presses and releases that the single setters gathered
// before. Cleaning runs in two passes, first non-finite values and then ranges, with the UI in
// between.
void RuntimeWorld::set_input_frame(const RuntimeInputFrame& frame) {
    input_frame = frame;
    zero_non_finite(input_frame.keyboard_axis);
    zero_non_finite(input_frame.look_delta);
    zero_non_finite(input_frame.touch_axis);
    zero_non_finite(input_frame.touch_position);
    zero_non_finite(input_frame.touch_delta);
    zero_non_finite(input_frame.tilt);
    zero_non_finite(input_frame.tap_position);
    // The UI gets finite but still unclamped values. Whatever the axes, tilt and touch position
    // hold after this call is brought into range below.
    ui_system.apply_gameplay_input(entity_registry, input_frame);
    clamp_all(input_frame.keyboard_axis, -1.0f, 1.0f);
    clamp_all(input_frame.touch_axis, -1.0f, 1.0f);
    clamp_all(input_frame.tilt, -1.0f, 1.0f);
    // Touch positions run from 0 to 1, unlike the axes and tilt: -0.2 becomes 0 here but would
    // stay -0.2 as an axis. Deltas get no clamp.
    clamp_all(input_frame.touch_position, 0.0f, 1.0f);
    if (!input_frame.touch_active) {
        input_frame.touch_axis = {0.0f, 0.0f};
    }
    // Must follow the clamp, since the tap takes over the touch position. A tap also counts as a
    // primary press, so code that reads only the primary action reacts to it.
    if (input_frame.tap_count != 0) {
        input_frame.tap_position = input_frame.touch_position;
        input_frame.primary_pressed = true;
    }
}

// Each component is clamped by itself, so a diagonal of (1, 1) keeps its length of about 1.41.
void RuntimeWorld::set_keyboard_axis(float x, float y) {
    input_frame.keyboard_axis = {clamped(x, -1.0f, 1.0f), clamped(y, -1.0f, 1.0f)};
}

// A second call replaces the delta instead of adding to it, so a caller with several movements in
// one frame has to sum them first.
void RuntimeWorld::set_look_delta(float x, float y) {
    input_frame.look_delta = {zero_if_not_finite(x), zero_if_not_finite(y)};
}

void RuntimeWorld::set_jump_pressed(bool pressed) { input_frame.jump_pressed = pressed; }

// The held state follows the latest call, while press and release stick once set. A quick click
// sent as (true, true, false) and then (false, false, true) ends with down false and both edges
// true, so it is not lost between ticks.
void RuntimeWorld::set_primary_action(bool down, bool pressed, bool released) {
    input_frame.primary_down = down;
    input_frame.primary_pressed = input_frame.primary_pressed || pressed;
    input_frame.primary_released = input_frame.primary_released || released;
}

void RuntimeWorld::set_secondary_action(bool down, bool pressed, bool released) {
    input_frame.secondary_down = down;
    input_frame.secondary_pressed = input_frame.secondary_pressed || pressed;
    input_frame.secondary_released = input_frame.secondary_released || released;
}

// An inactive touch still stores its position and delta, but its axis is forced to zero so that no
// movement lingers after the finger lifts.
void RuntimeWorld::set_touch_input(bool active, float position_x, float position_y, float axis_x, float axis_y,
                                   float delta_x, float delta_y, std::uint32_t tap_count) {
    input_frame.touch_active = active;
    input_frame.touch_position = {clamped(position_x, 0.0f, 1.0f), clamped(position_y, 0.0f, 1.0f)};
    input_frame.touch_axis = active ? std::array<float, 2>{clamped(axis_x, -1.0f, 1.0f), clamped(axis_y, -1.0f, 1.0f)}
                                    : std::array<float, 2>{0.0f, 0.0f};
    input_frame.touch_delta = {zero_if_not_finite(delta_x), zero_if_not_finite(delta_y)};
    // A zero tap count leaves an earlier tap of this frame alone.
    if (tap_count != 0) {
        // The count is overwritten, not summed: calls with 2 and then 1 leave 1. The tap position
        // is the clamped one stored above.
        input_frame.tap_count = tap_count;
        input_frame.tap_position = input_frame.touch_position;
        input_frame.primary_pressed = true;
    }
}

void RuntimeWorld::set_tilt(float x, float y, float z) {
    input_frame.tilt = {clamped(x, -1.0f, 1.0f), clamped(y, -1.0f, 1.0f), clamped(z, -1.0f, 1.0f)};
}

void RuntimeWorld::prepare_ui(std::int32_t width, std::int32_t height, std::array<float, 4> safe_area_insets) {
    ui_system.prepare(entity_registry, width, height, safe_area_insets);
}

bool RuntimeWorld::ui_pointer_move(float x, float y, std::uint64_t pointer) {
    return ui_system.pointer_move(entity_registry, x, y, pointer);
}

bool RuntimeWorld::ui_pointer_down(float x, float y, std::uint64_t pointer) {
    return ui_system.pointer_down(entity_registry, x, y, pointer);
}

bool RuntimeWorld::ui_pointer_up(float x, float y, std::uint64_t pointer) {
    // The release goes first because it can produce actions, which are then drained and queued for
    // the scripts within the same call. They are queued whatever the release returns.
    const bool taken = ui_system.pointer_up(entity_registry, x, y, pointer);
    for (UiActionEvent& action : ui_system.take_actions()) {
        script_system.queue_event("ui.action", action.entity, LuaValue(std::move(action.action)));
    }
    return taken;
}

void RuntimeWorld::ui_pointer_cancel(std::optional<std::uint64_t> pointer) {
    ui_system.pointer_cancel(entity_registry, pointer);
}

void RuntimeWorld::set_ui_input_capabilities(bool direct_touch, bool gamepad) {
    ui_system.set_input_capabilities(entity_registry, direct_touch, gamepad);
}

std::vector<LuaSoundRequest> RuntimeWorld::take_sound_requests() { return script_system.take_sound_requests(); }

std::vector<LuaAssetRequest> RuntimeWorld::take_asset_requests() { return script_system.take_asset_requests(); }

std::vector<LuaSceneRequest> RuntimeWorld::take_scene_requests() { return script_system.take_scene_requests(); }

// Reads and lowers the flag in one step, so each caller sees only changes since the previous call.
// clear_transient_simulation_state is one place that raises it.
bool RuntimeWorld::consume_runtime_structure_changed() { return std::exchange(runtime_structure_changed, false); }

// The pointer refers into the asset table and is null for an unknown id. Do not keep it across
// load_snapshot, which clears the table, or a patch that deletes the asset.
const CookedAssetBlob* RuntimeWorld::asset(StableAssetId id) const {
    const auto found = assets.find(id);
    return found == assets.end() ? nullptr : &found->second;
}

std::vector<StableAssetId> RuntimeWorld::asset_ids(AssetKind kind) const {
    std::vector<StableAssetId> ids;
    for (const auto& [id, blob] : assets) {
        if (blob.kind == kind) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Counts the bytes held in memory now, not the compressed_size field, which stays set after
// clear_asset_payload has emptied the payload.
std::uint64_t RuntimeWorld::retained_compressed_payload_bytes(AssetKind kind) const {
    std::uint64_t total = 0;
    for (const auto& [id, blob] : assets) {
        if (blob.kind == kind) {
            total += blob.compressed_payload.size();
        }
    }
    return total;
}

bool RuntimeWorld::set_asset_content_metadata(StableAssetId id, std::uint64_t content_hash,
                                              std::uint64_t uncompressed_size, std::uint64_t compressed_size) {
    const auto found = assets.find(id);
    // A hash of 0 stands for "not known" throughout the table, so it cannot be recorded as content
    // metadata.
    if (found == assets.end() || content_hash == 0) {
        return false;
    }
    CookedAssetBlob& blob = found->second;
    const bool fetched_kind =
        blob.kind == AssetKind::texture || blob.kind == AssetKind::mesh || blob.kind == AssetKind::sound;
    // An unknown hash can be filled in, but a known one is never replaced by another: a blob with
    // 0 accepts 7, then accepts 7 again and refuses 9.
    if (!fetched_kind || (blob.content_hash != 0 && blob.content_hash != content_hash)) {
        return false;
    }
    blob.content_hash = content_hash;
    // A size of 0 means the caller does not know it, and the recorded size stays.
    if (uncompressed_size != 0) {
        blob.uncompressed_size = uncompressed_size;
    }
    if (compressed_size != 0) {
        blob.compressed_size = compressed_size;
    }
    return true;
}

void RuntimeWorld::clear_asset_payload(StableAssetId id, std::uint64_t content_hash) {
    const auto found = assets.find(id);
    // The hash must match exactly, so a late call for older content cannot drop the payload of a
    // newer blob.
    if (found != assets.end() && found->second.content_hash == content_hash) {
        // Swapping with an empty vector releases the memory, where clear() would keep the
        // capacity. The entry and its metadata stay in the table.
        std::vector<std::byte>().swap(found->second.compressed_payload);
    }
}

bool RuntimeWorld::set_mesh_collider_artifact(StableAssetId id, std::uint64_t content_hash,
                                              std::span<const std::byte> bytes, std::string* out_error) {
    const auto found = assets.find(id);
    if (found == assets.end() || found->second.kind != AssetKind::mesh) {
        if (out_error) {
            *out_error = "mesh collider source asset is not in the runtime world";
        }
        return false;
    }
    const std::uint64_t recorded = found->second.content_hash;
    // Hashes are compared only when both are known: 5 against 0 passes, 5 against 6 is refused as
    // stale.
    if (content_hash != 0 && recorded != 0 && content_hash != recorded) {
        if (out_error) {
            *out_error = "mesh collider artifact source hash is stale";
        }
        return false;
    }
    if (!physics_system.set_mesh_collider_artifact(entity_registry, id, content_hash, bytes, out_error)) {
        return false;
    }
    // Readiness also needs the bodies to exist and covers every enabled static mesh collider, so
    // one accepted artifact may leave the bootstrap pending. When the flag does change,
    // store_bootstrap_pending also zeroes the physics accumulator.
    store_bootstrap_pending(!static_mesh_colliders_ready());
    return true;
}

bool RuntimeWorld::has_mesh_collider_artifact(StableAssetId id, std::uint64_t content_hash) const {
    return physics_system.has_mesh_collider_artifact(id, content_hash);
}

}  // namespace tovel

#pragma once

// GPU picking as the interaction sees it: the pending request, the in-flight
// table, and the resolution of finished readbacks into selections, comment
// placements and surface probes. The pick pass and the readback backend are
// the renderer's; they hand back four floats per pixel (token, window depth,
// octahedral normal x and y), a frame or more after the pass.

#include "engine/render/state/runtime_app_state.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tovel::runtime {

// One finished readback: four floats per pixel, rows tight, top row first.
struct PickReadback {
    std::uint64_t request_id = 0;
    std::vector<float> pixels;
    bool ok = false;
};

// Entries older than this are dropped unread.
inline constexpr std::int64_t kGpuPickExpiryNanoseconds = 1'999'999'999;

// Identity token t of a pixel's R value, or 0 for none/not finite/out of 1..count.
[[nodiscard]] std::uint32_t pick_token(float red, std::size_t target_count);
// Window depth d is usable when it is a finite value in [0, 1).
[[nodiscard]] bool pick_depth_usable(float depth);
// Distance along the view axis of window depth d for the camera.
[[nodiscard]] float pick_linear_depth(const CameraView& camera, float depth);
// The point at a view-axis depth along the ray: the depth is measured along
// the camera's forward axis, not along the ray.
[[nodiscard]] Vec3 pick_hit_point(const CameraView& camera, Vec3 origin, Vec3 direction, float linear_depth);
[[nodiscard]] Vec3 decode_pick_normal(float encoded_x, float encoded_y);
// Where the ray meets y = 0 in front of it (beyond 0.001).
[[nodiscard]] std::optional<Vec3> ground_plane_hit(Vec3 origin, Vec3 direction);

// The render item under pixel 0: its token names one of the pass's targets
// and the current items still hold that entity (by id, else by path).
[[nodiscard]] const RenderItem* pick_hit_item_locked(const RuntimeAppState& state, const GpuPickInFlight& entry,
                                                     const PickReadback& readback);

// The point in the parent's space of the entity (unchanged without a parent
// that has an authored world transform).
[[nodiscard]] Vec3 world_translation_to_local_locked(const RuntimeAppState& state, StableEntityId entity, Vec3 world);

// A request id from the counter (which every use advances).
[[nodiscard]] std::uint64_t take_pick_request_id_locked(RuntimeAppState& state);
// floor(value) clamped to [0, size - 1].
[[nodiscard]] std::int32_t clamped_pixel_floor(float value, std::int32_t size);
// A 1 x 1 pick of `kind` at the pointer with the active camera and a new id;
// none when the pointer has no world ray.
[[nodiscard]] std::optional<GpuPickRequest> point_pick_request_locked(RuntimeAppState& state, GpuPickKind kind,
                                                                      std::array<float, 2> pointer, bool additive);
// The frame: the pending request, taken only in tool mode (comment placement
// in every mode) and only while nothing is in flight.
[[nodiscard]] std::optional<GpuPickRequest> take_pending_pick_request_locked(RuntimeAppState& state);
// The frame, after its pick pass: the request, the pass's identity targets, now.
void store_gpu_pick_in_flight_locked(RuntimeAppState& state, GpuPickRequest request, std::vector<GpuPickTarget> targets,
                                     std::int64_t now_ns);

// Expires old entries, then resolves each readback under the state mutex and
// runs the host callbacks it produced with the mutex released.
void process_gpu_pick_readbacks(std::vector<PickReadback> readbacks, std::int64_t now_ns);

}  // namespace tovel::runtime

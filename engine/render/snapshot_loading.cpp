// Loading a cooked snapshot handed over by the host as bytes.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/render/view_state.hpp"
#include "engine/state/performance_trace.hpp"

#include <exception>
#include <span>

namespace tovel::runtime {

namespace {

void load_cooked_snapshot_locked(RuntimeAppState& state, const CookedSceneSnapshot& snapshot) {
    PerformanceTraceScope trace("live-update", "Apply cooked snapshot", snapshot.revision, snapshot.entities.size());
    state.world.load_snapshot(snapshot);
    state.scene_request_pending = false;
    // Retains and sounds gathered under the previous scene must not carry over into the loaded
    // one.
    state.script_asset_retains.clear();
    state.one_shot_sounds.clear();
    state.script_sound_channels.clear();
    state.applied_revision = snapshot.revision;
    state.status_text = "Connected";
    state.view_state_dirty = true;
    state.simulation_input_pending = true;
    refresh_view_state_locked(state);
    state.world.end_scene_establishment();
    // Set a second time because the refresh above ran before scene establishment ended; the view
    // state is left dirty whatever that refresh did to the flag.
    state.view_state_dirty = true;
}

} // namespace

bool varev_renderer_load_snapshot_bytes(const std::uint8_t* data, std::size_t size) {
    // Null or empty input is refused without touching the status text.
    if (data == nullptr || size == 0) return false;
    RuntimeAppState& state = renderer_state();
    try {
        // Decoding runs before the lock is taken, so a large snapshot does not hold up other users
        // of the state, and bytes that fail to decode leave the world as it was.
        const CookedSceneSnapshot snapshot =
            decode_snapshot(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
        TimedStateLock lock("snapshot-apply");
        load_cooked_snapshot_locked(state, snapshot);
        return true;
    } catch (const std::exception& error) {
        // The lock of the try block was released by unwinding before this handler runs, so taking
        // it again cannot deadlock.
        TimedStateLock lock("snapshot-apply");
        state.status_text = std::string("Snapshot decode failed: ") + error.what();
    } catch (...) {
        TimedStateLock lock("snapshot-apply");
        state.status_text = "Snapshot decode failed";
    }
    return false;
}

} // namespace tovel::runtime

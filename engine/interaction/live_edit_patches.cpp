#include "engine/interaction/live_edit_patches.hpp"

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <span>

namespace tovel::runtime {

namespace {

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

void log_line(const RuntimeAppState& state, const std::string& event) {
    if (!runtime_logs_enabled()) return;
    std::cout << "Varev renderer [" + state.client_id + "] " + event + "\n" << std::flush;
}

}  // namespace

bool apply_live_edit_patch_locked(RuntimeAppState& state, const LiveEditPatch& patch) {
    PerformanceTraceScope trace("live-update", "Apply live edit patch", patch.base_revision, patch.revision);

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

    state.view_state_dirty = true;
    if (state.world.simulation_enabled) state.simulation_input_pending = true;
    state.applied_revision = std::max(state.applied_revision, patch.revision);

    MeshResidency& meshes = mesh_residency();
    SoundResidency& sounds = sound_residency();
    for (const StableAssetId asset : patch.delete_assets) {
        forget_asset_requests_locked(meshes, sounds, asset);
        drop_script_sounds_of_asset_locked(state, asset);
    }
    for (const CookedAssetBlob& blob : patch.replace_assets) {
        forget_asset_requests_locked(meshes, sounds, blob.asset_id);
    }

    state.status_text = "Connected";
    refresh_view_state_locked(state);
    state.view_state_dirty = false;
    if (runtime_logs_enabled()) log_line(state, "applied live edit revision " + std::to_string(patch.revision));
    return true;
}

bool varev_renderer_apply_patch_bytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return false;
    RuntimeAppState& state = renderer_state();
    try {
        const LiveEditPatch patch =
            decode_patch(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
        TimedStateLock lock("live-patch-apply");
        return apply_live_edit_patch_locked(state, patch);
    } catch (const std::exception& error) {
        TimedStateLock lock("live-patch-apply");
        state.status_text = std::string("Patch decode failed: ") + error.what();
    } catch (...) {
        TimedStateLock lock("live-patch-apply");
        state.status_text = "Patch decode failed";
    }
    return false;
}

}  // namespace tovel::runtime

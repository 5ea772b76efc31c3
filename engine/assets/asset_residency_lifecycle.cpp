/*
 * Starts and stops the background side of asset loading: decode workers, the audio device and the
 * thread that feeds it. Starting audio also hands each residency and the decode pool the
 * capabilities they work with. Shutdown stops the threads first and then empties the residency
 * state they served.
 */
#include "engine/assets/asset_residency_lifecycle.hpp"

#include "engine/assets/audio_output.hpp"
#include "engine/assets/decode_workers.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_uploads.hpp"
#include "libs/varev/audio.h"
#include "libs/varev/log.h"

#include <algorithm>
#include <memory>

namespace tovel::runtime {
namespace {

bool audio_initialized = false;

// Built on the first call and bound to the shared audio output; later calls return the same
// producer.
AudioProducer& audio_producer() {
    static AudioProducer producer(audio_output());
    return producer;
}

} // namespace

bool asset_audio_initialized() { return audio_initialized; }

void start_asset_decode_workers() { decode_worker_pool().start(); }

void start_asset_audio(const TextureRuntimeCapabilities& texture, std::string session_id) {
    sound_residency().capabilities = runtime_representation_capabilities(session_id, texture);
    collider_residency().capabilities = runtime_representation_capabilities(session_id, texture);
    texture_residency().capabilities = runtime_representation_capabilities(session_id, texture);
    decode_worker_pool().set_texture_capabilities(texture);
    // Has to remain the last use of session_id, because the move leaves nothing dependable for
    // another residency.
    mesh_residency().capabilities = runtime_representation_capabilities(std::move(session_id), texture);
    AudioOutputState& output = audio_output();
    clear_audio_output(output);
    saudio_desc desc{};
    desc.sample_rate = 48000;
    desc.num_channels = 2;
    desc.buffer_frames = 1024;
    desc.logger.func = slog_func;
    saudio_setup(&desc);
    // The device may run at another rate than the 48000 asked for, so the actual one is stored,
    // raised to at least 1. Without a device, 48000 stands in.
    audio_initialized = saudio_isvalid();
    output.output_sample_rate =
        audio_initialized ? static_cast<std::uint32_t>(std::max(saudio_sample_rate(), 1)) : 48000u;
    publish_audio_output_snapshot(output);
    if (audio_initialized && !audio_producer().running()) audio_producer().start();
}

void shutdown_asset_audio() {
    audio_producer().stop();
    if (audio_initialized) saudio_shutdown();
    audio_initialized = false;
    clear_audio_output(audio_output());
    sound_residency().cache.clear();
    sound_residency().pending.clear();
    sound_residency().failures.clear();
}

void shutdown_asset_decode_workers() {
    decode_worker_pool().stop();
    mesh_residency() = MeshResidency{};
    clear_texture_residency(texture_residency());
    material_residency() = MaterialResidency{};
}

} // namespace tovel::runtime

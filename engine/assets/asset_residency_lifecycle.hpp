#pragma once

// What the asset residency adds to renderer start-up and shutdown: the decode
// worker pool, the audio device with its producer thread, and the sound
// residency's capabilities. The renderer calls these at its own steps.

#include "engine/core/artifacts/runtime_capabilities.hpp"

#include <string>

namespace tovel::runtime {

// The decode pool starts first, before anything can queue work.
void start_asset_decode_workers();
// Audio output at 48 kHz stereo, 1,024-frame buffers; the producer runs only
// when a device opened. Also states the capabilities sound choices use.
void start_asset_audio(const TextureRuntimeCapabilities& texture, std::string session_id);
// Whether the audio device opened at start-up.
[[nodiscard]] bool asset_audio_initialized();
// Stops the producer (joined) before the device goes, then drops every voice
// and sound source.
void shutdown_asset_audio();
// Closes the pool, drops its queued and finished work and joins the workers.
void shutdown_asset_decode_workers();

} // namespace tovel::runtime

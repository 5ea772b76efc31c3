#pragma once

// The frame's audio step: which voices should sound this frame (entity audio
// sources, script one-shots and keyed loops), with which gain and pan, and
// the snapshot the producer mixes next. Main thread, state mutex held.

#include "engine/assets/audio_output.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

// `listener` is the active camera; `output_available` says the audio device
// is up. Output is enabled only while it is and the simulation plays.
void sync_audio_output_locked(RuntimeAppState& state, SoundResidency& sounds, AudioOutputState& output,
                              const CameraView& listener, bool output_available);

} // namespace tovel::runtime

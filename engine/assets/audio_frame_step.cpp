/*
 * Brings the audio output in line with the world once per call. It first works out which voices
 * should sound, from entity audio sources, queued one-shots and script channels, then compares
 * that with the voices in the output. Voices no longer wanted are retired, the rest are created or
 * updated in place, and a snapshot is published last. When the simulation is not playing, nothing
 * is desired, so entity and loop voices are retired while queued one-shots stay in the state.
 */
#include "engine/assets/audio_frame_step.hpp"

#include "engine/world/runtime_components.hpp"

#include <cmath>
#include <set>
#include <vector>

namespace tovel::runtime {
namespace {

// What one voice should be doing this frame. The defaults describe an unpositioned sound at full
// level on both sides.
struct DesiredSource {
    std::uint64_t asset = 0;
    std::shared_ptr<const AudioSampleSource> source;
    float gain = 1.0f;
    bool loop = false;
    bool spatial = false;
    float left = 1.0f;
    float right = 1.0f;
};

std::array<float, 3> normalized_or(std::array<float, 3> v, std::array<float, 3> fallback) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length also takes the fallback, as well as
    // lengths too small to divide by.
    if (!(length > 0.000001f)) return fallback;
    return {v[0] / length, v[1] / length, v[2] / length};
}

} // namespace

void sync_audio_output_locked(RuntimeAppState& state, SoundResidency& sounds, AudioOutputState& output,
                              const CameraView& listener, bool output_available) {
    const float eye[3] = {listener.position[0], listener.position[1], listener.position[2]};
    const std::array<float, 3> forward = normalized_or(
        {listener.target[0] - eye[0], listener.target[1] - eye[1], listener.target[2] - eye[2]}, {0, 0, 0});
    // The cross product of forward and up. If the target equals the eye, or up runs along the view
    // direction, the product is zero and the x axis is used, so the spatial mix still gets a unit
    // vector.
    const std::array<float, 3> right = normalized_or(
        {forward[1] * listener.up[2] - forward[2] * listener.up[1], forward[2] * listener.up[0] - forward[0] * listener.up[2],
         forward[0] * listener.up[1] - forward[1] * listener.up[0]},
        {1, 0, 0});
    const bool playing = state.simulation_playing && !state.simulation_stopped;

    RuntimeWorld& world = state.world;
    std::map<std::uint64_t, DesiredSource> desired_entities;
    std::uint32_t source_count = 0;
    std::uint32_t playing_count = 0;
    world.entity_registry.registry.view<const StableIdComponent, const AudioSource>(ecs::exclude<RuntimeDisabledInHierarchy>)
        .each([&](const StableIdComponent& stable, const AudioSource& audio) {
            // Counted before the filters below, so the totals include sources that are muted,
            // still loading or held by a paused simulation.
            ++source_count;
            if (!audio.playing) return;
            ++playing_count;
            if (!playing || !(audio.volume > 0.0f)) return;
            auto source = audio_source_for_asset_locked(state, sounds, audio.asset_id);
            if (!source) return;
            DesiredSource desired{audio.asset_id.value, std::move(source), audio.volume, audio.loop, false, 1.0f, 1.0f};
            if (audio.spatial) {
                // A spatial source without a world transform still plays, at its plain volume and
                // equally on both sides.
                if (const auto pose = world.world_transform(stable.id)) {
                    const float position[3] = {pose->translation[0], pose->translation[1], pose->translation[2]};
                    const AudioSpatialMix mix = calculate_audio_spatial_mix(position, eye, right.data(),
                                                                            audio.min_distance, audio.max_distance);
                    desired.gain *= mix.distance_gain;
                    desired.left = mix.left;
                    desired.right = mix.right;
                    desired.spatial = true;
                }
            }
            desired_entities[stable.id.value] = std::move(desired);
        });

    std::map<std::string, DesiredSource> desired_loops;
    std::vector<OutputAudioVoicePtr> new_one_shots;
    if (playing) {
        // A one-shot whose sound is still loading waits for a later frame.
        std::erase_if(state.one_shot_sounds, [&](const OneShotSound& sound) {
            auto source = audio_source_for_asset_locked(state, sounds, sound.asset_id);
            // Returning false keeps the entry queued; true removes it once its voice has been
            // made.
            if (!source) return false;
            new_one_shots.push_back(make_output_audio_voice(sound.asset_id.value, std::move(source), sound.volume,
                                                            false, false, 1.0f, 1.0f));
            return true;
        });
        for (const auto& [key, channel] : state.script_sound_channels) {
            auto source = audio_source_for_asset_locked(state, sounds, channel.asset_id);
            if (source) desired_loops[key] = {channel.asset_id.value, std::move(source), channel.volume, true};
        }
    }

    const auto finished = [](const OutputAudioVoicePtr& voice) { return !voice || !voice->alive.load(); };
    std::erase_if(output.one_shot_voices, finished);
    std::erase_if(output.retiring_voices, finished);
    // Started only once the finished ones are gone, so the limit of playing
    // one-shots never retires a live voice to make room beside ended ones.
    for (OutputAudioVoicePtr& voice : new_one_shots) start_one_shot_voice(output, std::move(voice));
    output.output_enabled = output_available && playing;
    output.audio_source_count = source_count;
    output.playing_source_count = playing_count;

    for (auto it = output.voices_by_entity.begin(); it != output.voices_by_entity.end();) {
        // Retired before the erase, since the voice is moved out of the map entry. Erase then
        // yields the next valid iterator.
        if (desired_entities.count(it->first) == 0) {
            retire_audio_voice(output, std::move(it->second));
            it = output.voices_by_entity.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [entity, d] : desired_entities) {
        // Indexing the map inserts an empty voice for a new entity, which the call receives to
        // fill in; an existing voice is passed on for updating.
        update_output_audio_voice(output, output.voices_by_entity[entity], d.asset, d.source, d.gain, d.loop,
                                  d.spatial, d.left, d.right);
    }
    for (auto it = output.loop_voices.begin(); it != output.loop_voices.end();) {
        if (desired_loops.count(it->first) == 0) {
            retire_audio_voice(output, std::move(it->second));
            it = output.loop_voices.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, d] : desired_loops) {
        // Script channels have no position, so they loop at their own volume with both sides at 1.
        update_output_audio_voice(output, output.loop_voices[key], d.asset, d.source, d.gain, true, false, 1.0f, 1.0f);
    }
    publish_audio_output_snapshot(output);
}

} // namespace tovel::runtime

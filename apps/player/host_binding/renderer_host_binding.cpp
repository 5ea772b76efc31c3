/*
 * Forwards fetch results and controller readings to the process-wide renderer through its
 * varev_renderer_ functions. A table of callbacks turns std::string arguments into C strings and
 * passes byte buffers on as pointer and length; it is registered once, and the content client then
 * calls the renderer through it. Controller input takes the other route: each poll copies one
 * reading into the renderer's input struct. Nothing is stored here, so both paths act directly on
 * the renderer.
 */
#include "apps/player/host_binding/renderer_host_binding.hpp"

#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/render/varev_renderer.hpp"

namespace tovel::runtime {

// None of the callbacks captures anything, so the table can be copied and kept for the life of the
// process. The C strings and byte pointers they pass on belong to the caller and are only sure to
// be valid during the call.
NativeAssetRenderer varev_native_asset_renderer() {
    NativeAssetRenderer entries;
    // The size and the length of the buffer travel as separate values and are not compared here.
    entries.complete_mesh_blob_fetch = [](const std::string& id, const std::string& hash, std::uint64_t size,
                                          const std::uint8_t* bytes, std::size_t length) {
        varev_renderer_complete_mesh_blob_fetch(id.c_str(), hash.c_str(), size, bytes, length);
    };
    entries.complete_mesh_fetch = [](const std::string& id, const std::string& hash, const std::uint8_t* bytes,
                                     std::size_t length) {
        varev_renderer_complete_mesh_fetch(id.c_str(), hash.c_str(), bytes, length);
    };
    // Unlike the completion entries, this one hands the renderer's answer back to the caller.
    entries.resolve_mesh_artifact = [](const std::string& id, const std::string& hash, std::uint64_t size) {
        return varev_renderer_resolve_mesh_artifact(id.c_str(), hash.c_str(), size);
    };
    entries.complete_collision_artifact_fetch = [](const std::string& id, const std::string& hash,
                                                   const std::uint8_t* bytes, std::size_t length) {
        varev_renderer_complete_collision_artifact_fetch(id.c_str(), hash.c_str(), bytes, length);
    };
    // Sound passes a description with an address, a key and sizes, but no bytes. Many neighbouring
    // arguments are numbers, so two swapped ones would still compile; keep the order of the
    // renderer's function.
    entries.complete_sound_artifact_fetch = [](const NativeSoundArtifact& s) {
        varev_renderer_complete_sound_artifact_fetch(
            s.asset_id.c_str(), s.content_hash.c_str(), s.content_size, s.content_url.c_str(), s.content_key.c_str(),
            s.download_size, s.sample_rate, s.channels, s.frame_count, s.packet_duration_frames, s.pre_skip_frames,
            s.end_trim_frames, s.seek_preroll_frames, s.has_loop, s.loop_start_frame, s.loop_end_frame,
            s.seek_index.c_str());
    };
    entries.complete_texture_blob_fetch = [](const std::string& id, const std::string& hash, std::uint64_t size,
                                             const std::uint8_t* bytes, std::size_t length) {
        varev_renderer_complete_texture_blob_fetch(id.c_str(), hash.c_str(), size, bytes, length);
    };
    // The word final is an ordinary parameter name here, as C++ reserves it only in certain
    // positions.
    entries.complete_texture_artifact_fetch = [](const std::string& id, const std::string& hash,
                                                 const std::string& usage, const std::string& recipe, bool final,
                                                 const std::uint8_t* bytes, std::size_t length) {
        varev_renderer_complete_texture_artifact_fetch(id.c_str(), hash.c_str(), usage.c_str(), recipe.c_str(), final,
                                                       bytes, length);
    };
    entries.note_texture_artifact_metadata = [](const std::string& id, const std::string& hash,
                                                const std::string& usage, float r, float g, float b, float a,
                                                std::uint32_t dimension, bool final) {
        // The result is converted to int, so the caller sees a plain number and not the renderer's
        // own return type.
        return static_cast<int>(varev_renderer_note_texture_artifact_metadata(id.c_str(), hash.c_str(), usage.c_str(),
                                                                              r, g, b, a, dimension, final));
    };
    entries.coalesce_texture_artifact_fetch = [](const std::string& id, const std::string& hash,
                                                 const std::string& usage, const std::string& recipe) {
        return static_cast<int>(
            varev_renderer_coalesce_texture_artifact_fetch(id.c_str(), hash.c_str(), usage.c_str(), recipe.c_str()));
    };
    entries.complete_font_blob_fetch = [](const std::string& id, const std::string& hash, std::uint64_t size,
                                          const std::uint8_t* bytes, std::size_t length) {
        varev_renderer_complete_font_blob_fetch(id.c_str(), hash.c_str(), size, bytes, length);
    };
    return entries;
}

// Builds a new table on each call and hands it over whole, so no entry is left unset.
void bind_native_asset_renderer() { set_native_asset_renderer(varev_native_asset_renderer()); }

void poll_game_controller_into_renderer() {
    // Sticks are filled as {x, y} and the button bits pass through unchanged: bits 1 and 16 held
    // together arrive as 17.
    poll_apple_gamepad_input([](const GameControllerReading& reading) {
        VarevGamepadInput input;
        input.connected = reading.connected;
        input.left_stick = {reading.left_stick_x, reading.left_stick_y};
        input.right_stick = {reading.right_stick_x, reading.right_stick_y};
        input.left_trigger = reading.left_trigger;
        input.right_trigger = reading.right_trigger;
        input.buttons = reading.buttons;
        varev_renderer_gamepad_input(input);
    });
}

}  // namespace tovel::runtime

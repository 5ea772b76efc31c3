// The component payloads and the material payload, chosen by the first byte.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

using In = std::span<const std::byte>;
// The order is the seeds' tags below.
constexpr fuzz::Decoder decoders[] = {
    [](In in) { (void)decode_name_payload(in); },
    [](In in) { (void)decode_script_payload(in); },
    [](In in) { (void)decode_transform_payload(in); },
    [](In in) { (void)decode_render_shape_payload(in); },
    [](In in) { (void)decode_mesh_asset_payload(in); },
    [](In in) { (void)decode_mesh_collider_payload(in); },
    [](In in) { (void)decode_material_binding_payload(in); },
    [](In in) { (void)decode_audio_source_payload(in); },
    [](In in) { (void)decode_light_payload(in); },
    [](In in) { (void)decode_camera_payload(in); },
    [](In in) { (void)decode_rigid_body_payload(in); },
    [](In in) { (void)decode_ping_pong_motion_payload(in); },
    [](In in) { (void)decode_orbit2d_payload(in); },
    [](In in) { (void)decode_spin2d_payload(in); },
    [](In in) { (void)decode_pulse_scale_payload(in); },
    [](In in) { (void)decode_keyboard_move2d_payload(in); },
    [](In in) { (void)decode_material_payload(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    Script script{"scripts/spin.lua", {{"speed", "number", "2.5"}, {"label", "string", "hello"}}};
    return {
        tagged(0, encode_name_payload({"Crate"})),
        tagged(1, encode_script_payload(script)),
        tagged(2, encode_transform_payload({{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 2, 2}})),
        tagged(3, encode_render_shape_payload({RenderShape::Kind::sphere, {1, 0, 0, 1}, {2, 2, 2}})),
        tagged(4, encode_mesh_asset_payload({StableAssetId{9}, "meshes/crate.usd", {1, 1, 1}})),
        tagged(5, encode_mesh_collider_payload({StableAssetId{9}, "meshes/crate.usd"})),
        tagged(6, encode_material_binding_payload({StableAssetId{4}, "materials/wood.mat"})),
        tagged(7, encode_audio_source_payload({})),
        tagged(8, encode_light_payload({})),
        tagged(9, encode_camera_payload({60, 0.1f, 100, true})),
        tagged(10, encode_rigid_body_payload({})),
        tagged(11, encode_ping_pong_motion_payload({1, 2, 3, 0})),
        tagged(12, encode_orbit2d_payload({})),
        tagged(13, encode_spin2d_payload({})),
        tagged(14, encode_pulse_scale_payload({})),
        tagged(15, encode_keyboard_move2d_payload({})),
        tagged(16, encode_material_payload({})),
    };
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}

/*
 * Fills the WorldLitUniforms block in two stages and sorts items into surface passes.
 * world_lit_uniforms_for_camera writes the camera, light, occlusion and shadow records over the
 * defaults; world_lit_uniforms_for_item takes a copy of that block and writes one item's transform
 * and material over it. The stages share clip_far: the first leaves its fourth float 0 and the
 * second puts the alpha cutoff there. The item stage ends by folding in the averages of loading
 * textures and then decoding the base colour, and that order matters.
 */
#include "engine/render/pipelines/world_lit_uniforms.hpp"

#include "engine/assets/material_textures.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Float4 with_w(Vec3 v, float w) { return {v[0], v[1], v[2], w}; }

// 2 x 2 matrices as rows (a, b), (c, d).
struct Mat2 {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
};
// Scales first and rotates after, since each column carries one axis's scale. With theta at 90
// degrees, su = 2 and sv = 1, the point (1, 0) goes to about (0, 2).
Mat2 rotation_scale(float theta, float su, float sv) {
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    return {cs * su, -sn * sv, sn * su, cs * sv};
}
Mat2 multiply(Mat2 m, Mat2 n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d};
}
std::array<float, 2> apply(Mat2 m, std::array<float, 2> v) { return {m.a * v[0] + m.b * v[1], m.c * v[0] + m.d * v[1]}; }

// Inverting flips the sign of the scale but not the bias, so 1 - x takes a binding with scale 1
// and bias 1: a texel of 0.25 gives 1 - 0.25 = 0.75.
float signed_scale(const TextureBinding& binding) { return binding.inverted ? -binding.scale : binding.scale; }
float channel_plus_one(const TextureBinding& binding) {
    return static_cast<float>(std::min<std::uint32_t>(binding.channel, 3) + 1);
}

// A scalar binding applied to a texture's average colour, as the shader
// applies it to a texel.
float mapped_average(const TextureBinding& binding, const std::array<float, 4>& average) {
    return std::clamp(binding.bias + signed_scale(binding) * average[std::min<std::uint32_t>(binding.channel, 3)], 0.0f, 1.0f);
}

} // namespace

// Channel 0 counts as no pick: a roughness binding on channel 0 keeps the roughness semantic, one
// on channel 1 becomes a mask. Base colour, normal and emissive ignore the channel.
TextureArtifactSemantic material_texture_semantic(const MaterialBlock& material, MaterialTextureSlot slot) {
    const bool one_channel = material.texture_bindings[static_cast<std::size_t>(slot)].channel != 0;
    switch (slot) {
        case MaterialTextureSlot::base_color:
            return TextureArtifactSemantic::color;
        case MaterialTextureSlot::normal:
            return TextureArtifactSemantic::normal;
        case MaterialTextureSlot::roughness:
            return one_channel ? TextureArtifactSemantic::mask : TextureArtifactSemantic::roughness;
        case MaterialTextureSlot::metallic:
            return one_channel ? TextureArtifactSemantic::mask : TextureArtifactSemantic::metallic;
        case MaterialTextureSlot::emissive:
            return TextureArtifactSemantic::emissive;
        case MaterialTextureSlot::occlusion:
            return one_channel ? TextureArtifactSemantic::mask : TextureArtifactSemantic::scalar;
    }
    return TextureArtifactSemantic::color;
}

// Multiplies and adds in place, so it must run once per item, after the material records are
// written and before the base colour is decoded. A second run would apply the averages twice. A
// slot that yields no average is left as it stands.
void apply_texture_averages_while_loading(WorldLitUniforms& u, const RenderItem& item) {
    const MaterialBlock& m = item.material;
    const auto average = [&](MaterialTextureSlot slot) {
        const auto i = static_cast<std::size_t>(slot);
        return texture_average_while_loading(m.texture_asset_ids[i], m.texture_content_hashes[i],
                                             static_cast<std::uint32_t>(material_texture_semantic(m, slot)));
    };
    const auto binding = [&](MaterialTextureSlot slot) -> const TextureBinding& {
        return m.texture_bindings[static_cast<std::size_t>(slot)];
    };
    // The average's alpha is multiplied in with its colour, which would give a cutout one alpha
    // for its whole surface: an average of 0.4 against a cutoff of 0.5 falls below it everywhere.
    // Cutout items skip the step.
    if (m.alpha() != AlphaMode::mask) {
        if (const auto a = average(MaterialTextureSlot::base_color)) {
            for (std::size_t i = 0; i < 4; ++i) u.material_color[i] *= (*a)[i];
        }
    }
    // The average goes into the material's own factor, and the mapping becomes scale 0, bias 1, so
    // that any texel maps to 1 and the factor counts once. A roughness of 0.8 with a mapped
    // average of 0.5 stores 0.4. Metallic works the same way.
    if (const auto a = average(MaterialTextureSlot::roughness)) {
        u.material_params[1] *= mapped_average(binding(MaterialTextureSlot::roughness), *a);
        u.scalar_texture_mapping[0] = 0.0f;
        u.scalar_texture_mapping[1] = 1.0f;
    }
    if (const auto a = average(MaterialTextureSlot::metallic)) {
        u.material_params[2] *= mapped_average(binding(MaterialTextureSlot::metallic), *a);
        u.scalar_texture_mapping[2] = 0.0f;
        u.scalar_texture_mapping[3] = 1.0f;
    }
    // With scale 0 the bias is the whole mapped value, so the average goes there. The strength in
    // the fourth float stays as the item set it.
    if (const auto a = average(MaterialTextureSlot::occlusion)) {
        u.material_occlusion[1] = 0.0f;
        u.material_occlusion[2] = mapped_average(binding(MaterialTextureSlot::occlusion), *a);
    }
    if (const auto a = average(MaterialTextureSlot::emissive)) {
        for (std::size_t i = 0; i < 3; ++i) u.material_emissive_normal_scale[i] += (*a)[i];
    }
}

WorldLitUniforms world_lit_uniforms_for_camera(const CameraView& camera, std::span<const LightItem> lights, float aspect,
                                               const WorldLitFrameInputs& frame) {
    WorldLitUniforms u;
    const Vec3 forward = normalize_vec3(sub(camera.target, camera.position));
    // camera.up must not be parallel to the view direction, or this cross product is zero. It need
    // not be perpendicular: up is rebuilt below at right angles to both axes.
    const Vec3 right = normalize_vec3(cross(forward, camera.up));
    const Vec3 up = normalize_vec3(cross(right, forward));
    u.camera_eye = with_w(camera.position, 0.0f);
    u.camera_right_aspect = with_w(right, aspect);
    u.camera_up_tan_half_fov = with_w(up, std::tan(camera.fov_degrees * 3.14159265358979f / 180.0f / 2.0f));
    u.camera_forward_near = with_w(forward, camera.near_plane);
    // Lights past the eighth are dropped in the order given; a span of 10 keeps its first 8.
    const int count = static_cast<int>(std::min<std::size_t>(lights.size(), kMaxWorldLitLights));
    u.ambient_light_count = with_w(frame.ambient_color, static_cast<float>(count));
    u.clip_far = {camera.far_plane, camera.orthographic ? 1.0f : 0.0f, camera.orthographic_half_height, 0.0f};
    u.ambient_occlusion_params = {
        frame.ambient_occlusion_available && frame.ambient_occlusion_enabled ? 1.0f : 0.0f,
        1.0f / static_cast<float>(std::max(frame.frame_width, 1)),
        1.0f / static_cast<float>(std::max(frame.frame_height, 1)),
        frame.ambient_occlusion_strength,
    };
    for (int i = 0; i < count; ++i) {
        const LightItem& light = lights[static_cast<std::size_t>(i)];
        u.lights[i].position_kind = with_w(light.position, light.directional() ? 1.0f : 0.0f);
        u.lights[i].direction_range = with_w(light.direction, light.range);
        u.lights[i].color_intensity = with_w(light.color, light.intensity);
    }
    // A first float of 0 means no shadow light, which is why the light's index is stored plus one
    // below: light 0 becomes 1.
    u.shadow_params = {0.0f, 0.0f, 0.0f, 0.55f};
    if (frame.shadow != nullptr && frame.shadow->enabled != 0) {
        const ShadowFrame& shadow = *frame.shadow;
        // Keeps the loop inside the per-cascade arrays. shadow_splits is one four-float record, so
        // more than 4 cascades would need a wider one.
        const int cascades = std::clamp(shadow.cascade_count, 0, kMaxShadowCascades);
        for (int i = 0; i < cascades; ++i) {
            const ShadowCascade& c = shadow.cascades[static_cast<std::size_t>(i)];
            const auto slot = static_cast<std::size_t>(i);
            u.shadow_right_extent[slot] = with_w(c.right, c.extent_x);
            u.shadow_up_extent[slot] = with_w(c.up, c.extent_y);
            u.shadow_forward_bias[slot] = with_w(c.forward, c.depth_bias);
            u.shadow_origin_far[slot] = with_w(c.origin, c.depth_range);
            u.shadow_splits[slot] = c.split_far;
        }
        u.shadow_params = {static_cast<float>(shadow.light_index + 1), shadow.texel_size,
                           static_cast<float>(shadow.cascade_count), shadow.strength};
        u.shadow_atlas = {shadow.atlas_scale, shadow.filter_radius, shadow.blend_fraction, shadow.cascaded != 0 ? 1.0f : 0.0f};
    }
    return u;
}

WorldLitUniforms world_lit_uniforms_for_item(WorldLitUniforms u, const RenderItem& item) {
    const Quat q = normalize_quat(item.rotation);
    Vec3 e{};
    for (int axis = 0; axis < 3; ++axis) e[axis] = std::fabs(item.shape_dimensions[axis] * item.scale[axis]);
    // Normals take the inverse scale so that they stay perpendicular on a stretched shape: an
    // extent of 2 gives a normal axis of length 0.5. A flat axis, 1e-6 or less, takes 1 instead of
    // a huge or infinite value.
    const auto inverse = [](float extent) { return extent <= 1e-6f ? 1.0f : 1.0f / extent; };
    u.model_x = with_w(rotate_quat({e[0], 0.0f, 0.0f}, q), 0.0f);
    u.model_y = with_w(rotate_quat({0.0f, e[1], 0.0f}, q), 0.0f);
    u.model_z = with_w(rotate_quat({0.0f, 0.0f, e[2]}, q), 0.0f);
    u.model_origin = with_w(item.position, 1.0f);
    u.normal_x = with_w(rotate_quat({inverse(e[0]), 0.0f, 0.0f}, q), 0.0f);
    u.normal_y = with_w(rotate_quat({0.0f, inverse(e[1]), 0.0f}, q), 0.0f);
    u.normal_z = with_w(rotate_quat({0.0f, 0.0f, inverse(e[2])}, q), 0.0f);

    u.material_color = item.material.base_color;
    // 0 is the value for materials without a cutout, so a mask material with a cutoff of 0 is
    // raised to 0.0001 to stay distinct.
    u.clip_far[3] = item.material.alpha() == AlphaMode::mask ? std::clamp(item.material.alpha_cutoff, 1e-4f, 1.0f) : 0.0f;
    u.material_params = world_lit_material_params(item.material);
    u.layer1_uv = item.material.material_layers[0].uv;
    u.layer2_uv = item.material.material_layers[1].uv;
    u.layer1_params = item.material.material_layers[0].params;
    u.layer2_params = item.material.material_layers[1].params;

    // Indices 2, 3 and 5 are the roughness, metallic and occlusion values of MaterialTextureSlot
    // and must follow that enum.
    const TextureBinding& roughness = item.material.texture_bindings[2];
    const TextureBinding& metallic = item.material.texture_bindings[3];
    const TextureBinding& occlusion = item.material.texture_bindings[5];
    u.scalar_texture_mapping = {signed_scale(roughness), roughness.bias, signed_scale(metallic), metallic.bias};
    u.uv_offset[2] = channel_plus_one(roughness);
    u.uv_offset[3] = channel_plus_one(metallic);
    u.material_occlusion = {
        channel_plus_one(occlusion),
        signed_scale(occlusion),
        occlusion.bias,
        item.material.texture_asset_ids[5].value != 0 ? std::clamp(item.material.occlusion_strength, 0.0f, 1.0f) : 0.0f,
    };

    // uv' = M2 (M1 uv + o1 - 1/2) + 1/2 + o2: the material's transform about
    // the origin first, then the item's about the texture centre.
    Mat2 m1;
    std::array<float, 2> o1{0.0f, 0.0f};
    // A mesh keeps M1 as identity and o1 as zero, so only the item's own transform is written for
    // it. For other items the base colour binding supplies the transform.
    if (!item.is_mesh) {
        const TextureBinding& base = item.material.texture_bindings[0];
        m1 = rotation_scale(base.uv_rotation, base.uv_scale[0], base.uv_scale[1]);
        o1 = base.uv_offset;
    }
    const Mat2 m2 = rotation_scale(item.uv_rotation, item.uv_scale[0], item.uv_scale[1]);
    const Mat2 m = multiply(m2, m1);
    u.uv_transform = {m.a, m.b, m.c, m.d};
    // The offset suits a matrix applied about the centre, M (uv - 1/2) + 1/2 + offset, which
    // expands to the formula above. Identity transforms give 0.5 + 0 - 0.5 = 0. With M1 scaling by
    // 2 the offset is 1 - 0.5 = 0.5, and uv 0 maps to -1 + 0.5 + 0.5 = 0.
    const auto centre = apply(m, {0.5f, 0.5f});
    const auto shifted = apply(m2, {o1[0] - 0.5f, o1[1] - 0.5f});
    u.uv_offset[0] = centre[0] + item.uv_offset[0] + shifted[0];
    u.uv_offset[1] = centre[1] + item.uv_offset[1] + shifted[1];

    u.material_emissive_normal_scale = with_w(item.material.emissive_color, std::max(item.material.normal_scale, 0.0f));
    apply_texture_averages_while_loading(u, item);
    // The authored base colour (times a loading texture's stand-in) is
    // sRGB-encoded; the shader wants it in linear light. Decoded here, once
    // per item, rather than in every fragment drawn with it.
    for (std::size_t i = 0; i < 3; ++i) u.material_color[i] = authored_color_to_linear(u.material_color[i]);
    return u;
}

// A slot that is absent, out of range or invalid keeps the item's own material. Id, hash and block
// are replaced together so that they describe the same material.
RenderItem render_item_for_material_slot(const RenderItem& item, std::optional<std::uint32_t> slot) {
    RenderItem copy = item;
    if (slot && *slot < item.material_slots.size() && item.material_slots[*slot].valid) {
        const RenderMaterial& m = item.material_slots[*slot];
        copy.material_asset_id = m.material_asset_id;
        copy.material_content_hash = m.material_content_hash;
        copy.material = m.material;
    }
    copy.material_slots.clear();
    return copy;
}

// Adding 4 leaves the low two bits to the surface model, which world_lit_kind_layered tests, so
// models must stay below 4: model 3 gives 3, or 7 when blended. Decal blend does not get the 4.
std::array<float, 4> world_lit_material_params(const MaterialBlock& material) {
    const std::uint32_t kind = material.surface_model + (material.transparency() == TransparencyMode::blend ? 4u : 0u);
    float vertex_colors = 0.0f;
    if (material.vertex_colors() != VertexColorMode::tint) {
        // A layer mask on a surface that is not layered becomes 1, ignore, and does not fall back
        // to tint.
        const bool layer_mask = material.vertex_colors() == VertexColorMode::layer_mask &&
                                material.surface() == SurfaceModel::layered_lit;
        vertex_colors = layer_mask ? 2.0f : 1.0f;
    }
    return {static_cast<float>(kind), std::clamp(material.roughness, 0.04f, 1.0f),
            std::clamp(material.metallic, 0.0f, 1.0f), vertex_colors};
}

// The numeric value of the result indexes the pipeline tables in world_lit_pipeline, so the enum
// and those tables must keep the same order.
RenderSurfacePass surface_pass_for_item(const RenderItem& item) {
    switch (item.material.transparency()) {
        case TransparencyMode::decal_cutout:
            return RenderSurfacePass::DecalCutout;
        case TransparencyMode::decal_blend:
            return RenderSurfacePass::DecalBlend;
        case TransparencyMode::blend:
            return RenderSurfacePass::Transparent;
        default:
            return RenderSurfacePass::Opaque;
    }
}

} // namespace tovel::runtime

/*
 * Assembles the GLSL for lit world surfaces and for the final display composite, and wraps it in
 * sokol shader descriptions. The lit vertex stage, plain or skinned, places vertices and passes
 * surface data to a fragment stage that is generated per variant from a set of feature switches.
 * Both stages read the same uniform layout under the instance name u. The fragment stage writes
 * linear colour, which the display shader later tone maps and gamma encodes. Descriptions hold raw
 * pointers, so generated sources are kept in static storage, and binding numbers and block sizes
 * in the GLSL must agree with those in the descriptions.
 */
#include "engine/render/pipelines/world_lit_shader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tovel::runtime {

namespace {

// ORDER: WorldLitUniforms. GLSL links uniform blocks across stages by block
// name, so the vertex and fragment stages declare these members under two
// block names to reach bind slots 0 and 1 with the same bytes.
#define TOVEL_WORLD_UNIFORM_MEMBERS                                                                      \
    "    vec4 camera_eye;\n    vec4 camera_right_aspect;\n    vec4 camera_up_tan_half_fov;\n"            \
    "    vec4 camera_forward_near;\n    vec4 ambient_light_count;\n    vec4 clip_far;\n"                 \
    "    vec4 model_x;\n    vec4 model_y;\n    vec4 model_z;\n    vec4 model_origin;\n"                  \
    "    vec4 normal_x;\n    vec4 normal_y;\n    vec4 normal_z;\n"                                       \
    "    vec4 material_color;\n    vec4 material_params;\n    vec4 material_emissive_normal_scale;\n"    \
    "    vec4 uv_transform;\n    vec4 uv_offset;\n"                                                      \
    "    vec4 shadow_right_extent[4];\n    vec4 shadow_up_extent[4];\n"                                  \
    "    vec4 shadow_forward_bias[4];\n    vec4 shadow_origin_far[4];\n"                                 \
    "    vec4 shadow_splits;\n    vec4 shadow_params;\n    vec4 shadow_atlas;\n"                         \
    "    vec4 ambient_occlusion_params;\n"                                                               \
    "    vec4 lights[24];\n" /* eight lights: position_kind, direction_range, color_intensity */          \
    "    vec4 scalar_texture_mapping;\n    vec4 material_occlusion;\n"                                   \
    "    vec4 layer1_uv;\n    vec4 layer2_uv;\n    vec4 layer1_params;\n    vec4 layer2_params;\n"

// These names and types must match the inputs of kFragmentSource. v_color holds a colour for most
// materials but layer weights for layered ones. v_material holds the kind, roughness and metallic:
// world_lit_surface_outputs takes them from the vertex when its material.w is above 0.5 and from
// u.material_params otherwise. With w between 0.5 and 1.5 the vertex colour is replaced by white,
// so only the material colour tints the surface.
const char* const kVertexOutputs = R"(
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec3 v_material;
out vec2 v_texcoord;
out vec4 v_tangent;
)";

// Clip position, colour, material and texture coordinate from a world
// position; shared by the plain and the skinned vertex stages.
const char* const kVertexCommon = R"(
vec4 world_lit_clip(vec3 world) {
    vec3 rel = world - u.camera_eye.xyz;
    float x = dot(rel, u.camera_right_aspect.xyz);
    float y = dot(rel, u.camera_up_tan_half_fov.xyz);
    float z = dot(rel, u.camera_forward_near.xyz);
    float aspect = max(u.camera_right_aspect.w, 0.0001);
    float t = max(u.camera_up_tan_half_fov.w, 0.0001);
    float near_plane = max(u.camera_forward_near.w, 0.00001);
    float far_plane = max(u.clip_far.x, near_plane + 0.0001);
    if (u.clip_far.y > 0.5) {
        float h = max(u.clip_far.z, 0.0001);
        return vec4(x / (h * aspect), y / h, (z - near_plane) / (far_plane - near_plane), 1.0);
    }
    return vec4(x / (t * aspect), y / t,
                far_plane / (far_plane - near_plane) * z - far_plane * near_plane / (far_plane - near_plane), z);
}

void world_lit_surface_outputs(vec4 vertex_color, vec4 vertex_material, vec2 uv) {
    vec4 r = vertex_material.w > 0.5 ? vertex_material : u.material_params;
    if (r.w > 1.5 && r.x > 2.5) {
        v_color = vertex_color;
    } else if (r.w > 0.5) {
        v_color = vec4(1.0);
    } else {
        v_color = vertex_color;
    }
    v_material = r.xyz;
    vec2 c = uv - vec2(0.5);
    v_texcoord = vec2(dot(u.uv_transform.xy, c), dot(u.uv_transform.zw, c)) + vec2(0.5) + u.uv_offset.xy;
}
)";

// The model transform arrives as three axis vectors plus an origin, with separate vectors for
// normals. A zero tangent is passed on unnormalized, since normalizing it is undefined; the
// fragment stage then builds a tangent from the normal. world_lit_clip works from camera axes and
// maps depth to 0..1: with near 1 and far 101, z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives
// 102.01 - 1.01 = 101, which is 1 after division by w. When clip_far.y is above 0.5 it is
// orthographic, with w = 1.
const char* const kVertexMain = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_material;
layout(location = 4) in vec2 a_texcoord;
layout(location = 5) in vec4 a_tangent;

void main() {
    vec3 p = a_position;
    vec3 world = u.model_origin.xyz + u.model_x.xyz * p.x + u.model_y.xyz * p.y + u.model_z.xyz * p.z;
    v_world = world;
    v_normal = u.normal_x.xyz * a_normal.x + u.normal_y.xyz * a_normal.y + u.normal_z.xyz * a_normal.z;
    vec3 t = u.model_x.xyz * a_tangent.x + u.model_y.xyz * a_tangent.y + u.model_z.xyz * a_tangent.z;
    v_tangent = vec4(dot(t, t) > 0.0 ? normalize(t) : t, a_tangent.w);
    world_lit_surface_outputs(a_color, a_material, a_texcoord);
    gl_Position = world_lit_clip(world);
}
)";

// Joint palette access and the animated point or direction of one joint;
// follows the SkinUniforms block (named `skin`).
const char* const kSkinningFunctions = R"(
layout(std430, binding = 7) readonly buffer JointPalette {
    vec4 joint_columns[];
};

vec3 joint_apply(uint frame, uint joint, vec4 v) {
    uint c = max(skin.frames_and_joint_count.z, 1u);
    uint base = (frame * c + min(joint, c - 1u)) * 4u;
    return (joint_columns[base] * v.x + joint_columns[base + 1u] * v.y + joint_columns[base + 2u] * v.z +
            joint_columns[base + 3u] * v.w).xyz;
}

vec3 animated(uint joint, vec4 v) {
    vec3 current = mix(joint_apply(skin.frames_and_joint_count.x, joint, v),
                       joint_apply(skin.frames_and_joint_count.y, joint, v), clamp(skin.blend.x, 0.0, 1.0));
    if (skin.transition_frames.z == 0u) return current;
    vec3 previous = mix(joint_apply(skin.transition_frames.x, joint, v),
                        joint_apply(skin.transition_frames.y, joint, v), clamp(skin.blend.y, 0.0, 1.0));
    return mix(previous, current, clamp(skin.blend.z, 0.0, 1.0));
}


vec3 skinned_point(vec3 bind_position, uvec4 joints, vec4 weights) {
    if (skin.frames_and_joint_count.w == 0u) return bind_position;
    vec3 sum = vec3(0.0);
    float weight_sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        float w = weights[i];
        if (w <= 0.0) continue;
        sum += w * animated(joints[i], vec4(bind_position, 1.0));
        weight_sum += w;
    }
    return weight_sum > 0.00001 ? sum / weight_sum : bind_position;
}
)";

// Blends up to four joints and divides by the weights actually used, so weights 0.5 and 0.3 are
// scaled by 1 / 0.8 and need not sum to 1. With skinning off or almost no weight, the bind pose is
// kept. The bitangent is carried through the joints and the model axes so that the final sign of
// v_tangent.w can be measured from the result; a mirrored transform flips it. Tangents are made
// perpendicular to the normal again after blending. a_joints is an unsigned integer input, so the
// vertex format must deliver integers.
const char* const kSkinnedVertexMain = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_material;
layout(location = 4) in vec2 a_texcoord;
layout(location = 5) in vec4 a_tangent;
layout(location = 6) in uvec4 a_joints;
layout(location = 7) in vec4 a_weights;

void main() {
    vec3 b0 = cross(a_normal, a_tangent.xyz) * a_tangent.w;
    vec3 p = a_position;
    vec3 n = a_normal;
    vec3 t = a_tangent.xyz;
    vec3 b = b0;
    float weight_sum = 0.0;
    vec3 sp = vec3(0.0), sn = vec3(0.0), st = vec3(0.0), sb = vec3(0.0);
    if (skin.frames_and_joint_count.w != 0u) {
        for (int i = 0; i < 4; ++i) {
            float w = a_weights[i];
            if (w <= 0.0) continue;
            uint j = a_joints[i];
            sp += w * animated(j, vec4(a_position, 1.0));
            sn += w * animated(j, vec4(a_normal, 0.0));
            st += w * animated(j, vec4(a_tangent.xyz, 0.0));
            sb += w * animated(j, vec4(b0, 0.0));
            weight_sum += w;
        }
    }
    if (weight_sum > 0.00001) {
        p = sp / weight_sum;
        n = sn / weight_sum;
        t = st / weight_sum;
        b = sb / weight_sum;
    }
    n = normalize(n);
    t = normalize(t - n * dot(n, t));
    vec3 world = u.model_origin.xyz + u.model_x.xyz * p.x + u.model_y.xyz * p.y + u.model_z.xyz * p.z;
    vec3 wn = normalize(u.normal_x.xyz * n.x + u.normal_y.xyz * n.y + u.normal_z.xyz * n.z);
    vec3 wt_raw = u.model_x.xyz * t.x + u.model_y.xyz * t.y + u.model_z.xyz * t.z;
    vec3 wt = normalize(wt_raw - wn * dot(wn, wt_raw));
    vec3 wb = u.model_x.xyz * b.x + u.model_y.xyz * b.y + u.model_z.xyz * b.z;
    v_world = world;
    v_normal = wn;
    v_tangent = vec4(wt, dot(cross(wn, wt), wb) >= 0.0 ? 1.0 : -1.0);
    world_lit_surface_outputs(a_color, a_material, a_texcoord);
    gl_Position = world_lit_clip(world);
}
)";

// The rounded v_material.x selects the shading: values above 3 are transparent, and the low two
// bits pick the model. 0 is the simple specular model, 1 metallic-roughness, 2 unlit with an early
// return, and 3 layered, so 5 is transparent metallic-roughness. Transparent results are
// premultiplied: diffuse light is scaled by alpha, while highlights and emission are added
// unscaled and stay bright on thin glass. A positive clip_far.w is an alpha cutoff: fragments
// below it are discarded and the rest become fully opaque.
const char* const kFragmentSource = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec3 v_material;
in vec2 v_texcoord;
in vec4 v_tangent;
layout(location = 0) out vec4 frag_color;

layout(binding = 0) uniform sampler2D shadow_map_sampler;
layout(binding = 1) uniform sampler2D ao_geometry_sampler;
layout(binding = 2) uniform sampler2D base_color_sampler;
layout(binding = 3) uniform sampler2D normal_sampler;
layout(binding = 4) uniform sampler2D roughness_sampler;
layout(binding = 5) uniform sampler2D metallic_sampler;
layout(binding = 6) uniform sampler2D emissive_sampler;
layout(binding = 8) uniform sampler2D occlusion_sampler;
layout(binding = 9) uniform sampler2D layer1_base_color_sampler;
layout(binding = 10) uniform sampler2D layer1_normal_sampler;
layout(binding = 11) uniform sampler2D layer1_mask_sampler;
layout(binding = 12) uniform sampler2D layer2_base_color_sampler;
layout(binding = 13) uniform sampler2D layer2_normal_sampler;
layout(binding = 14) uniform sampler2D layer2_mask_sampler;

const float PI = 3.14159265;

// A material slot bound to its white or black one-texel fallback reads as
// exactly 1 or 0 for every coordinate, whatever the filter: the anisotropic
// filter's weighted mean of equal texels is their value when that is 1 or 0
// (the weights' own sum over itself, or nothing over it). A variant drawn
// only with such a fallback there takes the value instead of sampling it.
// The flat normal's texel (128/255) comes back from that mean a rounding
// away from itself at some pixels, so the normal slot is always sampled.
vec4 base_color_texel(vec2 uv) {
#if TOVEL_BASE_COLOR_MAP
    return texture(base_color_sampler, uv);
#else
    return vec4(1.0);
#endif
}

vec4 roughness_texel(vec2 uv) {
#if TOVEL_ROUGHNESS_MAP
    return texture(roughness_sampler, uv);
#else
    return vec4(1.0);
#endif
}

vec4 metallic_texel(vec2 uv) {
#if TOVEL_METALLIC_MAP
    return texture(metallic_sampler, uv);
#else
    return vec4(1.0);
#endif
}

vec4 emissive_texel(vec2 uv) {
#if TOVEL_EMISSIVE_MAP
    return texture(emissive_sampler, uv);
#else
    return vec4(0.0, 0.0, 0.0, 1.0);
#endif
}

vec4 occlusion_texel(vec2 uv) {
#if TOVEL_OCCLUSION_MAP
    return texture(occlusion_sampler, uv);
#else
    return vec4(1.0);
#endif
}

float mapped(vec4 s, float channel, float scale, float bias) {
    int c = clamp(int(round(channel)) - 1, 0, 3);
    return clamp(s[c] * scale + bias, 0.0, 1.0);
}

vec3 tangent_normal(vec4 s, float scale) {
    vec2 xy = (s.xy * 2.0 - 1.0) * vec2(1.0, -1.0) * scale;
    return vec3(xy, sqrt(max(1.0 - dot(xy, xy), 0.0)));
}

// One depth comparison of the shadow map: the receiver's depth, carried
// along its own plane to the texel's centre, against the stored depth.
float shadow_texel_test(ivec2 texel, ivec2 lo, ivec2 hi, float receiver, vec2 gradient, vec2 uv, float bias, float side) {
    ivec2 t = clamp(texel, lo, hi);
    vec2 centre = (vec2(t) + 0.5) / side;
    float stored = texelFetch(shadow_map_sampler, t, 0).r;
    return receiver + dot(gradient, centre - uv) - bias <= stored ? 1.0 : 0.0;
}

// Visibility in cascade c of the atlas: 1 lit, 0 shadowed, filtered by four
// bilinear taps of four depth tests each.
float shadow_cascade_visibility(int c, vec3 world, vec3 n, vec3 L) {
    vec4 right_extent = u.shadow_right_extent[c];
    vec4 up_extent = u.shadow_up_extent[c];
    vec4 forward_bias = u.shadow_forward_bias[c];
    vec4 origin_far = u.shadow_origin_far[c];
    vec3 rel = world - origin_far.xyz;
    float width = max(right_extent.w, 0.0001);
    float height = max(up_extent.w, 0.0001);
    float far_depth = max(origin_far.w, 0.0001);
    vec2 local = vec2(dot(rel, right_extent.xyz) / width * 0.5 + 0.5, 0.5 - dot(rel, up_extent.xyz) / height * 0.5);
    float receiver = dot(rel, forward_bias.xyz) / far_depth;
    if (local.x <= 0.0 || local.x >= 1.0 || local.y <= 0.0 || local.y >= 1.0 || receiver <= 0.0 || receiver >= 1.0) {
        return 1.0;
    }
    float tile_scale = u.shadow_atlas.x;
    float texel = max(u.shadow_params.y, 1e-8);
    float side = 1.0 / texel;
    vec2 tile_origin = vec2(float(c % 2), float(c / 2)) * tile_scale;
    vec2 tile_end = tile_origin + vec2(tile_scale);
    float margin = texel * 2.5;
    vec2 uv = clamp(tile_origin + local * tile_scale, tile_origin + vec2(margin), tile_end - vec2(margin));
    float ndl = max(dot(n, L), 0.15);
    vec2 gradient = vec2(dot(n, right_extent.xyz) * 2.0 * width, -dot(n, up_extent.xyz) * 2.0 * height) /
                    (ndl * far_depth * tile_scale);
    float bias = forward_bias.w;
    int tile_pixels = max(int(round(side * tile_scale)), 1);
    ivec2 lo = ivec2(round(tile_origin * side));
    ivec2 hi = lo + ivec2(tile_pixels - 1);
    float radius = u.shadow_atlas.y;
    float sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec2 offset = vec2((k & 1) == 0 ? -1.0 : 1.0, k < 2 ? -1.0 : 1.0) * texel * radius;
        vec2 p = clamp(uv + offset, tile_origin, tile_end) * side - 0.5;
        vec2 base = floor(p);
        vec2 w = p - base;
        ivec2 b = ivec2(base);
        float t00 = shadow_texel_test(b, lo, hi, receiver, gradient, uv, bias, side);
        float t10 = shadow_texel_test(b + ivec2(1, 0), lo, hi, receiver, gradient, uv, bias, side);
        float t01 = shadow_texel_test(b + ivec2(0, 1), lo, hi, receiver, gradient, uv, bias, side);
        float t11 = shadow_texel_test(b + ivec2(1, 1), lo, hi, receiver, gradient, uv, bias, side);
        sum += mix(mix(t00, t10, w.x), mix(t01, t11, w.x), w.y);
    }
    return sum * 0.25;
}

// The shadow light's factor: 1 - strength in full shadow, 1 in full light;
// cascades by view depth blend into the next over the end of their slice.
float shadow_visibility(vec3 world, vec3 n, vec3 L) {
    int count = clamp(int(round(u.shadow_params.z)), 1, 4);
#if TOVEL_SHADOW_CASCADES
    bool cascaded = u.shadow_atlas.w > 0.5;
#else
    bool cascaded = false;
#endif
    int c = 0;
    float view_depth = 0.0;
    if (cascaded) {
        view_depth = dot(world - u.camera_eye.xyz, u.camera_forward_near.xyz);
        if (view_depth > u.shadow_splits[count - 1]) return 1.0;
        c = count - 1;
        for (int i = 0; i < count; ++i) {
            if (u.shadow_splits[i] >= view_depth) {
                c = i;
                break;
            }
        }
    }
    float v = shadow_cascade_visibility(c, world, n, L);
    if (cascaded && c < count - 1) {
        float previous = c == 0 ? u.camera_forward_near.w : u.shadow_splits[c - 1];
        float split = u.shadow_splits[c];
        float blend_width = max((split - previous) * u.shadow_atlas.z, 0.0001);
        float b = smoothstep(split - blend_width, split, view_depth);
        if (b > 0.0) v = mix(v, shadow_cascade_visibility(c + 1, world, n, L), b);
    }
    return mix(1.0 - u.shadow_params.w, 1.0, v);
}

vec3 octahedral_decode(vec2 v) {
    vec2 e = v * 2.0 - 1.0;
    vec3 d = vec3(e.x, e.y, 1.0 - abs(e.x) - abs(e.y));
    float fold = max(-d.z, 0.0);
    d.x += d.x >= 0.0 ? -fold : fold;
    d.y += d.y >= 0.0 ? -fold : fold;
    return normalize(d);
}

// The filtered occlusion at this pixel: a 3 x 3 neighbourhood of the
// reduced-resolution target around the nearest texel, weighted by distance,
// depth likeness and normal likeness; background taps do not count.
float screen_space_occlusion(vec3 n) {
    ivec2 size = textureSize(ao_geometry_sampler, 0);
    vec2 p = gl_FragCoord.xy * u.ambient_occlusion_params.yz * vec2(size);
    ivec2 nearest = clamp(ivec2(floor(p)), ivec2(0), size - ivec2(1));
    float depth = dot(v_world - u.camera_eye.xyz, u.camera_forward_near.xyz);
    vec3 view_normal = vec3(dot(n, u.camera_right_aspect.xyz), dot(n, u.camera_up_tan_half_fov.xyz),
                            dot(n, u.camera_forward_near.xyz));
    float far_plane = u.clip_far.x;
    float sum = 0.0;
    float total = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            ivec2 t = clamp(nearest + ivec2(x, y), ivec2(0), size - ivec2(1));
            vec4 tap = texelFetch(ao_geometry_sampler, t, 0);
            if (tap.g >= 0.9999) continue;
            vec2 offset = vec2(t) + 0.5 - p;
            float w = exp2(-1.5 * dot(offset, offset)) *
                      exp2(-2.0 * abs(tap.g * far_plane - depth) / max(0.012, depth * 0.002)) *
                      pow(max(dot(view_normal, octahedral_decode(tap.ba)), 0.0), 16.0);
            sum += tap.r * w;
            total += w;
        }
    }
    return total <= 0.00001 ? 1.0 : clamp(sum / total, 0.04, 1.0);
}

vec3 fresnel(float cos_theta, vec3 f0) {
    return f0 + (vec3(1.0) - f0) * pow(1.0 - clamp(cos_theta, 0.0, 1.0), 5.0);
}

// Authored colours (display colours, shape and material base colours, the
// editor's swatches) are sRGB-encoded values, as colour textures are; the
// sampler decodes those, the CPU the material colour (authored_color_to_linear
// where the uniform is set), this the vertex colours, once, so that the display
// composite's gamma gives them back as they were authored. Above 1 a value
// is an intensity beyond white and is taken as it stands.
vec3 authored_to_linear(vec3 c) {
    vec3 v = max(c, vec3(0.0));
    vec3 decoded = mix(pow((v + 0.055) / 1.055, vec3(2.4)), v / 12.92, lessThanEqual(v, vec3(0.04045)));
    return mix(decoded, v, greaterThan(v, vec3(1.0)));
}

void main() {
    int kind = clamp(int(round(v_material.x)), 0, 7);
    bool transparent = kind > 3;
    int model = kind & 3;
    bool layered = model == 3;

    vec4 sampled = base_color_texel(v_texcoord);
    // Layered surfaces carry layer weights in the vertex colour, not a colour.
    vec4 vertex_color = layered ? vec4(1.0) : vec4(authored_to_linear(v_color.rgb), v_color.a);
    // The material colour arrives decoded (see world_lit_uniforms_for_item).
    vec4 material_color = u.material_color;
    vec4 base = vertex_color * material_color * vec4(max(sampled.rgb, vec3(0.0)), sampled.a);
    float alpha = base.a;
    if (u.clip_far.w > 0.0) {
        if (base.a < u.clip_far.w) discard;
        alpha = 1.0;
    }
    vec3 emissive = u.material_emissive_normal_scale.rgb + max(emissive_texel(v_texcoord).rgb, vec3(0.0));
    if (model == 2) {
        frag_color = transparent ? vec4(base.rgb * alpha + emissive, alpha) : vec4(base.rgb + emissive, alpha);
        return;
    }

    float w0 = 1.0, w1 = 0.0, w2 = 0.0;
    vec2 uv1 = v_texcoord, uv2 = v_texcoord;
#if TOVEL_LAYERS
    if (layered) {
        float opacity1 = clamp(v_color.r * u.layer1_params.y, 0.0, 1.0);
        w2 = clamp(v_color.g * u.layer2_params.y, 0.0, 1.0);
        w1 = opacity1 * (1.0 - w2);
        w0 = 1.0 - w1 - w2;
        uv1 = v_texcoord * u.layer1_uv.xy + u.layer1_uv.zw;
        uv2 = v_texcoord * u.layer2_uv.xy + u.layer2_uv.zw;
    }
#endif

    vec3 n = v_normal;
    n = dot(n, n) < 1e-6 ? vec3(0.0, 1.0, 0.0) : normalize(n);
    vec3 t = v_tangent.xyz - n * dot(n, v_tangent.xyz);
    if (dot(t, t) <= 1e-6) {
        vec3 ref = abs(n.x) > 0.75 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
        t = normalize(cross(ref, n));
    } else {
        t = normalize(t);
    }
    vec3 b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
    vec3 tn = tangent_normal(texture(normal_sampler, v_texcoord), u.material_emissive_normal_scale.w) * w0;
#if TOVEL_LAYERS
    if (layered) {
        tn += tangent_normal(texture(layer1_normal_sampler, uv1), u.layer1_params.x) * w1;
        tn += tangent_normal(texture(layer2_normal_sampler, uv2), u.layer2_params.x) * w2;
    }
#endif
    tn = dot(tn, tn) <= 1e-6 ? vec3(0.0, 0.0, 1.0) : normalize(tn);
    vec3 normal = normalize(t * tn.x + b * tn.y + n * tn.z);
    vec3 view = normalize(u.camera_eye.xyz - v_world);

    float roughness = v_material.y *
        mapped(roughness_texel(v_texcoord), u.uv_offset.z, u.scalar_texture_mapping.x, u.scalar_texture_mapping.y) * w0;
    float metallic = v_material.z *
        mapped(metallic_texel(v_texcoord), u.uv_offset.w, u.scalar_texture_mapping.z, u.scalar_texture_mapping.w) * w0;
    float layer_occlusion = 0.0;
    vec3 layer_surface = vec3(0.0);
#if TOVEL_LAYERS
    if (layered) {
        vec4 m1 = texture(layer1_mask_sampler, uv1);
        vec4 m2 = texture(layer2_mask_sampler, uv2);
        float r1 = u.layer1_params.z > 0.5 ? 1.0 - m1.a : m1.a;
        float r2 = u.layer2_params.z > 0.5 ? 1.0 - m2.a : m2.a;
        roughness += r1 * w1 + r2 * w2;
        metallic += m1.r * w1 + m2.r * w2;
        layer_occlusion = m1.g * w1 + m2.g * w2;
        layer_surface = max(texture(layer1_base_color_sampler, uv1).rgb, vec3(0.0)) * w1 +
                        max(texture(layer2_base_color_sampler, uv2).rgb, vec3(0.0)) * w2;
    }
#endif
    roughness = clamp(roughness, 0.04, 1.0);
    metallic = clamp(metallic, 0.0, 1.0);

    float s = 1.0;
#if TOVEL_SCREEN_OCCLUSION
    if (u.ambient_occlusion_params.x > 0.5) s = screen_space_occlusion(n);
#endif
    float screen_occlusion = clamp(1.0 - (1.0 - s) * u.ambient_occlusion_params.w, 0.06, 1.0);
    float material_occlusion = mix(1.0, mapped(occlusion_texel(v_texcoord), u.material_occlusion.x,
                                               u.material_occlusion.y, u.material_occlusion.z),
                                   clamp(u.material_occlusion.w, 0.0, 1.0)) * w0 + layer_occlusion;
    float ao = clamp(screen_occlusion * material_occlusion, 0.06, 1.0);
    float direct_occlusion = mix(1.0, ao, 0.45);

    vec3 surface = base.rgb * w0 + layer_surface;
    bool pbr = model == 1 || model == 3;
    vec3 f0 = mix(vec3(0.04), surface, metallic);
    vec3 ambient = u.ambient_light_count.rgb;
    vec3 result = pbr ? (surface * (1.0 - metallic * 0.65) + f0 * 0.12) * ambient * ao : surface * ambient * ao;
    vec3 specular_sum = vec3(0.0);
    if (transparent) {
        specular_sum = fresnel(max(dot(normal, view), 0.0001), f0) * (1.0 - roughness) * ambient * ao;
    }

    int count = clamp(int(round(u.ambient_light_count.w)), 0, 8);
    int iterations = max(count, 1);
    int shadow_light = int(round(u.shadow_params.x)) - 1;
    for (int i = 0; i < iterations; ++i) {
        vec3 L;
        vec3 radiance;
        // Only the shadow light is shadowed; without a shadow frame
        // (shadow_params.x = 0) no light is.
        float visibility = 1.0;
        if (count == 0) {
            L = normalize(vec3(0.4, 0.72, 0.58));
            radiance = vec3(0.72);
        } else {
            vec4 position_kind = u.lights[i * 3];
            vec4 direction_range = u.lights[i * 3 + 1];
            vec4 color_intensity = u.lights[i * 3 + 2];
            if (position_kind.w >= 0.5) {
                L = normalize(direction_range.xyz);
                radiance = color_intensity.rgb * color_intensity.w * 0.85;
            } else {
                vec3 offset = position_kind.xyz - v_world;
                float d = length(offset);
                if (d <= 0.0001) continue;
                L = offset / d;
                float a = clamp(1.0 - d / max(direction_range.w, 0.0001), 0.0, 1.0);
                radiance = color_intensity.rgb * color_intensity.w * a * a * 1.8;
            }
        }
#if TOVEL_SHADOWS
        if (count > 0 && i == shadow_light) visibility = shadow_visibility(v_world, n, L);
#endif
        float factor = visibility * direct_occlusion;
        vec3 H = normalize(view + L);
        vec3 diffuse;
        vec3 specular;
        if (pbr) {
            float NdotL = max(dot(normal, L), 0.0);
            float NdotV = max(dot(normal, view), 0.0001);
            float NdotH = max(dot(normal, H), 0.0);
            float a = max(roughness * roughness, 0.0025);
            float a2 = a * a;
            float q = NdotH * NdotH * (a2 - 1.0) + 1.0;
            float D = a2 / max(PI * q * q, 0.0001);
            float k = (roughness + 1.0) * (roughness + 1.0) * 0.125;
            float G = NdotV / max(NdotV * (1.0 - k) + k, 0.0001) * (NdotL / max(NdotL * (1.0 - k) + k, 0.0001));
            vec3 F = fresnel(dot(view, H), f0);
            specular = D * G * F / max(4.0 * NdotV * NdotL, 0.0001) * radiance * NdotL;
            diffuse = (vec3(1.0) - F) * (1.0 - metallic) * surface / PI * radiance * NdotL;
        } else {
            float power = mix(96.0, 8.0, roughness);
            diffuse = surface * max(dot(normal, L), 0.0) * radiance;
            specular = mix(vec3(1.0), surface, metallic) * pow(max(dot(normal, H), 0.0), power) *
                       mix(0.16, 0.55, metallic) * radiance;
        }
        if (transparent) {
            result += diffuse * factor;
            specular_sum += specular * factor;
        } else {
            result += (diffuse + specular) * factor;
        }
    }
    if (transparent) {
        frag_color = vec4(max(result * alpha + specular_sum + emissive, vec3(0.0)), alpha);
    } else {
        frag_color = vec4(max(result + emissive, vec3(0.0)), alpha);
    }
}
)";

// The order of the pieces matters because GLSL needs declarations before use: the uniform block u
// and the outputs come first, then the helpers that read and write them, then main. Binding 0 here
// and binding 1 in fragment_source match the two uniform block slots set by world_lit_desc.
std::string vertex_source(const char* main_source, bool skinned) {
    std::string s = "#version 450 core\n" + world_uniform_block_glsl(0, "WorldUniformsVertex");
    s += kVertexOutputs;
    s += kVertexCommon;
    // Binding 2 is the next free uniform slot after the two world blocks;
    // make_world_lit_skinned_shader_desc declares the same slot.
    if (skinned) s += skinning_glsl(2);
    s += main_source;
    return s;
}

// The switch of each feature, in WorldLitFeature's bit order.
constexpr const char* kFeatureSwitches[kWorldLitFeatureCount] = {
    "TOVEL_SCREEN_OCCLUSION", "TOVEL_SHADOWS",      "TOVEL_SHADOW_CASCADES", "TOVEL_LAYERS",       "TOVEL_BASE_COLOR_MAP",
    "TOVEL_ROUGHNESS_MAP",    "TOVEL_METALLIC_MAP", "TOVEL_EMISSIVE_MAP",    "TOVEL_OCCLUSION_MAP",
};

// A variant fixes at compile time what its items may use. With a map switch off, the texel
// function returns a constant, so an item that has a real texture there would lose it. With
// TOVEL_LAYERS off, a layered material keeps w0 = 1 and shows just its base layer.
// TOVEL_SHADOW_CASCADES matters only together with TOVEL_SHADOWS, and without it cascade 0 serves
// at every distance.
std::string fragment_source(WorldLitVariant variant) {
    // GLSL requires the version line before anything else, so the switches come after it.
    std::string s = "#version 450 core\n";
    for (std::uint32_t bit = 0; bit < kWorldLitFeatureCount; ++bit) {
        // Each switch is defined as 0 or 1 and never left out, because GLSL rejects an undefined
        // name in #if. Variant 3, for example, sets bits 0 and 1, which turns on screen occlusion
        // and shadows and leaves the other seven at 0.
        s += std::string("#define ") + kFeatureSwitches[bit] + ((variant & (1u << bit)) != 0 ? " 1\n" : " 0\n");
    }
    // The shader body comes last because its functions read u and test the switches. In its
    // cascade blending, a slice from depth 10 to 30 with shadow_atlas.z = 0.2 has a blend width of
    // 4, so from 26 to 30 it fades into the next cascade, half and half at 28. Beyond the last
    // split nothing is shadowed.
    return s + world_uniform_block_glsl(1, "WorldUniformsFragment") + kFragmentSource;
}

// The sources live as long as the process: descriptions point into them.
const std::string& world_fragment_source(WorldLitVariant variant) {
    // Each variant's text is built on first request and then reused. A map keeps its elements in
    // place when others are inserted, and no entry is erased or changed, so the returned reference
    // stays valid after the lock is released.
    static std::map<WorldLitVariant, std::string> sources;
    static std::mutex mutex;
    // The lock covers both the lookup and the insertion, so two threads asking for the same new
    // variant cannot modify the map at once.
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = sources.find(variant);
    if (found == sources.end()) found = sources.emplace(variant, fragment_source(variant)).first;
    return found->second;
}

// The description stores the character pointers of both sources and copies no text. The vertex
// string must therefore outlive every use of the description; both callers pass a function-local
// static. A temporary string here would leave a dangling pointer.
sg_shader_desc world_lit_desc(const std::string& vertex, WorldLitVariant variant, const char* label) {
    sg_shader_desc d{};
    d.vertex_func.source = vertex.c_str();
    d.fragment_func.source = world_fragment_source(variant).c_str();
    // The block is 68 vectors of 16 bytes, 1088 in total, counting 16 for the four shadow arrays
    // and 24 for the lights. Adding a member means changing this size for both stages.
    d.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, 1088};
    // The fragment stage reads several fields by convention. shadow_params.x is a light index plus
    // one, so 0 means no light casts a shadow and 1 means light 0. shadow_params.w is the shadow
    // strength: 0.6 leaves 0.4 of the light in full shadow. Texture channel selectors also count
    // from one, with 1 for red and 4 for alpha, and are clamped to that range. With a light count
    // of 0, one fixed directional light is used, without shadows.
    d.uniform_blocks[1] = {SG_SHADERSTAGE_FRAGMENT, 1088};
    // Slot 7 is skipped because the skinned vertex stage binds its JointPalette buffer there. Slot
    // 0 is the shadow atlas, which holds up to four cascades as two by two tiles: cascade 3 lies
    // at column 1, row 1. Slot 1 is the occlusion target, whose channels are read as occlusion,
    // depth divided by the far plane, and an octahedrally packed normal in the last two.
    const int texture_slots[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14};
    // The names run parallel to texture_slots and must match the sampler names in kFragmentSource.
    // They are string literals, so the pointers remain good after this array goes out of scope.
    const char* names[] = {"shadow_map_sampler",        "ao_geometry_sampler",   "base_color_sampler",
                           "normal_sampler",            "roughness_sampler",     "metallic_sampler",
                           "emissive_sampler",          "occlusion_sampler",     "layer1_base_color_sampler",
                           "layer1_normal_sampler",     "layer1_mask_sampler",   "layer2_base_color_sampler",
                           "layer2_normal_sampler",     "layer2_mask_sampler"};
    // There is one sampler for each texture slot up to 8; the layer slots from 9 on get none of
    // their own.
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 8}) d.samplers[slot].stage = SG_SHADERSTAGE_FRAGMENT;
    // All 14 textures are declared whatever the variant, so the same set of bindings fits each
    // variant even where a switch removes the sampling code.
    for (int i = 0; i < 14; ++i) {
        const int view = texture_slots[i];
        d.views[view].texture.stage = SG_SHADERSTAGE_FRAGMENT;
        // Layer textures share the base-colour sampler.
        const int sampler = view >= kLayer1BaseColorSlot ? kBaseColorSlot : view;
        // Pair numbers are dense while view numbers have a gap: i = 7 pairs view 8 with sampler 8,
        // and i = 8 pairs view 9, the first layer texture, with the base-colour sampler. Filter
        // and wrap settings of the base colour therefore apply to the layers as well.
        d.texture_sampler_pairs[i] = {SG_SHADERSTAGE_FRAGMENT, static_cast<uint8_t>(view), static_cast<uint8_t>(sampler),
                                      names[i]};
    }
    d.label = label;
    return d;
}

const char* const kSceneDisplayFragment = R"(#version 450 core
in vec2 uv;
layout(location = 0) out vec4 frag_color;
layout(binding = 0) uniform sampler2D scene_color_sampler;
layout(binding = 1) uniform sampler2D bloom_color_sampler;

vec3 aces_tonemap(vec3 c) {
    return clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
    vec3 scene = max(texture(scene_color_sampler, uv).rgb, vec3(0.0));
    vec3 bloom = max(texture(bloom_color_sampler, uv).rgb, vec3(0.0));
    vec3 c = (scene + 0.15 * bloom) * 0.9;
    frag_color = vec4(pow(aces_tonemap(c), vec3(1.0 / 2.2)), 1.0);
}
)";

} // namespace

// CPU counterpart of authored_to_linear in the fragment shader. The two must use the same curve,
// since material and vertex colours are multiplied together there. An input of 0.5 gives about
// 0.214; negative input gives 0.
float authored_color_to_linear(float channel) {
    const float c = std::max(channel, 0.0f);
    // Values above 1 are intensities and pass unchanged. The curve also yields 1 at 1, so there is
    // no jump at the border.
    if (c > 1.0f) return c;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Draws one oversized triangle from three vertices without any vertex buffer. Its corners are (-1,
// -1), (3, -1) and (-1, 3), so it covers the whole viewport without a diagonal seam. uv runs from
// 0 to 1 across the visible part, with 0 at clip y = 1, so v grows as clip y falls. The draw call
// must ask for exactly three vertices.
const char* const kFullscreenVertexSource = R"(#version 450 core
out vec2 uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The caller chooses the binding and the block name, but the instance name stays u, so shared GLSL
// can read the fields in either stage. Two stages of one program need different block names if
// they use different bindings.
std::string world_uniform_block_glsl(int binding, const char* block_name) {
    std::string s = "layout(std140, binding = " + std::to_string(binding) + ") uniform " + block_name + " {\n";
    // Every member is a vec4 or an array of them, so std140 adds no padding and the offsets follow
    // directly from the order. Each light takes three consecutive vectors: light 2 occupies
    // lights[6] to lights[8]. A smaller type such as float or vec3 would bring in alignment rules
    // that the CPU side has to copy.
    s += TOVEL_WORLD_UNIFORM_MEMBERS;
    s += "} u;\n";
    return s;
}

// Declares the per-draw animation state and the functions that read the joint palette. In
// frames_and_joint_count, x and y are the two frames mixed by blend.x, z is the number of joints
// per frame, and w enables skinning when nonzero. A nonzero transition_frames.z adds an earlier
// pose, mixed from its own two frames by blend.y; blend.z then moves from that pose at 0 to the
// current one at 1.
std::string skinning_glsl(int uniform_binding) {
    std::string s = "layout(std140, binding = " + std::to_string(uniform_binding) +
                    ") uniform SkinUniforms {\n    uvec4 frames_and_joint_count;\n    uvec4 transition_frames;\n"
                    "    vec4 blend;\n} skin;\n";
    // These functions use skin, so they follow its block. A joint matrix is four palette vectors,
    // stored frame after frame: with 30 joints, joint 5 of frame 2 starts at (2 * 30 + 5) * 4 =
    // 260. A joint index past the end is clamped to the last joint, but the frame index is not
    // checked, so the caller must keep it within the palette. skinned_point follows the weighting
    // rules of kSkinnedVertexMain; change both together, or positions from the two will differ.
    s += kSkinningFunctions;
    return s;
}

// Built once on the first call and kept until the process exits, which is what lets descriptions
// point into it.
const std::string& world_lit_vertex_source() {
    static const std::string s = vertex_source(kVertexMain, false);
    return s;
}

const std::string& world_lit_skinned_vertex_source() {
    static const std::string s = vertex_source(kSkinnedVertexMain, true);
    return s;
}

// The vertex source is the same for each variant; the variant changes only the fragment stage. The
// label is shared too, so it does not tell variants apart in a debugger.
sg_shader_desc make_world_lit_shader_desc(WorldLitVariant variant) {
    return world_lit_desc(world_lit_vertex_source(), variant, "tovel-world-lit-shader");
}

// Starts from the common lit description and adds the two inputs that only the skinned vertex
// stage has. The fragment stage is the same text as for unskinned items, so both shade alike.
sg_shader_desc make_world_lit_skinned_shader_desc(WorldLitVariant variant) {
    sg_shader_desc d = world_lit_desc(world_lit_skinned_vertex_source(), variant, "vorn-world-lit-gpu-skinned-shader");
    // SkinUniforms is three 16-byte vectors, 48 bytes, at the slot passed to skinning_glsl in
    // vertex_source.
    d.uniform_blocks[2] = {SG_SHADERSTAGE_VERTEX, 48};
    // The flag marks the buffer as read-only, matching the readonly qualifier in the GLSL. The
    // slot constant has to equal the binding 7 written there.
    d.views[kJointPaletteSlot].storage_buffer = {SG_SHADERSTAGE_VERTEX, true};
    return d;
}

// Both sources are string literals, so the returned description stays usable for the whole run. It
// has no uniform block: exposure, bloom strength and gamma are constants in the shader text, and
// changing them means rebuilding the shader.
sg_shader_desc make_scene_display_shader_desc() {
    sg_shader_desc d{};
    d.vertex_func.source = kFullscreenVertexSource;
    d.fragment_func.source = kSceneDisplayFragment;
    d.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    // The shader samples the bloom texture without any switch, so a view has to be bound here even
    // when there is no bloom to add; a black one contributes nothing.
    d.views[1].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    d.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    // Scene and bloom share sampler 0. It filters linearly, so a bloom image of lower resolution
    // than the framebuffer is smoothed as it is enlarged.
    d.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, "scene_color_sampler"};
    d.texture_sampler_pairs[1] = {SG_SHADERSTAGE_FRAGMENT, 1, 0, "bloom_color_sampler"};
    d.label = "tovel-scene-display-shader";
    return d;
}

} // namespace tovel::runtime

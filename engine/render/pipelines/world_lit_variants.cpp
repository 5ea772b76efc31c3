/*
 * Chooses a shader variant for a draw and builds its pipeline on first use.
 * world_lit_frame_features derives the bits a whole frame shares, world_lit_draw_variant adds
 * those of one draw's textures and layers, and world_lit_pipeline looks the result up in a
 * process-wide map, falling back to the full pipeline when the variant cannot be had.
 * create_world_lit_pipelines has to run first, because the full pipelines are both the fallback
 * and the condition for building a variant. destroy_world_lit_pipelines empties the map along with
 * the full set.
 */
#include "engine/render/pipelines/world_lit_variants.hpp"

#include "engine/assets/material_textures.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace tovel::runtime {

namespace {

// At most this many variants beside the full one: each holds two shaders
// and up to twenty pipelines of the device's fixed pools, which the other
// passes draw on too. Later variants draw with the full shader.
constexpr std::size_t kMaxVariants = 12;
// WorldLitGeometry values index arrays of this size, so a new geometry kind must raise it.
constexpr std::size_t kGeometryKinds = 5;

// The shaders and pipelines of one variant, by surface pass and then geometry kind. An id of 0
// alone cannot tell "not made yet" from "failed", so the tried flags record the attempt.
struct VariantObjects {
    sg_shader shader{};
    sg_shader skinned_shader{};
    bool shader_tried = false;
    bool skinned_tried = false;
    std::array<std::array<sg_pipeline, kGeometryKinds>, 4> pipelines{};
    std::array<std::array<bool, kGeometryKinds>, 4> tried{};
};

// Variants other than the full one, by their feature bits.
std::map<WorldLitVariant, VariantObjects>& variant_objects() {
    static std::map<WorldLitVariant, VariantObjects> variants;
    return variants;
}

struct PassFamily {
    GeometryPipelineStyle style;
    GeometryPipelineLabels labels;
};

// The pipeline style and labels of a surface pass.
PassFamily pass_family(RenderSurfacePass pass) {
    // Read when a pipeline is made and fixed in it from then on. After a format change the
    // pipelines have to be destroyed and created again, cached variants included.
    const RendererFormats& formats = renderer_frame_state().formats;
    switch (pass) {
    case RenderSurfacePass::DecalCutout:
        return {{formats.scene_color, formats.framebuffer_depth, false, true, sg_blend_state{}},
                {"vorn-world-lit-decal-cutout-pipeline", "vorn-world-lit-decal-cutout-indexed-pipeline",
                 "vorn-world-lit-decal-cutout-skinned-pipeline", "vorn-world-lit-decal-cutout-skinned-indexed-pipeline"}};
    case RenderSurfacePass::DecalBlend:
        return {{formats.scene_color, formats.framebuffer_depth, false, true, alpha_blend()},
                {"vorn-world-lit-decal-blend-pipeline", "vorn-world-lit-decal-blend-indexed-pipeline",
                 "vorn-world-lit-decal-blend-skinned-pipeline", "vorn-world-lit-decal-blend-skinned-indexed-pipeline"}};
    // The one pass with premultiplied blending, and its blend mode is the one for which
    // world_lit_material_params adds 4 to the kind. Decal blend uses plain alpha blending.
    case RenderSurfacePass::Transparent:
        return {{formats.scene_color, formats.framebuffer_depth, false, false, premultiplied_blend()},
                {"vorn-world-lit-transparent-pipeline", "vorn-world-lit-transparent-indexed-pipeline",
                 "vorn-world-lit-transparent-skinned-pipeline", "vorn-world-lit-transparent-skinned-indexed-pipeline"}};
    default:
        return {{formats.scene_color, formats.framebuffer_depth, true, false, alpha_blend()},
                {"tovel-world-lit-pipeline", "tovel-world-lit-indexed-pipeline", "vorn-world-lit-gpu-skinned-pipeline",
                 "vorn-world-lit-gpu-skinned-indexed-pipeline"}};
    }
}

sg_pipeline& in_set(GeometryPipelineSet& set, WorldLitGeometry geometry) {
    switch (geometry) {
    case WorldLitGeometry::retained: return set.retained;
    case WorldLitGeometry::indexed: return set.indexed;
    case WorldLitGeometry::skinned: return set.skinned;
    case WorldLitGeometry::skinned_indexed: return set.skinned_indexed;
    default: return set.plain;
    }
}

bool skinned(WorldLitGeometry geometry) {
    return geometry == WorldLitGeometry::skinned || geometry == WorldLitGeometry::skinned_indexed;
}

// The shader a variant's geometry kind draws with, made on first use; 0 when
// it cannot be made.
sg_shader variant_shader(VariantObjects& objects, WorldLitVariant variant, bool skinned_geometry) {
    sg_shader& shader = skinned_geometry ? objects.skinned_shader : objects.shader;
    bool& tried = skinned_geometry ? objects.skinned_tried : objects.shader_tried;
    // The plain and skinned shaders are tracked apart, so a variant that draws no skinned geometry
    // does not build the skinned one.
    if (!tried) {
        tried = true;
        const sg_shader_desc desc =
            skinned_geometry ? make_world_lit_skinned_shader_desc(variant) : make_world_lit_shader_desc(variant);
        shader = sg_make_shader(&desc);
        // A shader that failed to build can still have a nonzero id, so its state is checked too.
        // Destroying it frees its place in the pool, and the zeroed handle sends the caller to the
        // full shader.
        if (shader.id != 0 && sg_query_shader_state(shader) != SG_RESOURCESTATE_VALID) {
            sg_destroy_shader(shader);
            shader = {};
        }
    }
    return shader;
}

sg_pipeline make_pipeline(sg_shader shader, RenderSurfacePass pass, WorldLitGeometry geometry) {
    const PassFamily family = pass_family(pass);
    switch (geometry) {
    case WorldLitGeometry::retained:
        return make_geometry_pipeline(shader, VertexLayout::packed, false, family.style, family.labels.plain);
    case WorldLitGeometry::indexed:
        return make_geometry_pipeline(shader, VertexLayout::packed, true, family.style, family.labels.indexed);
    case WorldLitGeometry::skinned:
        return make_geometry_pipeline(shader, VertexLayout::packed_skinned, false, family.style, family.labels.skinned);
    case WorldLitGeometry::skinned_indexed:
        return make_geometry_pipeline(shader, VertexLayout::packed_skinned, true, family.style,
                                      family.labels.skinned_indexed);
    // Shares its label with the retained kind but reads the full vertex layout where that one
    // reads the packed layout.
    default:
        return make_geometry_pipeline(shader, VertexLayout::full, false, family.style, family.labels.plain);
    }
}

// Pipelines go before the shaders they were made from. The tried flags stay set, so the entry must
// be dropped afterwards, as destroy_world_lit_pipelines does; if kept, it would not be built
// again.
void destroy_variant(VariantObjects& objects) {
    for (auto& pass : objects.pipelines) {
        for (sg_pipeline& pipeline : pass) destroy_handle(pipeline, sg_destroy_pipeline);
    }
    destroy_handle(objects.skinned_shader, sg_destroy_shader);
    destroy_handle(objects.shader, sg_destroy_shader);
}

// A slot reads its texture unless the view bound there is the white or
// black fallback the variant's constant stands for.
WorldLitVariant map_features(const sg_bindings& b) {
    // A bit is dropped only on an exact match with the slot's fallback view. If the fallback
    // itself has id 0, or nothing is bound, the texture read stays in: the doubtful case costs
    // time, not correctness.
    const MaterialTextures& fallbacks = material_textures();
    const std::pair<int, std::pair<std::uint32_t, sg_view>> slots[] = {
        {kBaseColorSlot, {kBaseColorMapFeature, fallbacks.white}},
        {kRoughnessSlot, {kRoughnessMapFeature, fallbacks.white}},
        {kMetallicSlot, {kMetallicMapFeature, fallbacks.white}},
        {kEmissiveSlot, {kEmissiveMapFeature, fallbacks.black}},
        {kOcclusionSlot, {kOcclusionMapFeature, fallbacks.white}},
    };
    WorldLitVariant features = 0;
    for (const auto& [slot, map] : slots) {
        const sg_view bound = b.views[slot];
        if (map.second.id == 0 || bound.id != map.second.id) features |= map.first;
    }
    return features;
}

} // namespace

// Works from the finished camera block, so it sees the same values as the shader. The cascade bit
// is set only together with the shadow bit. A shadow on light 0 is stored as 1 and passes the
// test; the default 0 does not.
WorldLitVariant world_lit_frame_features(const WorldLitUniforms& camera) {
    WorldLitVariant features = 0;
    if (camera.ambient_occlusion_params[0] > 0.5f) features |= kScreenOcclusionFeature;
    // The shader looks the shadow light up when a light is counted and the
    // shadow light's index (stored plus one) rounds to 1 or more; a half
    // may round either way, so it counts.
    if (camera.ambient_light_count[3] >= 0.5f && camera.shadow_params[0] >= 0.5f) {
        features |= kShadowsFeature;
        if (camera.shadow_atlas[3] > 0.5f) features |= kShadowCascadesFeature;
    }
    return features;
}

bool world_lit_kind_layered(float kind) {
    // A NaN or infinity cannot be rounded to a kind, so the layers stay in.
    if (!std::isfinite(kind)) return true;
    // Either neighbour of a half, as the shader's round may take either.
    for (const float whole : {std::floor(kind), std::ceil(kind)}) {
        // The low two bits are the surface model and 4 marks blending, so 3 and 7 are layered. A
        // kind of 2.5 tests 2 and then 3, and counts as layered; 9 is clamped to 7 and counts too.
        const int clamped = static_cast<int>(std::clamp(whole, 0.0f, 7.0f));
        if ((clamped & 3) == 3) return true;
    }
    return false;
}

WorldLitVariant world_lit_draw_variant(WorldLitVariant frame, const WorldLitUniforms& uniforms,
                                       const sg_bindings& bindings, bool vertex_layers) {
    // Bits are only ever added to the frame's set. A frame with screen occlusion (1) and shadows
    // without cascades (2), drawing an unlayered surface with just a base colour texture (16),
    // gives 19. vertex_layers lets the caller ask for layers that the uniforms' kind does not
    // show.
    WorldLitVariant variant = frame | map_features(bindings);
    if (vertex_layers || world_lit_kind_layered(uniforms.material_params[0])) variant |= kLayersFeature;
    return variant;
}

WorldLitGeometry retained_world_lit_geometry(bool indexed, bool skinned_geometry) {
    if (skinned_geometry) return indexed ? WorldLitGeometry::skinned_indexed : WorldLitGeometry::skinned;
    return indexed ? WorldLitGeometry::indexed : WorldLitGeometry::retained;
}

sg_pipeline world_lit_pipeline(RenderSurfacePass pass, WorldLitVariant variant, WorldLitGeometry geometry) {
    const auto index = static_cast<std::size_t>(pass);
    RendererGpu& gpu = renderer_gpu();
    // Fetched first because each failure below returns it. If it is missing itself, the 0 handle
    // is returned and no variant is built.
    const sg_pipeline full = in_set(gpu.world_lit[index], geometry);
    // Stray high bits would otherwise make separate map entries for the same shader.
    variant &= kFullWorldLitVariant;
    if (variant == kFullWorldLitVariant || full.id == 0) return full;
    auto& variants = variant_objects();
    auto found = variants.find(variant);
    if (found == variants.end()) {
        // The limit stops new entries only; variants already in the map are still found. An entry
        // whose shader failed keeps its place until the map is cleared.
        if (variants.size() >= kMaxVariants) return full;
        found = variants.emplace(variant, VariantObjects{}).first;
    }
    VariantObjects& objects = found->second;
    const auto kind = static_cast<std::size_t>(geometry);
    sg_pipeline& pipeline = objects.pipelines[index][kind];
    // Made once, whether or not it succeeds: what cannot be made is drawn
    // by the full shader, not retried every draw.
    if (!objects.tried[index][kind]) {
        objects.tried[index][kind] = true;
        const sg_shader shader = variant_shader(objects, variant, skinned(geometry));
        if (shader.id != 0) {
            pipeline = make_pipeline(shader, pass, geometry);
            if (pipeline.id != 0 && sg_query_pipeline_state(pipeline) != SG_RESOURCESTATE_VALID) {
                sg_destroy_pipeline(pipeline);
                pipeline = {};
            }
        }
    }
    return pipeline.id != 0 ? pipeline : full;
}

// Overwrites the stored handles, so a second call needs destroy_world_lit_pipelines before it. The
// loop index is cast to RenderSurfacePass, which ties the table's order to that enum.
void create_world_lit_pipelines() {
    RendererGpu& gpu = renderer_gpu();
    const sg_shader_desc lit_desc = make_world_lit_shader_desc();
    gpu.world_lit_shader = sg_make_shader(&lit_desc);
    const sg_shader_desc skinned_desc = make_world_lit_skinned_shader_desc();
    gpu.world_lit_skinned_shader = sg_make_shader(&skinned_desc);
    for (std::size_t pass = 0; pass < gpu.world_lit.size(); ++pass) {
        const PassFamily family = pass_family(static_cast<RenderSurfacePass>(pass));
        gpu.world_lit[pass] =
            make_geometry_pipeline_set(gpu.world_lit_shader, gpu.world_lit_skinned_shader, family.style, family.labels);
    }
}

void destroy_world_lit_pipelines() {
    for (auto& [variant, objects] : variant_objects()) destroy_variant(objects);
    // Clearing also forgets the tried flags, so variants can be built again after the next create.
    variant_objects().clear();
    RendererGpu& gpu = renderer_gpu();
    for (int pass = 1; pass < 4; ++pass) destroy_geometry_pipeline_set(gpu.world_lit[pass]);
    destroy_geometry_pipeline_set(gpu.world_lit[0]);
    destroy_handle(gpu.world_lit_skinned_shader, sg_destroy_shader);
    destroy_handle(gpu.world_lit_shader, sg_destroy_shader);
}

} // namespace tovel::runtime

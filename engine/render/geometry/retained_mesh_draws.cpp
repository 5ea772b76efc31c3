/*
 * Turns render items into draws of their resident mesh buffers. resolve_retained_submissions pairs
 * each item with its buffer and decides whether it is drawn indexed and skinned; the other
 * functions take that list and split each submission through for_each_retained_submesh, applying
 * the material slot to a copy of the item before judging its pass or decal state.
 * draw_retained_mesh_items sorts and draws one lit surface pass, while
 * draw_retained_geometry_submeshes draws plain geometry in submission order. Submissions only
 * borrow their item and buffer, so both must outlive the list.
 */
#include "engine/render/geometry/retained_mesh_draws.hpp"

#include "engine/assets/material_textures.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_draw_metadata.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/geometry/skinning_uniforms.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"

#include <algorithm>
#include <functional>

namespace tovel::runtime {

namespace {

// One submesh accepted for the current pass. It stores the material slot rather than the
// slot-applied item, so the draw loop resolves the material again; `submission` points into the
// caller's span.
struct SurfaceDraw {
    const RetainedMeshDrawSubmission* submission = nullptr;
    std::optional<std::uint32_t> slot;
    std::int32_t first = 0;
    std::int32_t count = 0;
    RenderSurfacePass pass = RenderSurfacePass::Opaque;
    std::int32_t decal_order = 0;
    std::uint64_t sequence = 0;
};

} // namespace

// Submesh ranges count indices, so a buffer without indices ignores them and is visited whole.
// Empty ranges are passed on too: the two draw functions drop counts below 1 themselves.
void for_each_retained_submesh(const RetainedMeshDrawSubmission& s,
                        const std::function<void(std::optional<std::uint32_t>, std::int32_t, std::int32_t)>& visit) {
    const MeshDrawMetadata* metadata = s.item->mesh_draw_metadata.get();
    if (s.indexed && metadata != nullptr && !metadata->submeshes.empty()) {
        for (const MeshSubmesh& range : metadata->submeshes) {
            visit(range.material_slot, static_cast<std::int32_t>(range.first_index),
                  static_cast<std::int32_t>(range.index_count));
        }
        return;
    }
    std::optional<std::uint32_t> slot;
    if (metadata != nullptr && !metadata->material_slots.empty()) slot = 0u;
    const std::uint32_t count = s.indexed ? s.buffer->index_count : s.buffer->vertex_count;
    visit(slot, 0, static_cast<std::int32_t>(count));
}

// Sets only the fields the submission needs and clears none, so callers start from zeroed
// bindings; otherwise an index buffer or skin stream from an earlier draw would remain in place.
void bind_retained_submission(sg_bindings& b, const RetainedMeshDrawSubmission& s) {
    b.vertex_buffers[0] = s.buffer->vertex_buffer;
    b.vertex_buffer_offsets[0] = static_cast<int>(s.buffer->vertex_offset);
    if (s.indexed) {
        b.index_buffer = s.buffer->index_buffer;
        b.index_buffer_offset = static_cast<int>(s.buffer->index_offset);
    }
    if (s.skinned) {
        b.vertex_buffers[1] = s.buffer->skin_buffer;
        b.vertex_buffer_offsets[1] = static_cast<int>(s.buffer->skin_offset);
        b.views[kJointPaletteSlot] = s.buffer->animation_view;
    }
}

void draw_retained_geometry_submeshes(std::span<const RetainedMeshDrawSubmission> submissions,
                                      const GeometryPipelineSet& pipelines, const WorldLitUniforms& base,
                                      bool world_to_fragment, int skin_slot,
                                      const std::function<bool(const RenderItem&)>& include) {
    // Within one pipeline set the (indexed, skinned) pair identifies the pipeline, so comparing
    // pairs is enough to skip repeated applies. It starts empty and is filled only when something
    // is drawn, which makes the first real draw apply its pipeline.
    std::optional<std::pair<bool, bool>> applied;
    for (const RetainedMeshDrawSubmission& s : submissions) {
        // The filter sees the item as submitted, before any material slot is applied, so it
        // accepts or refuses all submeshes together.
        if (!include(*s.item)) continue;
        const sg_pipeline pipeline = retained_pipeline_for(pipelines, s.indexed, s.skinned);
        if (pipeline.id == 0) continue;
        for_each_retained_submesh(s, [&](std::optional<std::uint32_t> slot, std::int32_t first, std::int32_t count) {
            if (count < 1) return;
            const RenderItem item = render_item_for_material_slot(*s.item, slot);
            if (item.material.is_decal()) return;
            if (!applied || *applied != std::pair{s.indexed, s.skinned}) {
                sg_apply_pipeline(pipeline);
                applied = std::pair{s.indexed, s.skinned};
            }
            sg_bindings b{};
            bind_retained_submission(b, s);
            sg_apply_bindings(&b);
            const WorldLitUniforms uniforms = world_lit_uniforms_for_item(base, item);
            const sg_range range{&uniforms, sizeof uniforms};
            sg_apply_uniforms(0, &range);
            if (world_to_fragment) sg_apply_uniforms(1, &range);
            if (s.skinned) {
                const SkinUniforms skin = gpu_skinning_uniforms_for_item(item, *s.buffer);
                const sg_range skin_range{&skin, sizeof skin};
                sg_apply_uniforms(skin_slot, &skin_range);
            }
            sg_draw(first, count, 1);
        });
    }
}

// A lookup has a side effect: it stamps last_used_frame with the current frame index. The returned
// pointer refers to the entry in the shared buffer map and is good only while that entry stays
// there.
const RetainedMeshBuffer* retained_mesh_buffer_for_item(const RenderItem& item) {
    if (!item.mesh_geometry_ready) return nullptr;
    auto& buffers = retained_mesh_buffers();
    const auto found =
        buffers.find(retained_mesh_key_for_generation_locked(mesh_residency(), item.mesh_asset_id, item.mesh_content_hash));
    if (found == buffers.end() || found->second.vertex_buffer.id == 0 || found->second.vertex_count < 1) return nullptr;
    found->second.last_used_frame = renderer_frame_state().frame_index;
    return &found->second;
}

// Calls retained_mesh_buffer_for_item for each item, so the state mutex must be held here as well.
// Items without a resident buffer are left out, so positions in the result need not match
// positions in `items`.
std::vector<RetainedMeshDrawSubmission> resolve_retained_submissions(std::span<const RenderItem> items) {
    std::vector<RetainedMeshDrawSubmission> submissions;
    for (const RenderItem& item : items) {
        const RetainedMeshBuffer* buffer = retained_mesh_buffer_for_item(item);
        if (buffer == nullptr) continue;
        RetainedMeshDrawSubmission s;
        s.item = &item;
        s.buffer = buffer;
        s.indexed = buffer->index_count >= 1 && buffer->index_buffer.id != 0;
        // Skinning needs the skin stream, the palette with its view, and non-zero joint and frame
        // counts. If one is absent, a skinned item is still submitted but takes the unskinned
        // pipeline and bindings.
        s.skinned = item.skinned && buffer->skin_buffer.id != 0 && buffer->palette_buffer.id != 0 &&
                    buffer->animation_view.id != 0 && buffer->joint_count != 0 && buffer->frame_count != 0;
        submissions.push_back(s);
    }
    return submissions;
}

// Appends to `layers` without clearing, sorting or removing duplicates: two submeshes of order 3
// add 3 twice.
void collect_retained_decal_layers(std::span<const RetainedMeshDrawSubmission> submissions,
                                   std::vector<std::int32_t>& layers) {
    for (const RetainedMeshDrawSubmission& s : submissions) {
        for_each_retained_submesh(s, [&](std::optional<std::uint32_t> slot, std::int32_t, std::int32_t) {
            const RenderItem applied = render_item_for_material_slot(*s.item, slot);
            if (applied.material.is_decal()) layers.push_back(applied.material.decal_order);
        });
    }
}

void draw_retained_mesh_items(std::span<const RetainedMeshDrawSubmission> submissions, std::span<const LightItem> lights,
                              const CameraView& camera, float aspect, RenderSurfacePass pass,
                              std::optional<std::int32_t> layer) {
    if (!world_lit_resources_ready()) return;
    const RendererGpu& gpu = renderer_gpu();
    std::vector<SurfaceDraw> draws;
    std::uint64_t sequence = 0;
    for (const RetainedMeshDrawSubmission& s : submissions) {
        for_each_retained_submesh(s, [&](std::optional<std::uint32_t> slot, std::int32_t first, std::int32_t count) {
            if (count < 1) return;
            const RenderItem applied = render_item_for_material_slot(*s.item, slot);
            if (surface_pass_for_item(applied) != pass) return;
            if (layer && applied.material.decal_order != *layer) return;
            draws.push_back({&s, slot, first, count, pass, applied.material.decal_order, sequence++});
        });
    }
    if (pass == RenderSurfacePass::Transparent) {
        // Draws the farthest item first so that nearer transparent surfaces blend over it. Depth
        // is taken from the whole item, so submeshes of one item tie, and the stable sort keeps
        // them in mesh order.
        std::stable_sort(draws.begin(), draws.end(), [&](const SurfaceDraw& a, const SurfaceDraw& b) {
            return camera_forward_depth(*a.submission->item, camera) > camera_forward_depth(*b.submission->item, camera);
        });
    } else if (pass != RenderSurfacePass::Opaque) {
        // The remaining passes draw lower decal orders first and break ties by submission order:
        // orders 2, 0, 2 with sequences 0, 1, 2 are drawn as sequences 1, 0, 2. Opaque draws are
        // not sorted.
        std::stable_sort(draws.begin(), draws.end(), [](const SurfaceDraw& a, const SurfaceDraw& b) {
            return a.decal_order != b.decal_order ? a.decal_order < b.decal_order : a.sequence < b.sequence;
        });
    }

    // Camera, light and frame values are the same for every draw of the pass, so they are computed
    // once and each item's values are laid over them below.
    const WorldLitUniforms camera_uniforms = world_lit_uniforms_for_camera(camera, lights, aspect, current_world_lit_frame_inputs());
    const WorldLitVariant frame_features = world_lit_frame_features(camera_uniforms);
    std::uint32_t applied = 0;
    for (const SurfaceDraw& draw : draws) {
        const RetainedMeshDrawSubmission& s = *draw.submission;
        const RenderItem item = render_item_for_material_slot(*s.item, draw.slot);
        sg_bindings b{};
        bind_retained_submission(b, s);
        b.views[kShadowMapSlot] = current_shadow_map_view();
        b.samplers[kShadowMapSlot] = gpu.shadow_map_sampler;
        b.views[kAmbientOcclusionSlot] = current_ambient_occlusion_view();
        b.samplers[kAmbientOcclusionSlot] = gpu.ambient_occlusion_sampler;
        bind_material_textures(b, &item);
        const WorldLitUniforms uniforms = world_lit_uniforms_for_item(camera_uniforms, item);
        // Packed vertices carry their surface kind in a normalised byte, 0
        // or 1 once rounded, never layered: the uniforms decide that.
        const sg_pipeline pipeline =
            world_lit_pipeline(pass, world_lit_draw_variant(frame_features, uniforms, b),
                               retained_world_lit_geometry(s.indexed, s.skinned));
        if (pipeline.id == 0) continue;
        // Zero can stand for "nothing applied yet" because pipelines with id 0 were skipped just
        // above.
        if (applied != pipeline.id) {
            sg_apply_pipeline(pipeline);
            applied = pipeline.id;
        }
        sg_apply_bindings(&b);
        const sg_range range{&uniforms, sizeof uniforms};
        sg_apply_uniforms(0, &range);
        sg_apply_uniforms(1, &range);
        if (s.skinned) {
            const SkinUniforms skin = gpu_skinning_uniforms_for_item(item, *s.buffer);
            const sg_range skin_range{&skin, sizeof skin};
            sg_apply_uniforms(2, &skin_range);
        }
        sg_draw(draw.first, draw.count, 1);
    }
}

} // namespace tovel::runtime

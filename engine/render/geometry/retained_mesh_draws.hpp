#pragma once

// Draws of resident retained meshes in the scene pass: one submission per
// render item whose retained buffer is resident, split into submeshes by
// material slot, drawn with the pipeline of (surface pass, indexed, skinned).

#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"
#include "libs/varev/gfx.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tovel::runtime {

struct RetainedMeshDrawSubmission {
    const RenderItem* item = nullptr;
    const RetainedMeshBuffer* buffer = nullptr;
    bool indexed = false;
    bool skinned = false;
};

// The resident buffer of an item whose mesh geometry is ready (marked used
// this frame), or null. Meshes are keyed by the representation they were
// decoded from, else by content hash, else by asset id. State mutex held.
[[nodiscard]] const RetainedMeshBuffer* retained_mesh_buffer_for_item(const RenderItem& item);

// Vertex buffer, index buffer when indexed, skin stream and joint palette
// (view slot 7) when skinned, each at its offset in the shared arena.
void bind_retained_submission(sg_bindings& bindings, const RetainedMeshDrawSubmission& submission);

// Geometry-only draws of the submissions (occlusion and shadow passes): each
// submesh with a count whose slot item is not a decal, with the pipeline of
// `pipelines` by (indexed, skinned), the slot item's uniforms over `base` in
// uniform slot 0 (and 1 with `world_to_fragment`) and SkinUniforms in
// `skin_slot`. Submissions whose item `include` refuses are skipped.
void draw_retained_geometry_submeshes(std::span<const RetainedMeshDrawSubmission> submissions,
                                      const GeometryPipelineSet& pipelines, const WorldLitUniforms& base,
                                      bool world_to_fragment, int skin_slot,
                                      const std::function<bool(const RenderItem&)>& include);

// One submission per item with a resident buffer, in item order.
[[nodiscard]] std::vector<RetainedMeshDrawSubmission> resolve_retained_submissions(std::span<const RenderItem> items);

// Calls `visit` with (material slot, first, count) for each draw of a
// submission: its submeshes when indexed with submesh ranges, else the whole
// buffer (slot 0 when the mesh lists material slots).
void for_each_retained_submesh(const RetainedMeshDrawSubmission& submission,
                               const std::function<void(std::optional<std::uint32_t>, std::int32_t, std::int32_t)>& visit);

// Decal orders of the submissions' slot-applied items (per submesh when indexed).
void collect_retained_decal_layers(std::span<const RetainedMeshDrawSubmission> submissions,
                                   std::vector<std::int32_t>& layers);

void draw_retained_mesh_items(std::span<const RetainedMeshDrawSubmission> submissions, std::span<const LightItem> lights,
                              const CameraView& camera, float aspect, RenderSurfacePass pass,
                              std::optional<std::int32_t> layer);

} // namespace tovel::runtime

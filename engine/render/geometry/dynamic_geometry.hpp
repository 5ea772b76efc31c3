#pragma once

// Per-frame world-space geometry of items whose own GPU buffers are not
// resident yet (pending assets, mesh items without an uploaded mesh): one
// vertex stream built on the CPU each frame and drawn by range in the
// surface passes. The emitter draws unit shapes scaled, rotated and moved
// into the world, and the pulsing proxy box of a pending asset.

#include "engine/render/geometry/retained_mesh_draws.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"
#include "engine/render/pipelines/world_lit_vertex.hpp"
#include "libs/varev/gfx.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tovel::runtime {

struct DynamicWorldLitDrawRange {
    const RenderItem* item = nullptr;
    std::optional<std::uint32_t> material_slot;
    std::int32_t first_vertex = 0;
    std::int32_t vertex_count = 0;
};

struct DynamicWorldLitGeometry {
    std::vector<WorldLitVertex> vertices;
    std::int32_t base_vertex_count = 0; // non-transparent items come first
    std::vector<DynamicWorldLitDrawRange> ranges;
    std::vector<DynamicWorldLitDrawRange> transparent_ranges;
};

// Whether an item is drawn from the dynamic stream this frame: not resident
// as a retained mesh, and it has mesh geometry, is pending or is a mesh item.
[[nodiscard]] bool item_uses_dynamic_geometry(const RenderItem& item, bool retained_resident);

// Builds the frame's stream; items with a retained submission are drawn from
// their retained buffers instead. Empty without any qualifying item.
[[nodiscard]] DynamicWorldLitGeometry build_world_lit_vertices(std::span<const RenderItem> items,
                                                               std::span<const RetainedMeshDrawSubmission> retained,
                                                               float time_seconds);

// Appends the world-space triangles of one item (shape, box or proxy shell).
void emit_render_item(std::vector<WorldLitVertex>& out, const RenderItem& item, std::array<float, 4> material,
                      float time_seconds);

// Draws one item through the current varev_gl context, lit on the CPU: the
// fallback when the world-lit pipeline could not be made.
void draw_render_item(const RenderItem& item, std::span<const LightItem> lights, float time_seconds);

// The colour a CPU-lit vertex gets: with no lights shade x colour; with
// lights the published ambient plus each light's term, times the colour;
// clamped to 0..1, alpha kept.
[[nodiscard]] std::array<float, 4> cpu_lit_color(std::array<float, 4> color, Vec3 point, Vec3 normal,
                                                 std::span<const LightItem> lights, float shade);

// The proxy shell's colour at `time_seconds` for entity `entity_id`.
[[nodiscard]] std::array<float, 4> proxy_shell_color(std::uint64_t entity_id, float time_seconds);
// The shell of a mesh whose load failed: the pulse's faintest colour, held.
[[nodiscard]] std::array<float, 4> unavailable_shell_color();

// The item's material over the camera uniforms with the identity transform:
// the stream's vertices are already in world space.
[[nodiscard]] WorldLitUniforms world_space_item_uniforms(const WorldLitUniforms& camera_uniforms, const RenderItem& item);

// A stream vertex buffer of at least `bytes`: kept when it holds them, else
// re-created with a capacity of 327,680 bytes doubled until it does.
[[nodiscard]] bool ensure_stream_vertex_buffer(sg_buffer& buffer, std::size_t& capacity, std::size_t bytes,
                                               const char* label);

// Writes the stream into world_lit_vertex_buffer unless a pass did so this
// frame (the buffer takes one update per frame); false when the buffer
// cannot be made.
[[nodiscard]] bool upload_world_lit_vertices(const DynamicWorldLitGeometry& geometry);

// Draws the stream's ranges of one surface pass (uploading it first when no
// pass has this frame).
void draw_world_lit_vertices(const DynamicWorldLitGeometry& geometry, std::span<const LightItem> lights,
                             const CameraView& camera, float aspect, RenderSurfacePass pass,
                             std::optional<std::int32_t> layer);

} // namespace tovel::runtime

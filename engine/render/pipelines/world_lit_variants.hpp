#pragma once

// Which world-lit variant a draw takes, and the pipelines of each variant.
//
// The full variant's pipelines are made at start-up (RendererGpu::world_lit)
// and stand for every variant whose own cannot be made; the others' shaders
// and pipelines are made on the first draw that needs them and live until
// shutdown.

#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"

namespace tovel::runtime {

// What the frame's lighting asks of every draw, read from the camera
// uniforms the draws start from, by the tests the shader itself makes:
// the occlusion target's read, the shadow light's lookup and its cascades.
[[nodiscard]] WorldLitVariant world_lit_frame_features(const WorldLitUniforms& camera);

// Whether a surface kind (a material record's first value, as the shader
// rounds and clamps it) is layered lit, blended or not.
[[nodiscard]] bool world_lit_kind_layered(float kind);

// One draw's variant: the frame's features; the layers when the uniforms'
// material is layered or `vertex_layers` says a vertex carries a layered
// record of its own; each material slot whose bound view is not its
// fallback texel.
[[nodiscard]] WorldLitVariant world_lit_draw_variant(WorldLitVariant frame, const WorldLitUniforms& uniforms,
                                                     const sg_bindings& bindings, bool vertex_layers = false);

// The vertex streams a world-lit pipeline reads (GeometryPipelineSet's members).
enum class WorldLitGeometry : std::uint32_t { streamed = 0, retained, indexed, skinned, skinned_indexed };
[[nodiscard]] WorldLitGeometry retained_world_lit_geometry(bool indexed, bool skinned);

// The pipeline of a surface pass, a variant and a vertex stream: made on the
// first draw that asks for it, the full shader's where it cannot be made
// (or too many variants are in use already).
[[nodiscard]] sg_pipeline world_lit_pipeline(RenderSurfacePass pass, WorldLitVariant variant,
                                             WorldLitGeometry geometry);

// Start-up: the full variant's shaders and pipelines. Shutdown: every variant's.
void create_world_lit_pipelines();
void destroy_world_lit_pipelines();

} // namespace tovel::runtime

#pragma once

// The scene surface global illumination keeps for its ray-tracing backend,
// built from the frame's render items: items with CPU mesh data and an
// entity, one geometry per mesh (asset id, else content hash) shared by its
// instances.

#include "engine/render/gi/ray_tracing_backend.hpp"
#include "engine/render/state/render_records.hpp"

#include <span>

namespace tovel::runtime {

[[nodiscard]] render::RenderScene surface_gi_scene_for_items(std::span<const RenderItem> items,
                                                             std::uint64_t scene_revision);

} // namespace tovel::runtime

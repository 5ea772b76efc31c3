#pragma once

// One entity prim read into a source entity: its id, parent entity and its
// components with their payloads encoded, from the component prims below
// "TovelComponents" and from what the entity prim itself says (name,
// transform operations, light, camera, mesh or shape, bound material,
// collision flag).

#include "engine/core/scene/component_payloads.hpp"
#include "libs/usd/usd/stage.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <optional>
#include <vector>

namespace tovel {

// The component a component prim stands for, or nothing for a type without
// a builder (and for "Name", which always comes from the entity prim).
[[nodiscard]] std::optional<SourceComponent> source_component_from_prim(const usd::UsdPrim& prim, bool enabled);

// "tovel:prop:<name>" attributes of a Script component prim, sorted by name.
[[nodiscard]] std::vector<ScriptProperty> read_script_properties(const usd::UsdPrim& prim);

[[nodiscard]] SourceComponent default_name_component(const usd::UsdPrim& prim);
[[nodiscard]] SourceComponent default_transform_component(const usd::UsdPrim& prim);
[[nodiscard]] SourceComponent default_light_component(const usd::UsdPrim& prim);
[[nodiscard]] SourceComponent default_camera_component(const usd::UsdPrim& prim);
[[nodiscard]] SourceComponent default_embedded_mesh_component(const usd::UsdPrim& prim);
[[nodiscard]] SourceComponent default_render_shape_component(const usd::UsdPrim& prim);

// Whether the prim's own type draws a shape (a Cube, Sphere, Cylinder or
// Cone) without a RenderShape component prim, and the RenderShape its type,
// size attributes and displayColor imply.
[[nodiscard]] bool implies_render_shape(const usd::UsdPrim& prim);
[[nodiscard]] RenderShape implied_render_shape(const usd::UsdPrim& prim);
// The Light a UsdLux prim's own type and inputs give it without a Light
// component prim.
[[nodiscard]] Light implied_light(const usd::UsdPrim& prim);

[[nodiscard]] SourceEntity source_entity_from_prim(const usd::UsdPrim& prim);

}  // namespace tovel

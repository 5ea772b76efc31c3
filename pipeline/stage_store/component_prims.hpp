#pragma once

// The component layout on a stage: an entity prim E carries a "Scope" prim
// E/TovelComponents with one "Scope" prim per component type T, holding
// tovel:componentType, tovel:enabled and the type's tovel: fields. These are
// its only writers: making component prims, filling in missing defaults, and
// naming the attribute that stores a component property (on the component
// prim, and its mirrors on the entity prim).

#include "engine/core/artifacts/derived_artifact.hpp"
#include "libs/usd/usd/stage.hpp"
#include "pipeline/stage_store/authoring_records.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

inline constexpr const char* kDefaultEntityPath = "/World/HelloBox";

// One default of a component type's field.
struct ComponentFieldDefault {
    std::string_view attribute;
    std::string_view type;  // the USD value type name
    usd::VtValue value;
};

// The defaults of a component type, in writing order; empty for a type
// without fields (for example "Name") or an unknown one.
[[nodiscard]] const std::vector<ComponentFieldDefault>& component_field_defaults(std::string_view component_type);

// E/TovelComponents/T, defined as "Scope" prims and made active, with
// tovel:componentType set and tovel:enabled true when missing. Invalid (and
// nothing written) when E is missing, an instance or inside one.
[[nodiscard]] usd::UsdPrim ensure_component_prim(const usd::UsdStageRefPtr& stage, const std::string& entity_path,
                                                 const std::string& component_type);

// Writes the type's defaults that no layer holds a value for. False when
// the stage refused a write.
bool ensure_component_defaults(const usd::UsdPrim& component, const std::string& component_type);

// The attribute that stores property `property` of type `component_type`.
[[nodiscard]] std::optional<usd::TfToken> component_property_token(std::string_view component_type,
                                                                   std::string_view property);

// Attributes of the entity prim that mirror the operation's property.
[[nodiscard]] std::vector<usd::TfToken> mirrored_entity_property_tokens(const usd::UsdPrim& entity,
                                                                        const ComponentOperation& operation);

// "tovel:prop:" + name.
[[nodiscard]] usd::TfToken script_property_token(std::string_view name);

// "texture", "mesh", ... for kinds 1..7; "unknown" otherwise.
[[nodiscard]] const char* project_asset_kind_token(AssetKind kind);

}  // namespace tovel

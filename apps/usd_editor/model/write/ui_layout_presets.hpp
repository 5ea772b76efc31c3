#pragma once

// The edits one responsive-layout preset makes to an entity's "UiLayout"
// component: "scale" turns pixel insets and sizes into percentages of the
// canvas, "fill" pins all four edges 24 px in, and a corner preset
// ("topLeft", "topRight", "bottomLeft", "bottomRight") anchors one corner
// 24 px in. Every list begins with "position" = "absolute".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/component_records.hpp"

namespace tovel::editor {

// The component's first property named exactly `name`.
std::optional<ComponentProperty> uiLayoutProperty(const UsdComponent& component, std::string_view name);

// The "set" operations of the preset on the entity's "UiLayout", in order.
// The canvas size comes from the caller (the UiCanvas the entity belongs
// to); a size that is not finite or not above 0 counts as 1920 by 1080, and
// a value that is not a finite decimal number is skipped, so no "inf" or
// "nan" is ever written.
std::vector<ComponentAtomicOperation> uiLayoutPresetOperations(const std::string& entityPath,
                                                               const UsdComponent& component,
                                                               std::string_view preset, double referenceWidth,
                                                               double referenceHeight);

}  // namespace tovel::editor

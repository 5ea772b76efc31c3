/*
 * Turns a layout preset's name into the list of "set" operations that apply it to one entity;
 * nothing is queued or changed here. Each preset starts by making the position absolute. "scale"
 * rewrites the component's current lengths as percentages of a reference canvas, while "fill" and
 * the corner presets write fixed values without reading the component. Values and their units are
 * separate properties, so an edge's or size's number and its unit are set as a pair wherever the
 * number changes.
 */
#include "apps/usd_editor/model/write/ui_layout_presets.hpp"

#include <cmath>

#include "apps/usd_editor/model/write/property_values.hpp"

namespace tovel::editor {
namespace {

constexpr std::string_view kUiLayout = "UiLayout";
constexpr double kDefaultCanvasWidth = 1920.0;
constexpr double kDefaultCanvasHeight = 1080.0;

ComponentAtomicOperation setOperation(const std::string& entityPath, std::string propertyName, std::string value) {
    ComponentAtomicOperation operation;
    operation.kind = ComponentOperationKind::set;
    operation.entityPath = entityPath;
    operation.componentType = std::string(kUiLayout);
    operation.propertyName = std::move(propertyName);
    operation.value = std::move(value);
    return operation;
}

// Replaces a zero, negative, infinite or NaN extent, so the division in the "scale" preset has a
// finite divisor above zero.
double usableExtent(double extent, double fallback) { return std::isfinite(extent) && extent > 0.0 ? extent : fallback; }

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Returns a copy of the first property with that name, so the result does not depend on the
// component staying alive.
std::optional<ComponentProperty> uiLayoutProperty(const UsdComponent& component, std::string_view name) {
    for (const ComponentProperty& property : component.properties) {
        if (property.name == name) return property;
    }
    return std::nullopt;
}

std::vector<ComponentAtomicOperation> uiLayoutPresetOperations(const std::string& entityPath,
                                                               const UsdComponent& component,
                                                               std::string_view preset, double referenceWidth,
                                                               double referenceHeight) {
    std::vector<ComponentAtomicOperation> operations;
    operations.push_back(setOperation(entityPath, "position", "absolute"));

    if (preset == "scale") {
        const double width = usableExtent(referenceWidth, kDefaultCanvasWidth);
        const double height = usableExtent(referenceHeight, kDefaultCanvasHeight);
        // Horizontal lengths are measured against the width and vertical ones against the height.
        const std::pair<std::string_view, double> pairs[] = {{"left", width}, {"right", width}, {"width", width},
                                                             {"top", height}, {"bottom", height}, {"height", height}};
        for (const auto& [name, reference] : pairs) {
            const std::string unitName = std::string(name) + "Unit";
            const std::optional<ComponentProperty> unit = uiLayoutProperty(component, unitName);
            // A missing unit counts as "auto". Both that and "percent" are left alone, so running
            // "scale" on its own result converts nothing a second time.
            const std::string unitValue = unit ? unit->value : "auto";
            if (unitValue == "auto" || unitValue == "percent") continue;
            const std::optional<ComponentProperty> property = uiLayoutProperty(component, name);
            if (!property) continue;
            const std::optional<double> value = parseDecimalNumber(property->value);
            // The stored text must be one whole number; otherwise this length keeps both its value
            // and its unit.
            if (!value) continue;
            // A left of 480 on a width of 1920 gives 25, written as "25.0000" with the unit
            // "percent".
            const double percent = *value / reference * 100.0;
            // A finite value over a finite extent above 0 can still overflow (1e308 / 1e-300).
            if (!std::isfinite(percent)) continue;
            operations.push_back(setOperation(entityPath, std::string(name), formatFixed4(percent)));
            operations.push_back(setOperation(entityPath, unitName, "percent"));
        }
        return operations;
    }

    if (preset == "fill") {
        for (const std::string_view edge : {"left", "top", "right", "bottom"}) {
            operations.push_back(setOperation(entityPath, std::string(edge), "24"));
            operations.push_back(setOperation(entityPath, std::string(edge) + "Unit", "pixels"));
        }
        // Only the units of the size are changed; the stored width and height numbers stay as they
        // are.
        operations.push_back(setOperation(entityPath, "widthUnit", "auto"));
        operations.push_back(setOperation(entityPath, "heightUnit", "auto"));
        return operations;
    }

    // The match is case-sensitive and has a default: "bottomRight" gives right and bottom, while a
    // name that matches neither test, even an unknown one, gives left and top.
    const std::string_view horizontal = endsWith(preset, "Right") ? "right" : "left";
    const std::string_view vertical = preset.starts_with("bottom") ? "bottom" : "top";
    for (const std::string_view edge : {"left", "right", "top", "bottom"}) {
        const bool anchored = edge == horizontal || edge == vertical;
        // The two edges that are not anchored are written as well, so an offset left by an earlier
        // preset such as "fill" does not remain in force. "bottomRight" sets right and bottom to
        // 24 pixels, and left and top to 0 with "auto".
        operations.push_back(setOperation(entityPath, std::string(edge), anchored ? "24" : "0"));
        operations.push_back(setOperation(entityPath, std::string(edge) + "Unit", anchored ? "pixels" : "auto"));
    }
    return operations;
}

}  // namespace tovel::editor

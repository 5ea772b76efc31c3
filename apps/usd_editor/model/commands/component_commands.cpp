#include "apps/usd_editor/model/commands/component_commands.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "apps/usd_editor/model/commands/world_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
#include "apps/usd_editor/model/write/reference_context.hpp"
#include "apps/usd_editor/model/write/ui_layout_presets.hpp"

namespace tovel::editor {
namespace {

// A decimal integer with an optional sign; beyond long long it saturates
// (past the end, or before the first). Anything else is no index.
std::optional<long long> visibleIndexFromText(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        if (value < std::numeric_limits<long long>::max() / 10) value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// Queues one edit per target, shown locally first for the lifecycle kinds;
// submits only when something was admitted so a refusal's text is the last
// word.
void queueForTargets(EditorModel& model, const std::vector<std::string>& targets, ComponentOperationKind kind,
                     const std::string& componentType, const std::string& value) {
    bool admitted = false;
    // Add, remove and enable show at once; an order shows when the helper
    // accepts it (it alone knows the stored order it reorders against).
    const bool showAtOnce = kind != ComponentOperationKind::reorder;
    for (const std::string& path : targets) {
        const ComponentAtomicOperation operation{kind, path, componentType, "", value};
        if (showAtOnce) applyAcceptedComponentOperation(model, operation);
        admitted = model.queue(operation) || admitted;
    }
    if (admitted) model.submitNextOperation();
}

ComponentProperty* firstProperty(UsdComponent& component, const std::string& name) {
    const auto found = std::find_if(component.properties.begin(), component.properties.end(),
                                    [&](const ComponentProperty& each) { return each.name == name; });
    return found == component.properties.end() ? nullptr : &*found;
}

// The entity's component list after the edit, with the drafts it settles
// written; none when the edit changes nothing.
std::optional<std::vector<UsdComponent>> componentsAfter(EditorModel& model, const ComponentAtomicOperation& operation) {
    const UsdPrimDetail* prim = model.prim(operation.entityPath);
    if (!prim) return std::nullopt;
    std::vector<UsdComponent> components = prim->components;
    const auto sameType = [&](const UsdComponent& each) { return each.type == operation.componentType; };
    const auto first = std::find_if(components.begin(), components.end(), sameType);
    DraftsStore& drafts = model.draftsStore();
    switch (operation.kind) {
    case ComponentOperationKind::add: {
        if (first != components.end()) return std::nullopt;
        const std::vector<UsdComponent>& catalog = model.stage().catalog;
        const auto entry = std::find_if(catalog.begin(), catalog.end(), sameType);
        if (entry == catalog.end()) return std::nullopt;
        UsdComponent added = *entry;
        added.enabled = true;
        // The new component's rows start from its defaults, not from
        // drafts a removed one of the type left behind. A repeated name:
        // the first wins.
        std::map<std::string, std::string> defaults;
        for (const ComponentProperty& property : added.properties) defaults.try_emplace(property.name, property.value);
        components.push_back(std::move(added));
        drafts.replaceComponentDrafts(operation.entityPath, operation.componentType, std::move(defaults));
        break;
    }
    case ComponentOperationKind::remove:
        std::erase_if(components, sameType);
        drafts.replaceComponentDrafts(operation.entityPath, operation.componentType, {});
        break;
    case ComponentOperationKind::enable:
        if (first != components.end()) first->enabled = operation.value == "true";
        break;
    case ComponentOperationKind::set: {
        if (first == components.end()) return std::nullopt;
        ComponentProperty* property = firstProperty(*first, operation.propertyName);
        if (!property) return std::nullopt;
        property->value = operation.value;
        break;
    }
    case ComponentOperationKind::reset:
        // The stored value stays until the stage is read again.
        drafts.removeDrafts({operation.entityPath}, operation.componentType, operation.propertyName);
        break;
    case ComponentOperationKind::reorder: {
        if (first == components.end()) return std::nullopt;
        const std::optional<long long> index = visibleIndexFromText(operation.value);
        if (!index) return std::nullopt;
        UsdComponent moved = std::move(*first);
        components.erase(first);
        // Visible indexes skip the "Name" component; past the end appends.
        auto place = components.end();
        long long visible = 0;
        for (auto each = components.begin(); each != components.end(); ++each) {
            if (each->type == "Name") continue;
            if (visible >= std::max(0LL, *index)) {
                place = each;
                break;
            }
            ++visible;
        }
        components.insert(place, std::move(moved));
        break;
    }
    }
    return components;
}

}  // namespace

void markPropertyOverridesIfReferenced(const EditorModel& model, const ComponentAtomicOperation& operation,
                                       std::vector<UsdComponent>& components) {
    if (!hasReferenceContext(operation.entityPath, [&model](const std::string& path) { return model.prim(path); })) {
        return;
    }
    const auto component = std::find_if(components.begin(), components.end(), [&](const UsdComponent& each) {
        return each.type == operation.componentType;
    });
    if (component == components.end()) return;
    switch (operation.kind) {
    case ComponentOperationKind::set:
    case ComponentOperationKind::reset:
        if (ComponentProperty* property = firstProperty(*component, operation.propertyName)) {
            property->overridden = operation.kind == ComponentOperationKind::set;
        }
        break;
    case ComponentOperationKind::add:
        for (ComponentProperty& property : component->properties) property.overridden = true;
        break;
    default:
        break;
    }
}

void applyAcceptedComponentOperation(EditorModel& model, const ComponentAtomicOperation& operation) {
    if (operation.componentType == kWorldSettingsType) {
        // Only a set carries a setting's value: an add, remove, enable or
        // reset of the settings would write a nameless or emptied
        // attribute. Those show at the next stage read.
        if (operation.kind == ComponentOperationKind::set) {
            updateWorldAttribute(model, operation.propertyName, operation.value);
        }
        return;
    }
    std::optional<std::vector<UsdComponent>> components = componentsAfter(model, operation);
    if (!components) return;
    markPropertyOverridesIfReferenced(model, operation, *components);
    const UsdPrimDetail* prim = model.prim(operation.entityPath);
    if (!prim || prim->components == *components) return;
    model.replaceComponents(*components, operation.entityPath);
    // The inspector's snapshot is rebuilt from the patched index.
    model.reconcileSessionSelectionWithStage();
}

void addComponent(EditorModel& model, const std::string& componentType) {
    // The selection's editable entities whether or not they carry the type.
    const std::vector<std::string> targets = model.editableEntityPaths();
    if (targets.empty() || componentType.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::add, componentType, "");
}

void removeComponent(EditorModel& model, const std::string& componentType) {
    const std::vector<std::string> targets = model.targetEntityPaths(componentType, "");
    if (targets.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::remove, componentType, "");
}

void setComponentEnabled(EditorModel& model, const std::string& componentType, bool enabled) {
    const std::vector<std::string> targets = model.targetEntityPaths(componentType, "");
    if (targets.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::enable, componentType, enabled ? "true" : "false");
}

void reorderComponent(EditorModel& model, const std::string& componentType, long long visibleIndex) {
    const std::vector<std::string> targets = model.targetEntityPaths(componentType, "");
    queueForTargets(model, targets, ComponentOperationKind::reorder, componentType,
                    std::to_string(std::max(0LL, visibleIndex)));
}

namespace {

std::string displayLabel(const UsdComponent& component) { return component.label ? *component.label : component.type; }

}  // namespace

SnapshotQueueing queueComponentSnapshot(EditorModel& model, const UsdComponent& component, const std::string& path) {
    if (path.empty() || component.type.empty() || model.isStorePreviewPath(path)) return SnapshotQueueing::nothing;
    if (model.isInstanceProxyPath(path)) {
        model.setStatus(model.instanceProxyRefusalStatus(path));
        return SnapshotQueueing::refused;
    }
    const UsdPrimDetail* prim = model.prim(path);
    const bool present = prim && std::any_of(prim->components.begin(), prim->components.end(),
                                             [&](const UsdComponent& each) { return each.type == component.type; });
    bool admitted = false;
    const auto queue = [&](ComponentOperationKind kind, const std::string& name, const std::string& value) {
        admitted = model.queue(ComponentAtomicOperation{kind, path, component.type, name, value}) || admitted;
    };
    if (!present) queue(ComponentOperationKind::add, "", "");
    queue(ComponentOperationKind::enable, "", component.enabled ? "true" : "false");
    for (const ComponentProperty& property : component.properties) {
        if (property.kind == "readonly") continue;
        queue(ComponentOperationKind::set, property.name, property.value);
    }
    return admitted ? SnapshotQueueing::admitted : SnapshotQueueing::refused;
}

void pasteComponentSnapshot(EditorModel& model, const UsdComponent& component,
                            const std::optional<std::string>& path) {
    const std::string target = path ? *path : model.sessionState().inspector().sceneSnapshot().entityPath;
    if (target.empty()) {
        model.setStatus("Select an object to paste the component");
        return;
    }
    // A refusal's text stays: no "Pasting" over it.
    if (queueComponentSnapshot(model, component, target) == SnapshotQueueing::refused) return;
    model.setStatus("Pasting " + displayLabel(component));
    model.submitNextOperation();
}

void duplicateComponentToSelection(EditorModel& model, const UsdComponent& component, const std::string& source) {
    std::vector<std::string> targets;
    for (const std::string& path : model.sessionState().inspector().sceneSnapshot().entityPaths) {
        if (path.empty() || path == source || model.isStorePreviewPath(path) || model.isInstanceBoundEntityPath(path)) {
            continue;
        }
        targets.push_back(path);
    }
    const std::string label = displayLabel(component);
    if (targets.empty()) {
        model.setStatus("Copied " + label + "; select another object to paste it");
        return;
    }
    bool admitted = false;
    for (const std::string& path : targets) {
        admitted = queueComponentSnapshot(model, component, path) == SnapshotQueueing::admitted || admitted;
    }
    if (!admitted) return;
    model.setStatus("Duplicating " + label +
                    (targets.size() == 1 ? std::string() : " to " + std::to_string(targets.size()) + " objects"));
    model.submitNextOperation();
}

std::pair<double, double> uiCanvasReferenceResolution(const EditorModel& model, const std::string& path) {
    constexpr std::pair<double, double> kFallback{1920, 1080};
    std::string current = path;
    while (!current.empty() && current != "/") {
        if (const UsdPrimDetail* prim = model.prim(current)) {
            for (const UsdComponent& component : prim->components) {
                if (component.type != "UiCanvas") continue;
                const std::optional<ComponentProperty> resolution =
                    uiLayoutProperty(component, "referenceResolution");
                if (!resolution) continue;
                // Pieces that are not whole finite numbers are skipped: "inf,1080" is no size.
                std::vector<double> numbers;
                std::size_t start = 0;
                while (start <= resolution->value.size()) {
                    const std::size_t comma = resolution->value.find(',', start);
                    const std::string piece = resolution->value.substr(
                        start, comma == std::string::npos ? std::string::npos : comma - start);
                    const auto first = piece.find_first_not_of(" \t\r\n");
                    const auto last = piece.find_last_not_of(" \t\r\n");
                    if (first != std::string::npos) {
                        if (auto number = parseDecimalNumber(piece.substr(first, last - first + 1))) {
                            numbers.push_back(*number);
                        }
                    }
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
                if (numbers.size() >= 2 && numbers[0] > 0 && numbers[1] > 0) return {numbers[0], numbers[1]};
            }
        }
        const std::size_t slash = current.rfind('/');
        if (slash == std::string::npos || slash == 0) return kFallback;
        current = current.substr(0, slash);
    }
    return kFallback;
}

void applyUiLayoutPreset(EditorModel& model, const std::string& preset) {
    // Only the selected entities that carry a UiLayout take a preset.
    std::vector<std::pair<std::string, UsdComponent>> layouts;
    for (const std::string& path : model.targetEntityPaths("UiLayout", "")) {
        const UsdPrimDetail* prim = model.prim(path);
        if (!prim) continue;
        const auto layout = std::find_if(prim->components.begin(), prim->components.end(),
                                         [](const UsdComponent& each) { return each.type == "UiLayout"; });
        if (layout != prim->components.end()) layouts.emplace_back(path, *layout);
    }
    if (layouts.empty()) {
        model.setStatus("Select an object with UiLayout");
        return;
    }
    bool admitted = false;
    bool refused = false;
    for (const auto& [path, layout] : layouts) {
        const auto [width, height] = uiCanvasReferenceResolution(model, path);
        for (const ComponentAtomicOperation& operation : uiLayoutPresetOperations(path, layout, preset, width, height)) {
            (model.queue(operation) ? admitted : refused) = true;
        }
    }
    if (refused && !admitted) return;
    model.setStatus("Applying responsive layout");
    model.submitNextOperation();
}

void resetUsdAttributeOverrideFromLayer(EditorModel& model, const UsdAttribute& attribute) {
    if (!model.activateLayerForOverride(attribute.overrideLayer)) return;
    if (!attribute.overridden) return;
    const std::optional<UsdPrimDetail>& prim = model.sessionState().inspector().sceneSnapshot().prim;
    if (!prim) return;
    if (model.queue(UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, prim->path, attribute.name, ""})) {
        model.submitNextOperation();
    }
}

}  // namespace tovel::editor

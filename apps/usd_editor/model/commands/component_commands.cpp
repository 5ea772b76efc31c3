#include "apps/usd_editor/model/commands/component_commands.hpp"

#include <algorithm>
#include <limits>

#include "apps/usd_editor/model/commands/world_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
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

// The selection's editable entities. Store previews and paths inside an
// instance are left out before anything is shown locally; when nothing is
// left the status already says why.
std::vector<std::string> editableTargets(const EditorModel& model, const std::string& componentType) {
    return model.targetEntityPaths(componentType, "");
}

// Queues one edit per target, shown locally first for the lifecycle kinds;
// submits only when something was admitted so a refusal's text is the last
// word.
void queueForTargets(EditorModel& model, const std::vector<std::string>& targets, ComponentOperationKind kind,
                     const std::string& componentType, const std::string& value) {
    bool admitted = false;
    bool shown = false;
    // Add, remove and enable show at once; an order shows when the helper
    // accepts it (it alone knows the stored order it reorders against).
    const bool showAtOnce = kind != ComponentOperationKind::reorder;
    for (const std::string& path : targets) {
        const ComponentAtomicOperation operation{kind, path, componentType, "", value};
        if (showAtOnce) shown = applyLocalComponentOperation(model, operation) || shown;
        admitted = model.queue(operation) || admitted;
    }
    // The inspector's snapshot is rebuilt from the patched index.
    if (shown) model.reconcileSessionSelectionWithStage();
    if (admitted) model.submitNextOperation();
}

}  // namespace

bool applyLocalComponentOperation(EditorModel& model, const ComponentAtomicOperation& operation) {
    const UsdPrimDetail* prim = model.prim(operation.entityPath);
    if (!prim) return false;
    std::vector<UsdComponent> components = prim->components;
    const auto sameType = [&](const UsdComponent& each) { return each.type == operation.componentType; };
    switch (operation.kind) {
    case ComponentOperationKind::add: {
        if (std::any_of(components.begin(), components.end(), sameType)) return false;
        const std::vector<UsdComponent>& catalog = model.stage().catalog;
        const auto entry = std::find_if(catalog.begin(), catalog.end(), sameType);
        if (entry == catalog.end()) return false;
        UsdComponent added = *entry;
        added.enabled = true;
        components.push_back(std::move(added));
        break;
    }
    case ComponentOperationKind::remove:
        if (std::erase_if(components, sameType) == 0) return false;
        break;
    case ComponentOperationKind::enable: {
        const auto first = std::find_if(components.begin(), components.end(), sameType);
        if (first == components.end()) return false;
        first->enabled = operation.value == "true";
        break;
    }
    case ComponentOperationKind::set: {
        const auto first = std::find_if(components.begin(), components.end(), sameType);
        if (first == components.end()) return false;
        const auto property = std::find_if(first->properties.begin(), first->properties.end(),
                                           [&](const ComponentProperty& each) { return each.name == operation.propertyName; });
        if (property == first->properties.end()) return false;
        property->value = operation.value;
        break;
    }
    case ComponentOperationKind::reorder: {
        const auto first = std::find_if(components.begin(), components.end(), sameType);
        if (first == components.end()) return false;
        const std::optional<long long> index = visibleIndexFromText(operation.value);
        if (!index) return false;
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
    default:
        return false;
    }
    model.stageStore().replacePrimComponents(operation.entityPath, components);
    return true;
}

void applyAcceptedComponentOperation(EditorModel& model, const ComponentAtomicOperation& operation) {
    // World settings show through the world drafts until the stage is read again.
    if (operation.componentType == kWorldSettingsType) return;
    DraftsStore& drafts = model.draftsStore();
    if (operation.kind == ComponentOperationKind::remove) {
        ComponentDrafts copy = drafts.drafts();
        if (auto entity = copy.find(operation.entityPath); entity != copy.end() && entity->second.erase(operation.componentType)) {
            drafts.setDrafts(std::move(copy));
        }
    } else if (operation.kind == ComponentOperationKind::reset) {
        drafts.removeDrafts({operation.entityPath}, operation.componentType, operation.propertyName);
    }
    if (applyLocalComponentOperation(model, operation)) model.reconcileSessionSelectionWithStage();
}

void addComponent(EditorModel& model, const std::string& componentType) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty() || componentType.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::add, componentType, "");
}

void removeComponent(EditorModel& model, const std::string& componentType) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::remove, componentType, "");
}

void setComponentEnabled(EditorModel& model, const std::string& componentType, bool enabled) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty()) return;
    queueForTargets(model, targets, ComponentOperationKind::enable, componentType, enabled ? "true" : "false");
}

void reorderComponent(EditorModel& model, const std::string& componentType, long long visibleIndex) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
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
    for (const std::string& path : editableTargets(model, "UiLayout")) {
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

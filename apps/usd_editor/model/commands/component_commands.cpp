#include "apps/usd_editor/model/commands/component_commands.hpp"

#include <algorithm>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

// The selection's editable entities: no store previews. Instance proxies
// are the queue's to refuse, with their own text.
std::vector<std::string> editableTargets(const EditorModel& model, const std::string& componentType) {
    std::vector<std::string> targets = model.targetEntityPaths(componentType, "");
    std::erase_if(targets, [&](const std::string& path) { return model.isStorePreviewPath(path); });
    return targets;
}

// Queues one edit per target; submits only when something was admitted so
// a refusal's text is the last word.
void queueForTargets(EditorModel& model, const std::vector<std::string>& targets, ComponentOperationKind kind,
                     const std::string& componentType, const std::string& value) {
    bool admitted = false;
    for (const std::string& path : targets) {
        admitted = model.queue(ComponentAtomicOperation{kind, path, componentType, "", value}) || admitted;
    }
    if (admitted) model.submitNextOperation();
}

void refuseWithoutTargets(EditorModel& model) {
    const EditorSelectionSnapshot& snapshot = model.sessionState().inspector().sceneSnapshot();
    for (const std::string& path : snapshot.entityPaths) {
        if (model.isStorePreviewPath(path)) {
            model.setStatus("Add the Store preview to edit it");
            return;
        }
    }
}

}  // namespace

void addComponent(EditorModel& model, const std::string& componentType) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty() || componentType.empty()) {
        refuseWithoutTargets(model);
        return;
    }
    queueForTargets(model, targets, ComponentOperationKind::add, componentType, "");
}

void removeComponent(EditorModel& model, const std::string& componentType) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty()) return refuseWithoutTargets(model);
    queueForTargets(model, targets, ComponentOperationKind::remove, componentType, "");
}

void setComponentEnabled(EditorModel& model, const std::string& componentType, bool enabled) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    if (targets.empty()) return refuseWithoutTargets(model);
    queueForTargets(model, targets, ComponentOperationKind::enable, componentType, enabled ? "true" : "false");
}

void reorderComponent(EditorModel& model, const std::string& componentType, long long visibleIndex) {
    const std::vector<std::string> targets = editableTargets(model, componentType);
    queueForTargets(model, targets, ComponentOperationKind::reorder, componentType,
                    std::to_string(std::max(0LL, visibleIndex)));
}

namespace {

std::string displayLabel(const UsdComponent& component) { return component.label ? *component.label : component.type; }

// Inside an instance, except "/World" which is never instance-bound.
bool instanceBound(const EditorModel& model, const std::string& path) {
    if (path == "/World") return false;
    if (const UsdPrimDetail* prim = model.prim(path); prim && prim->instanceProxy.value_or(false)) return true;
    return model.instanceRootPath(path).has_value();
}

}  // namespace

void queueComponentSnapshot(EditorModel& model, const UsdComponent& component, const std::string& path) {
    if (path.empty() || component.type.empty() || model.isStorePreviewPath(path)) return;
    if (model.isInstanceProxyPath(path)) {
        model.setStatus(model.instanceProxyRefusalStatus(path));
        return;
    }
    const UsdPrimDetail* prim = model.prim(path);
    const bool present = prim && std::any_of(prim->components.begin(), prim->components.end(),
                                             [&](const UsdComponent& each) { return each.type == component.type; });
    if (!present) model.queue(ComponentAtomicOperation{ComponentOperationKind::add, path, component.type, "", ""});
    model.queue(ComponentAtomicOperation{ComponentOperationKind::enable, path, component.type, "",
                                         component.enabled ? "true" : "false"});
    for (const ComponentProperty& property : component.properties) {
        if (property.kind == "readonly") continue;
        model.queue(
            ComponentAtomicOperation{ComponentOperationKind::set, path, component.type, property.name, property.value});
    }
}

void pasteComponentSnapshot(EditorModel& model, const UsdComponent& component,
                            const std::optional<std::string>& path) {
    const std::string target = path ? *path : model.sessionState().inspector().sceneSnapshot().entityPath;
    if (target.empty()) {
        model.setStatus("Select an object to paste the component");
        return;
    }
    queueComponentSnapshot(model, component, target);
    model.setStatus("Pasting " + displayLabel(component));
    model.submitNextOperation();
}

void duplicateComponentToSelection(EditorModel& model, const UsdComponent& component, const std::string& source) {
    std::vector<std::string> targets;
    for (const std::string& path : model.sessionState().inspector().sceneSnapshot().entityPaths) {
        if (path.empty() || path == source || model.isStorePreviewPath(path) || instanceBound(model, path)) continue;
        targets.push_back(path);
    }
    const std::string label = displayLabel(component);
    if (targets.empty()) {
        model.setStatus("Copied " + label + "; select another object to paste it");
        return;
    }
    for (const std::string& path : targets) queueComponentSnapshot(model, component, path);
    model.setStatus("Duplicating " + label +
                    (targets.size() == 1 ? std::string() : " to " + std::to_string(targets.size()) + " objects"));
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

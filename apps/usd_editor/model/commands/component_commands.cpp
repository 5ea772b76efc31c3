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

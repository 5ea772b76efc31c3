#include "apps/usd_editor/model/refresh/draft_restore.hpp"

namespace tovel::editor {
namespace {

bool isWorldSetting(const std::string& entityPath, const std::string& componentType) {
    return entityPath == kWorldEntityPath && componentType == kWorldSettingsComponent;
}

}  // namespace

void syncDraftsFromStage(DraftsStore& drafts, const StageInspection& stage, bool preservingExisting) {
    ComponentDrafts component;
    WorldDrafts world;
    for (const UsdPrimDetail& prim : stage.prims) {
        if (prim.entityPath.empty()) continue;
        for (const UsdComponent& each : prim.components) {
            for (const ComponentProperty& property : each.properties) {
                if (isWorldSetting(prim.entityPath, each.type)) world[property.name] = property.value;
                else component[prim.entityPath][each.type][property.name] = property.value;
            }
        }
    }
    if (preservingExisting) {
        for (const auto& [entity, types] : drafts.drafts()) {
            for (const auto& [type, properties] : types) {
                for (const auto& [name, value] : properties) component[entity][type][name] = value;
            }
        }
        for (const auto& [name, value] : drafts.worldDrafts()) world[name] = value;
    }
    drafts.setDrafts(std::move(component));
    drafts.setWorldDrafts(std::move(world));
}

void restoreQueuedPropertyDraftsAfterRefresh(DraftsStore& drafts, LivePropertyPreviewStore& previews,
                                             const std::vector<AtomicOperation>& pendingOperations,
                                             const std::map<std::string, ComponentAtomicOperation>& pendingGizmo) {
    std::vector<const ComponentAtomicOperation*> writes;
    for (const AtomicOperation& operation : pendingOperations) {
        const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
        if (component != nullptr && component->kind == ComponentOperationKind::set) writes.push_back(component);
    }
    for (const auto& [key, operation] : pendingGizmo) writes.push_back(&operation);
    for (const ComponentAtomicOperation* write : writes) {
        if (isWorldSetting(write->entityPath, write->componentType)) {
            drafts.setWorldDraft(write->propertyName, write->value);
        } else {
            drafts.setDraft(write->entityPath, write->componentType, write->propertyName, write->value);
        }
        previews.pendingValues[livePropertyPreviewKey(write->entityPath, write->componentType, write->propertyName)] =
            write->value;
        previews.publishPendingValues();
    }
}

}  // namespace tovel::editor

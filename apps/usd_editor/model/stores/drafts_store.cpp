#include "apps/usd_editor/model/stores/drafts_store.hpp"

namespace tovel::editor {

void DraftsStore::setDrafts(ComponentDrafts drafts) {
    if (drafts == drafts_) return;
    readFrom_.reset();
    drafts_ = std::move(drafts);
    emit draftsChanged();
}

void DraftsStore::setDraft(const std::string& entityPath, const std::string& componentType,
                           const std::string& propertyName, const std::string& value) {
    auto [slot, inserted] = drafts_[entityPath][componentType].try_emplace(propertyName, value);
    if (!inserted) {
        if (slot->second == value) return;
        slot->second = value;
    }
    if (readFrom_) writtenSince_.insert(entityPath);
    emit draftsChanged();
}

void DraftsStore::setDrafts(const std::vector<std::string>& entityPaths, const std::string& componentType,
                            const std::string& propertyName, const std::string& value) {
    bool changed = false;
    for (const std::string& entityPath : entityPaths) {
        auto [slot, inserted] = drafts_[entityPath][componentType].try_emplace(propertyName, value);
        if (!inserted) {
            if (slot->second == value) continue;
            slot->second = value;
        }
        if (readFrom_) writtenSince_.insert(entityPath);
        changed = true;
    }
    if (changed) emit draftsChanged();
}

void DraftsStore::removeDrafts(const std::vector<std::string>& entityPaths, const std::string& componentType,
                               const std::string& propertyName) {
    bool changed = false;
    for (const std::string& entityPath : entityPaths) {
        const auto entity = drafts_.find(entityPath);
        if (entity == drafts_.end()) continue;
        const auto component = entity->second.find(componentType);
        if (component == entity->second.end()) continue;
        if (component->second.erase(propertyName) == 0) continue;
        changed = true;
        if (readFrom_) writtenSince_.insert(entityPath);
        if (component->second.empty()) entity->second.erase(component);
        if (entity->second.empty()) drafts_.erase(entity);
    }
    if (changed) emit draftsChanged();
}

void DraftsStore::replaceComponentDrafts(const std::string& entityPath, const std::string& componentType,
                                         std::map<std::string, std::string> values) {
    const auto entity = drafts_.find(entityPath);
    if (values.empty()) {
        if (entity == drafts_.end() || entity->second.erase(componentType) == 0) return;
        // Noted first: `entityPath` may be the key erased next.
        if (readFrom_) writtenSince_.insert(entityPath);
        if (entity->second.empty()) drafts_.erase(entity);
        emit draftsChanged();
        return;
    }
    std::map<std::string, std::string>& slot = drafts_[entityPath][componentType];
    if (slot == values) return;
    if (readFrom_) writtenSince_.insert(entityPath);
    slot = std::move(values);
    emit draftsChanged();
}

void DraftsStore::setWorldDrafts(WorldDrafts drafts) {
    if (drafts == worldDrafts_) return;
    readFrom_.reset();
    worldDrafts_ = std::move(drafts);
    emit worldDraftsChanged();
}

void DraftsStore::setWorldDraft(const std::string& propertyName, const std::string& value) {
    auto [slot, inserted] = worldDrafts_.try_emplace(propertyName, value);
    if (!inserted) {
        if (slot->second == value) return;
        slot->second = value;
    }
    worldWrittenSince_ = true;
    emit worldDraftsChanged();
}

void DraftsStore::noteReadFrom(PrimList prims, std::set<std::string> written, bool world) {
    readFrom_ = std::move(prims);
    writtenSince_ = std::move(written);
    worldWrittenSince_ = world;
}

void DraftsStore::replaceEntityDrafts(const std::set<std::string>& entities, ComponentDrafts drafts, bool world,
                                      WorldDrafts worldDrafts) {
    bool changed = false;
    for (const std::string& entity : entities) {
        const auto given = drafts.find(entity);
        const auto held = drafts_.find(entity);
        if (given == drafts.end()) {
            if (held == drafts_.end()) continue;
            drafts_.erase(held);
        } else if (held == drafts_.end()) {
            drafts_.emplace(entity, std::move(given->second));
        } else {
            if (held->second == given->second) continue;
            held->second = std::move(given->second);
        }
        changed = true;
    }
    const bool worldChanged = world && worldDrafts != worldDrafts_;
    if (worldChanged) worldDrafts_ = std::move(worldDrafts);
    if (changed) emit draftsChanged();
    if (worldChanged) emit worldDraftsChanged();
}

}  // namespace tovel::editor

#include "apps/usd_editor/model/stores/drafts_store.hpp"

namespace tovel::editor {

void DraftsStore::setDrafts(ComponentDrafts drafts) {
    if (drafts == drafts_) return;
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
    emit draftsChanged();
}

void DraftsStore::setWorldDrafts(WorldDrafts drafts) {
    if (drafts == worldDrafts_) return;
    worldDrafts_ = std::move(drafts);
    emit worldDraftsChanged();
}

void DraftsStore::setWorldDraft(const std::string& propertyName, const std::string& value) {
    auto [slot, inserted] = worldDrafts_.try_emplace(propertyName, value);
    if (!inserted) {
        if (slot->second == value) return;
        slot->second = value;
    }
    emit worldDraftsChanged();
}

}  // namespace tovel::editor

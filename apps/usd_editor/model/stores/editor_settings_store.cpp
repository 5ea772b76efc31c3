/*
 * Every setter passes its field and the matching EditorSetting value to assign, which stores the
 * value and emits both signals. A new setting needs its own pair, since the enum value is all that
 * tells a settingAssigned listener which field was written.
 */
#include "apps/usd_editor/model/stores/editor_settings_store.hpp"

namespace tovel::editor {

template <class Value>
void EditorSettingsStore::assign(Value& field, Value value, EditorSetting setting) {
    // The comparison has to come before the write. Both signals follow it, so a slot that reads
    // settings() sees the new value; assigning true over true reports changed as false.
    const bool changed = field != value;
    field = value;
    emit settingsChanged();
    emit settingAssigned(setting, changed);
}

void EditorSettingsStore::setHierarchyOrder(HierarchyOrder order) {
    assign(settings_.hierarchyOrder, order, EditorSetting::hierarchyOrder);
}

void EditorSettingsStore::setShowHierarchyStatus(bool value) {
    assign(settings_.showHierarchyStatus, value, EditorSetting::showHierarchyStatus);
}

void EditorSettingsStore::setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization organization) {
    assign(settings_.projectAssetBrowserOrganization, organization, EditorSetting::projectAssetBrowserOrganization);
}

void EditorSettingsStore::setShowFakeAssetSettings(bool value) {
    assign(settings_.showFakeAssetSettings, value, EditorSetting::showFakeAssetSettings);
}

void EditorSettingsStore::setSnapEnabled(bool value) { assign(settings_.snap.enabled, value, EditorSetting::snapEnabled); }

void EditorSettingsStore::setSnapSurfaceMode(bool value) {
    assign(settings_.snap.surfaceMode, value, EditorSetting::snapSurfaceMode);
}

void EditorSettingsStore::setSnapBoundsPlacement(bool value) {
    assign(settings_.snap.boundsPlacement, value, EditorSetting::snapBoundsPlacement);
}

void EditorSettingsStore::setSnapAlignToSurface(bool value) {
    assign(settings_.snap.alignToSurface, value, EditorSetting::snapAlignToSurface);
}

}  // namespace tovel::editor

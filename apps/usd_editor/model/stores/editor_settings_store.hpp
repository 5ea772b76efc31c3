#pragma once

// The persisted view settings: hierarchy order, hierarchy status column, the
// project pane's organisation, the fake asset settings and the four snap
// flags. The store only holds and announces them; the model writes each
// assignment through to the user defaults (persistEditorSetting), which
// decides what an assignment of the same value writes. GUI thread only.

#include <string>

#include <QObject>

#include "apps/usd_editor/model/settings/editor_settings.hpp"

namespace tovel::editor {

class EditorSettingsStore : public QObject {
    Q_OBJECT
public:
    explicit EditorSettingsStore(EditorViewSettings initial, QObject* parent = nullptr)
        : QObject(parent), settings_(initial) {}

    const EditorViewSettings& settings() const { return settings_; }
    HierarchyOrder hierarchyOrder() const { return settings_.hierarchyOrder; }
    bool showHierarchyStatus() const { return settings_.showHierarchyStatus; }
    ProjectAssetBrowserOrganization projectAssetBrowserOrganization() const {
        return settings_.projectAssetBrowserOrganization;
    }
    bool showFakeAssetSettings() const { return settings_.showFakeAssetSettings; }
    const SnapFlags& snapFlags() const { return settings_.snap; }
    // The viewport's snap command for the current flags.
    std::string snapSettingsLine() const { return editor::snapSettingsLine(settings_.snap); }

    // Every assignment signals, also of the value already held (the settings
    // are published fields: views redraw, the defaults are written).
    void setHierarchyOrder(HierarchyOrder order);
    void setShowHierarchyStatus(bool value);
    void setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization organization);
    void setShowFakeAssetSettings(bool value);
    void setSnapEnabled(bool value);
    void setSnapSurfaceMode(bool value);
    void setSnapBoundsPlacement(bool value);
    void setSnapAlignToSurface(bool value);

signals:
    void settingsChanged();
    // After settingsChanged: which setting was assigned and whether its value changed.
    void settingAssigned(tovel::editor::EditorSetting setting, bool changed);

private:
    template <class Value>
    void assign(Value& field, Value value, EditorSetting setting);

    EditorViewSettings settings_;
};

}  // namespace tovel::editor

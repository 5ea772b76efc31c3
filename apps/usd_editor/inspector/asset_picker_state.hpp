#pragma once

// Which asset picker is open in the window, on which tab and in which
// layout: one value per window, shared by every asset reference field and
// the popups they open, so at most one picker is open at a time. Opening
// always starts on the "Project" tab; the layout stays as last chosen.

#include <optional>
#include <string>

#include <QObject>

class QWidget;

#include "apps/usd_editor/project_pane/project_pane_state.hpp"

namespace tovel::editor {

enum class AssetPickerTab { project, store };

// Names the field a picker belongs to; equal requests are the same picker.
struct AssetPickerRequest {
    std::string componentType;
    std::string propertyName;
    std::string kind;

    std::string identity() const { return componentType + ":" + propertyName + ":" + kind; }
    bool operator==(const AssetPickerRequest&) const = default;
};

class AssetPickerState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The state of the nearest ancestor that holds one (the inspector pane
    // does), else one made on the topmost ancestor.
    static AssetPickerState& nearest(QWidget* widget);

    const std::optional<AssetPickerRequest>& active() const { return active_; }
    AssetPickerTab tab() const { return tab_; }
    ProjectViewMode viewMode() const { return viewMode_; }

    // The pick button: the "Project" tab, then the request.
    void open(const AssetPickerRequest& request);
    // A popup's dismissal: only while it is still the open one.
    void dismiss(const AssetPickerRequest& request);
    // A pick: whatever is open closes.
    void clear();
    void setTab(AssetPickerTab tab);
    void setViewMode(ProjectViewMode mode);

signals:
    void changed();

private:
    std::optional<AssetPickerRequest> active_;
    AssetPickerTab tab_ = AssetPickerTab::project;
    ProjectViewMode viewMode_ = ProjectViewMode::list;
};

}  // namespace tovel::editor

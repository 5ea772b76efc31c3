#pragma once

// The right-hand column: the prim inspector of the current scene selection
// (its header, the world settings or the component cards, and the raw
// attributes), or a centred message while loading, with nothing selected
// or the asset inspector page while a project asset is selected.
//
// The column refreshes at most once per event-loop turn after any change
// the model publishes. Widgets are kept while their identity stays: the
// cards while the list of component types stays, a card's rows while its
// property names and editor kinds stay; only values are written then.

#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/inspector_view_state.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"

class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tovel::editor {

class AssetInspectorPage;
class AttributesSection;
class ComponentCard;
class EditorModel;
class StorePreviewPanel;
class WorldSettingsSection;

class InspectorPane : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPane(EditorModel& model, QWidget* parent = nullptr);

    // Runs the pending refresh now (tests and screenshots).
    void refreshNow();
    // Refreshes once the current event is handled (the project pane's
    // multi-selection changed, which the model does not publish).
    void scheduleRefresh();
    void setAssetInspectorHooks(AssetInspectorHooks hooks);
    InspectorViewState& viewState() { return state_; }

    QLabel* centredMessage() const { return message_; }
    bool showsCentredMessage() const;
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    std::vector<QString> badges() const;
    QToolButton* addComponentButton() const { return add_; }
    QCheckBox* instanceBox() const { return instance_; }
    StorePreviewPanel* storePreviewPanel() const { return storePreview_; }
    QLabel* refusalNote() const { return refusal_; }
    QLabel* componentsNote() const { return componentsNote_; }
    WorldSettingsSection* worldSettings() const { return world_; }
    AttributesSection* attributes() const { return attributes_; }
    std::vector<ComponentCard*> cards() const { return cards_; }
    ComponentCard* card(const std::string& componentType) const;
    AssetInspectorPage* assetPage() const { return assetPage_; }
    bool showsAssetPage() const;

private:
    void refresh();
    void refreshHeader(const EditorSelectionSnapshot& snapshot, const UsdPrimDetail& prim);
    void refreshCards(const EditorSelectionSnapshot& snapshot, const UsdPrimDetail& prim);
    void showMessage(const QString& text, bool loading);

    EditorModel& model_;
    InspectorViewState state_;
    bool refreshScheduled_ = false;
    std::string shownPrimPath_;
    QStackedLayout* stack_;
    QWidget* messagePage_;
    QLabel* message_;
    QWidget* spinner_;
    QScrollArea* scroll_;
    QWidget* column_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* badgeRow_;
    std::vector<QLabel*> badges_;
    QToolButton* add_;
    QCheckBox* instance_;
    StorePreviewPanel* storePreview_;
    QLabel* refusal_;
    WorldSettingsSection* world_;
    QLabel* componentsNote_;
    QWidget* cardsBox_;
    QVBoxLayout* cardsLayout_;
    std::vector<ComponentCard*> cards_;
    std::vector<std::string> cardTypes_;
    AttributesSection* attributes_;
    AssetInspectorPage* assetPage_;
};

}  // namespace tovel::editor

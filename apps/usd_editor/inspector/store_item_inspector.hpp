#pragma once

// A Store item in the inspector: what it is (header with "Store", its kind
// and "Free"; kind, URI and source rows) and its one action: "Preview on
// Selection" for a material, else "Add to Project" (disabled for an item
// that cannot be added). And the panel a placed Store preview shows: the
// prim is locked, with "Add to Project" and "Remove Preview".

#include <functional>

#include <QWidget>

#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/records/store_records.hpp"

class QLabel;
class QPushButton;

namespace tovel::editor {

class EditorModel;

class StoreItemInspector : public QWidget {
    Q_OBJECT
public:
    StoreItemInspector(EditorModel& model, QWidget* parent);
    void configure(const StoreCatalogItem& item);

    QLabel* title() const { return header_->title(); }
    QLabel* symbol() const { return header_->symbol(); }
    std::vector<QString> badges() const { return header_->badges(); }
    QLabel* kind() const { return kind_; }
    QLabel* source() const { return source_; }
    QPushButton* action() const { return action_; }

private:
    EditorModel& model_;
    StoreCatalogItem item_;
    AssetInspectorHeader* header_;
    InspectorInfoValue* kind_;
    InspectorInfoValue* uri_;
    InspectorInfoValue* source_;
    QPushButton* action_;
};

class StorePreviewPanel : public QWidget {
    Q_OBJECT
public:
    // `clearFocus` runs before either action (the window's preview focus).
    StorePreviewPanel(EditorModel& model, std::function<void()> clearFocus, QWidget* parent);
    void configure(const StoreScenePreview& preview);

    QLabel* note() const { return note_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }

private:
    EditorModel& model_;
    std::function<void()> clearFocus_;
    StoreScenePreview preview_;
    QLabel* note_;
    QPushButton* add_;
    QPushButton* remove_;
};

}  // namespace tovel::editor

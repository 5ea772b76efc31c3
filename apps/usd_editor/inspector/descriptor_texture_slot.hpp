#pragma once

// One texture map of an asset-class material: the override dot and the
// title (one line) in the label column of the shared row layout, and an
// asset reference field whose picker lists "None" (an override with no
// texture) and the project's concrete images. The slot holds a stage prim path; every change is a descriptor
// setting write of type "asset". "Remove override" (the dot, or the row's
// context menu while the override is in the active layer) sends no value,
// so the slot inherits again: it is not "None". Text dropped on the row
// names a concrete project image (asset prefixes allowed); anything else
// is refused on the status line.

#include <string>

#include <QWidget>

#include "apps/usd_editor/records/project_asset_records.hpp"

class QLabel;

namespace tovel::editor {

class AssetReferenceField;
class EditorModel;
class OverrideDotMenu;

class DescriptorTextureSlot : public QWidget {
    Q_OBJECT
public:
    DescriptorTextureSlot(EditorModel& model, const QString& title, std::string property, QWidget* parent);

    // Reads the setting's presentation (pending edits included) afresh.
    void configure(const ProjectAssetItem& material);
    const std::string& property() const { return property_; }
    bool offersRemoveOverride() const { return authoredLocally_; }
    AssetReferenceField* field() const { return field_; }
    OverrideDotMenu* overrideDot() const { return dot_; }
    // What a drop of the text does (the drop events come here).
    void acceptDescriptorMaterialTextureDrop(const std::string& text);
    // The row's "Remove override"; nothing unless the override is local.
    bool removeOverride();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* makePopover(QWidget* parent);
    void write(const std::string& value);

    EditorModel& model_;
    std::string property_;
    ProjectAssetItem material_;
    bool authoredLocally_ = false;
    QLabel* title_;
    OverrideDotMenu* dot_;
    AssetReferenceField* field_;
};

}  // namespace tovel::editor

#pragma once

// One texture map of a stage material: the label in a 130-point column and
// an asset reference field whose picker lists "None", the stage's textures
// and the project's images not yet placed in the scene. Plain text dropped
// on the row names a project image or a stage texture (asset prefixes
// allowed); anything else is refused on the status line.

#include <string>

#include <QWidget>

#include "apps/usd_editor/records/asset_record.hpp"

class QLabel;

namespace tovel::editor {

class AssetReferenceField;
class EditorModel;

class MaterialTextureSlot : public QWidget {
    Q_OBJECT
public:
    MaterialTextureSlot(EditorModel& model, const QString& label, std::string slotName, QWidget* parent);

    void configure(const UsdAsset& material);
    const std::string& slotName() const { return slot_; }
    AssetReferenceField* field() const { return field_; }
    // What a drop of the text does (the drop events come here).
    void acceptMaterialTextureDrop(const std::string& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makePopover(QWidget* parent);

    EditorModel& model_;
    std::string slot_;
    UsdAsset material_;
    AssetReferenceField* field_;
};

}  // namespace tovel::editor

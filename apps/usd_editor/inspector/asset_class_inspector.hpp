#pragma once

// The card of an asset class in the project asset inspector: its place in
// the inheritance chain, the material settings of a material class, the
// import settings of a mesh class, the content source with its button, the
// fake asset settings when they are switched on, and the descriptor's
// diagnostics. The whole card takes drops of a source (files or a project
// asset's text) through the project's descriptor source drop.
//
// The sections are rebuilt only when what decides them changes (the class,
// its type, abstract flag, base, source flag, diagnostics, the Surface in
// effect, the fake settings switch); otherwise `configure` re-reads every
// row's presentation in place, so a slider keeps its drag.

#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/records/project_asset_records.hpp"

class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace tovel::editor {

class AssetDescriptorSettingRow;
class DescriptorTextureSlot;
class EditorModel;

class AssetClassInspector : public QWidget {
    Q_OBJECT
public:
    AssetClassInspector(EditorModel& model, QWidget* parent);

    // `asset` carries a descriptor.
    void configure(const ProjectAssetItem& asset);

    QLabel* heading() const { return heading_; }
    // The information rows and section headings shown, in order.
    std::vector<QString> texts() const;
    // The setting rows and the texture maps, each in the order shown.
    const std::vector<AssetDescriptorSettingRow*>& rows() const { return rows_; }
    AssetDescriptorSettingRow* row(const std::string& property) const;
    const std::vector<DescriptorTextureSlot*>& textureSlots() const { return textureSlots_; }
    DescriptorTextureSlot* textureSlot(const std::string& property) const;
    // The titles of every setting row and map, in the order shown.
    const std::vector<std::string>& settingTitles() const { return settingTitles_; }
    QPushButton* contentButton() const { return content_; }

    // What a drop on the card does; true when it is taken.
    bool dropSource(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::string structureKey(const ProjectAssetItem& asset) const;
    void rebuild();

    EditorModel& model_;
    ProjectAssetItem asset_;
    std::string structure_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* content_ = nullptr;
    std::vector<AssetDescriptorSettingRow*> rows_;
    std::vector<DescriptorTextureSlot*> textureSlots_;
    std::vector<std::string> settingTitles_;
};

}  // namespace tovel::editor

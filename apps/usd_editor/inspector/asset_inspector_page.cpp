#include "apps/usd_editor/inspector/asset_inspector_page.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/material_asset_inspector.hpp"
#include "apps/usd_editor/inspector/store_item_inspector.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

AssetInspectorPage::AssetInspectorPage(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("AssetInspectorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    material_ = new MaterialAssetInspector(model_, column);
    layout->addWidget(material_);
    store_ = new StoreItemInspector(model_, column);
    layout->addWidget(store_);
    layout->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll);
}

bool AssetInspectorPage::show(const ProjectAssetSelection& selection) {
    const auto& snapshot = model_.clientDocument().snapshot();
    if (selection.kind == ProjectAssetSelectionKind::store) {
        if (!snapshot) return false;
        const auto found = snapshot->storeItemsByURI.find(selection.key);
        if (found == snapshot->storeItemsByURI.end()) return false;
        material_->hide();
        store_->configure(found->second);
        store_->show();
        return true;
    }
    if (selection.kind != ProjectAssetSelectionKind::material) return false;
    store_->hide();
    material_->show();
    // The stage copy first: the commands change it at once, the document
    // follows on its next build.
    for (const UsdAsset& asset : model_.stage().assets) {
        if (asset.path == selection.key) {
            material_->configure(asset);
            return true;
        }
    }
    if (!snapshot) return false;
    const auto found = snapshot->materialAssetsByPath.find(selection.key);
    if (found == snapshot->materialAssetsByPath.end()) return false;
    material_->configure(found->second);
    return true;
}

}  // namespace tovel::editor

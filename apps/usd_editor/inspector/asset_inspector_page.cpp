/*
 * Fills one of four stacked pages for a project asset selection and then reveals it. `show` asks
 * the multi-selection hook first, then goes by the selection's kind to a Store item, a project
 * file or a stage material, and `showOnly` hides the other pages. For a project file the page also
 * follows the asset's preview state and forwards its pending changes as a signal; it does not
 * reconfigure itself, so a listener has to call `show` again. The summary's buttons act on the
 * records kept by the last `showSummary`.
 */
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_class_rules.hpp"
#include "apps/usd_editor/inspector/material_asset_inspector.hpp"
#include "apps/usd_editor/inspector/project_asset_inspector.hpp"
#include "apps/usd_editor/inspector/store_item_inspector.hpp"
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

AssetInspectorPage::AssetInspectorPage(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("AssetInspectorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The column follows the viewport's width, so the horizontal bar can stay off and the pages
    // have to fit the width they get.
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
    project_ = new ProjectAssetInspector(model_, column);
    layout->addWidget(project_);

    summary_ = new QWidget(column);
    summary_->setObjectName(QStringLiteral("AssetSelectionSummary"));
    auto* summary = new QVBoxLayout(summary_);
    summary->setSpacing(9);
    summary->setAlignment(Qt::AlignHCenter);
    auto* symbol = new QLabel(QStringLiteral("\u25a4"), summary_);
    QFont symbolFont = symbol->font();
    symbolFont.setPointSizeF(symbolFont.pointSizeF() * 1.6);
    symbol->setFont(symbolFont);
    symbol->setForegroundRole(QPalette::PlaceholderText);
    summaryTitle_ = new QLabel(summary_);
    QFont titleFont = summaryTitle_->font();
    titleFont.setWeight(QFont::DemiBold);
    summaryTitle_->setFont(titleFont);
    auto* caption = new QLabel(QStringLiteral("Select one asset to inspect its properties."), summary_);
    caption->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel* label : {symbol, summaryTitle_, caption}) summary->addWidget(label, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 3, 0, 0);
    summaryDuplicate_ = new QPushButton(QStringLiteral("Duplicate"), summary_);
    summaryDelete_ = new QPushButton(QStringLiteral("Delete"), summary_);
    summaryDelete_->setObjectName(QStringLiteral("destructive"));
    buttons->addWidget(summaryDuplicate_);
    buttons->addWidget(summaryDelete_);
    summary->addLayout(buttons);
    // Both handlers read `summaryItems_` when clicked, so they act on what the latest
    // `showSummary` stored and need no reconnecting when the selection changes.
    connect(summaryDuplicate_, &QPushButton::clicked, this,
            [this] { model_.duplicateProjectAssets(summaryItems_); });
    connect(summaryDelete_, &QPushButton::clicked, this, [this] { model_.deleteProjectAssets(summaryItems_); });
    layout->addWidget(summary_);
    // The stretch takes the spare height, so the one visible page stays at the top.
    layout->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll);
    // Nothing is selected yet, so all four pages start hidden until `show` succeeds.
    showOnly(nullptr);
}

void AssetInspectorPage::setHooks(AssetInspectorHooks hooks) {
    // The hooks are stored before `showStore` is read back from the member, because the argument
    // has been moved from by then.
    hooks_ = std::move(hooks);
    project_->setShowStore(hooks_.showStore);
}

// Null matches no page and hides all four. A hidden page keeps its last contents, so it has to be
// configured again before it is shown.
void AssetInspectorPage::showOnly(QWidget* shown) {
    for (QWidget* page : {static_cast<QWidget*>(material_), static_cast<QWidget*>(store_),
                          static_cast<QWidget*>(project_), summary_}) {
        page->setVisible(page == shown);
    }
}

bool AssetInspectorPage::showSummary(const std::vector<ProjectAssetSelection>& selections) {
    // Without the hook the list is empty. As this runs for two or more selections, the size check
    // below then fails and both buttons stay hidden.
    summaryItems_ = hooks_.effectiveSelectedItems ? hooks_.effectiveSelectedItems() : std::vector<ProjectAssetItem>{};
    summaryTitle_->setText(QString::fromStdString(assetSelectionSummaryTitle(selections.size())));
    // A Store item, or a path the catalogue no longer lists, takes the
    // buttons away: they would act on fewer assets than the title counts.
    const bool actionable = summaryItems_.size() == selections.size();
    // With three assets selected and two project records, the title counts three and both buttons
    // go.
    summaryDuplicate_->setVisible(actionable);
    summaryDelete_->setVisible(actionable);
    showOnly(summary_);
    return true;
}

void AssetInspectorPage::watchPreview(const std::string& path) {
    // Showing the same asset again keeps the existing connection, so `previewStateChanged` is not
    // emitted twice for one change.
    if (preview_ && previewPath_ == path) return;
    // The state is shared and may outlive this page's hold on it. Left connected, the previous
    // asset would go on signalling through this page.
    if (preview_) disconnect(preview_.get(), nullptr, this, nullptr);
    previewPath_ = path;
    // The project pane's tile holds the same state under this key.
    preview_ = model_.assetPreviewStore().imageState(
        "project-preview-state|" + model_.projectAssetScopeCachePrefix() + "|" + path, false);
    connect(preview_.get(), &AssetPreviewImageState::pendingChanged, this, &AssetInspectorPage::previewStateChanged);
}

bool AssetInspectorPage::showProjectAsset(const ProjectAssetPresentationRecord& record) {
    // The watch moves first, so that the pending flag passed below belongs to this asset and not
    // to the one shown before.
    watchPreview(record.asset.path);
    project_->configure(record, model_.projectAssetUploadStore().uploads(), preview_ && preview_->pending());
    showOnly(project_);
    return true;
}

// Each false return comes before `showOnly`, so a failed call leaves the earlier page visible and
// the caller has to deal with it.
bool AssetInspectorPage::show(const ProjectAssetSelection& selection) {
    if (hooks_.effectiveSelections) {
        const std::vector<ProjectAssetSelection> selections = hooks_.effectiveSelections();
        // From two selected assets on, the hook's list wins and `selection` is ignored; with none
        // or one, `selection` decides.
        if (selections.size() >= 2) return showSummary(selections);
    }
    const auto& snapshot = model_.clientDocument().snapshot();
    if (selection.kind == ProjectAssetSelectionKind::store) {
        if (!snapshot) return false;
        const auto found = snapshot->storeItemsByURI.find(selection.key);
        if (found == snapshot->storeItemsByURI.end()) return false;
        store_->configure(found->second);
        showOnly(store_);
        return true;
    }
    if (selection.kind == ProjectAssetSelectionKind::project) {
        const std::optional<ProjectAssetPresentationRecord> record =
            model_.presentation().projectAssetRecord(selection.key);
        // A path without a presentation record gives false, and the preview watch stays on the
        // earlier asset.
        return record && showProjectAsset(*record);
    }
    // The stage copy first: the commands change it at once, the document
    // follows on its next build.
    for (const UsdAsset& asset : model_.stage().assets) {
        if (asset.path == selection.key) {
            material_->configure(asset);
            showOnly(material_);
            return true;
        }
    }
    // Reached when no stage asset has this path. The document's snapshot is the second source, and
    // there may be none yet.
    if (!snapshot) return false;
    const auto found = snapshot->materialAssetsByPath.find(selection.key);
    if (found == snapshot->materialAssetsByPath.end()) return false;
    material_->configure(found->second);
    showOnly(material_);
    return true;
}

}  // namespace tovel::editor

/*
 * Lays out a column of cards and action buttons in the constructor, then fills, shows or hides
 * them in configure. The record given to configure is kept in record_, and the button handlers
 * read it when clicked, so they act on the asset shown last without being connected again. Edits
 * leave through the model or the mesh command, and the handlers do not alter record_. The slot
 * rows differ from the rest in that they also refresh on their own from the stage.
 */
#include "apps/usd_editor/inspector/project_asset_inspector.hpp"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_class_inspector.hpp"
#include "apps/usd_editor/inspector/asset_class_rules.hpp"
#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/inspector/mesh_material_slots.hpp"
#include "apps/usd_editor/inspector/project_asset_status.hpp"
#include "apps/usd_editor/model/commands/material_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* addHeading(QVBoxLayout& card, const QString& title, QWidget* parent) {
    auto* heading = new QLabel(title, parent);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    card.addWidget(heading);
    return heading;
}

QLabel* addNote(QVBoxLayout& card, const QString& note, QWidget* parent) {
    auto* label = new QLabel(note, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    card.addWidget(label);
    return label;
}

}  // namespace

ProjectAssetInspector::ProjectAssetInspector(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("ProjectAssetInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    header_ = new AssetInspectorHeader(this);
    column->addWidget(header_);

    QVBoxLayout* status = addAssetInspectorCard(*column, 8, this);
    QWidget* statusCard = status->parentWidget();
    status_ = addInfoRow(*status, "Status", false, statusCard);
    progress_ = new QProgressBar(statusCard);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    status->addWidget(progress_);
    detail_ = new QLabel(statusCard);
    detail_->setWordWrap(true);
    status->addWidget(detail_);

    class_ = new AssetClassInspector(model_, this);
    column->addWidget(class_);

    QVBoxLayout* facts = addAssetInspectorCard(*column, 8, this);
    kind_ = addInfoRow(*facts, "Kind", false, facts->parentWidget());
    folder_ = addInfoRow(*facts, "Folder", false, facts->parentWidget());
    path_ = addInfoRow(*facts, "Path", true, facts->parentWidget());

    QVBoxLayout* import = addAssetInspectorCard(*column, 10, this);
    // The helper hands back the card's inner layout. Its parent widget is kept because hiding that
    // hides the heading, the check box and the note together.
    importCard_ = import->parentWidget();
    addHeading(*import, QStringLiteral("Import Settings"), importCard_);
    doubleSided_ = new QCheckBox(QStringLiteral("Double-sided"), importCard_);
    import->addWidget(doubleSided_);
    addNote(*import, QStringLiteral("Off by default. Enable only for thin or open surfaces that must render from both sides."),
            importCard_);
    // clicked comes from the user and not from setChecked, so filling the box in configure does
    // not write the setting back. The record may have no stage asset, hence the test before it is
    // dereferenced.
    connect(doubleSided_, &QCheckBox::clicked, this, [this](bool on) {
        if (record_.stageAsset) updateMeshDoubleSided(model_, *record_.stageAsset, on);
    });

    QVBoxLayout* slotCard = addAssetInspectorCard(*column, 10, this);
    slotsCard_ = slotCard->parentWidget();
    addHeading(*slotCard, QStringLiteral("Material Slots"), slotsCard_);
    slots_ = new MeshMaterialSlots(model_, slotsCard_);
    slotCard->addWidget(slots_);
    addNote(*slotCard, QStringLiteral("PBR textures use the model's cooked UVs, normals, and tangents."), slotsCard_);

    QVBoxLayout* store = addAssetInspectorCard(*column, 8, this);
    storeCard_ = store->parentWidget();
    addHeading(*store, QStringLiteral("Store Link"), storeCard_);
    storeAsset_ = addInfoRow(*store, "Asset", false, storeCard_);
    // storeURIRow_ is set by this call and lets configure hide the row when the link has no URI.
    storeURI_ = addInfoRow(*store, "Store URI", true, storeCard_, &storeURIRow_);
    auto* storeButtons = new QHBoxLayout;
    showInStore_ = new QPushButton(QStringLiteral("Show in Store"), storeCard_);
    auto* update = new QPushButton(QStringLiteral("Update"), storeCard_);
    auto* breakApart = new QPushButton(QStringLiteral("Break Apart"), storeCard_);
    storeButtons->addWidget(showInStore_);
    storeButtons->addWidget(update);
    storeButtons->addWidget(breakApart);
    storeButtons->addStretch(1);
    store->addLayout(storeButtons);
    connect(showInStore_, &QPushButton::clicked, this, [this] {
        // The callback comes from setShowStore and may be unset; the status text is still written
        // in that case.
        if (showStore_) showStore_();
        if (record_.storeLinkedAsset) {
            model_.setStatus(record_.asset.name + " came from " + record_.storeLinkedAsset->name);
        }
    });
    // This handler and the ones below pass record_.asset as it is at the click, not as it was at
    // construction.
    connect(update, &QPushButton::clicked, this, [this] { model_.updateStoreLinkedAsset(record_.asset); });
    connect(breakApart, &QPushButton::clicked, this, [this] { model_.breakStoreLink(record_.asset); });

    auto* actions = new QHBoxLayout;
    openStage_ = new QPushButton(QStringLiteral("Open Stage"), this);
    duplicate_ = new QPushButton(QStringLiteral("Duplicate"), this);
    replace_ = new QPushButton(this);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("destructive"));
    for (QPushButton* button : {openStage_, duplicate_, replace_, delete_}) actions->addWidget(button);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(openStage_, &QPushButton::clicked, this, [this] { model_.openUsdAsset(record_.asset); });
    connect(duplicate_, &QPushButton::clicked, this, [this] { model_.duplicateProjectAsset(record_.asset); });
    connect(replace_, &QPushButton::clicked, this, [this] { model_.replaceProjectAsset(record_.asset); });
    connect(delete_, &QPushButton::clicked, this, [this] { model_.deleteProjectAsset(record_.asset); });
}

const std::vector<MeshMaterialSlotRow*>& ProjectAssetInspector::slotRows() const { return slots_->rows(); }

std::vector<QString> ProjectAssetInspector::badges() const { return header_->badges(); }

void ProjectAssetInspector::configure(const ProjectAssetPresentationRecord& record,
                                      const std::vector<ProjectAssetUploadItem>& uploads, bool previewPending) {
    // A copy is kept because the handlers run later, when the caller's record may be gone.
    record_ = record;
    const ProjectAssetItem& asset = record.asset;
    header_->configure(text(asset.name), text(asset.path), text(projectAssetIcon(asset.kind)),
                       {text(asset.kind), text(projectAssetFolderBadge(asset.folder))});

    // The uploads and the pending flag are used for this status and not stored, so a change in
    // either needs another call to configure.
    const ProjectAssetImportStatus status = projectAssetImportStatus(asset, uploads, previewPending);
    status_->setValue(text(status.label));
    progress_->setVisible(status.active);
    // The bar is whole percentages; a non-finite progress leaves it empty.
    const double shown = std::isfinite(status.progress) ? std::clamp(status.progress, 0.0, 100.0) : 0.0;
    // The cast drops the fraction: 66.7 shows as 66. Out of range values were clamped above, so
    // 250 gives 100 and -5 gives 0.
    progress_->setValue(static_cast<int>(shown));
    detail_->setText(text(status.detail));
    // The empty style sheet clears the colour left by an earlier error or warning; without it the
    // red of a failed asset would stay on the next one shown.
    detail_->setStyleSheet(status.tone == "error"     ? QStringLiteral("color: rgb(255,59,48);")
                           : status.tone == "warning" ? QStringLiteral("color: rgb(255,149,0);")
                                                      : QString());
    // For the two alert tones the style sheet carries the colour; the others use the muted palette
    // role.
    if (status.tone != "error" && status.tone != "warning") detail_->setForegroundRole(QPalette::PlaceholderText);

    // Without a descriptor the class card is just hidden and not configured, as there is no class
    // data to give it.
    class_->setVisible(asset.descriptor.has_value());
    if (asset.descriptor) class_->configure(asset);

    kind_->setValue(text(asset.kind));
    folder_->setValue(asset.folder.empty() ? QStringLiteral("Project") : text(asset.folder));
    path_->setValue(text(asset.path));

    // The test for a stage asset comes first and guards the reads through record.stageAsset below,
    // which happen only when mesh is true. The kind is compared without regard to case.
    const bool mesh = record.stageAsset && caseInsensitiveEqual(record.stageAsset->kind, "mesh");
    importCard_->setVisible(mesh);
    if (mesh) doubleSided_->setChecked(record.stageAsset->doubleSided);
    // The rows follow the stage's copy of the mesh, so a material chosen in
    // a slot shows before the next record arrives.
    slots_->setMeshPath(mesh ? record.stageAsset->path : std::string());
    // setMeshPath refreshes the rows before it returns, so the count read here already belongs to
    // this asset. This line has to stay after that call, or the card would follow the previous
    // asset's slots.
    slotsCard_->setVisible(!slots_->rows().empty());

    storeCard_->setVisible(record.storeLinkedAsset.has_value());
    if (record.storeLinkedAsset) {
        storeAsset_->setValue(text(record.storeLinkedAsset->name));
        storeURI_->setValue(text(record.storeLinkedAsset->storeURI));
        // An asset can be linked without a URI, and the button needs a store item besides the
        // link, so each is shown on its own condition.
        storeURIRow_->setVisible(!record.storeLinkedAsset->storeURI.empty());
        showInStore_->setVisible(record.storeItem.has_value());
    }

    openStage_->setVisible(projectAssetOffersOpenStage(asset));
    replace_->setText(text(projectAssetReplaceLabel(asset)));
}

}  // namespace tovel::editor

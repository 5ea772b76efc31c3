/*
 * Shows a store item, or a store preview placed in the scene, and turns button clicks into calls
 * on the editor model. Both widgets are built once and refilled by `configure`, which also keeps
 * the record the click handlers read. The connections therefore never change, and a click acts on
 * whatever was configured last. The model is held by reference and must outlive both widgets.
 */
#include "apps/usd_editor/inspector/store_item_inspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

StoreItemInspector::StoreItemInspector(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("StoreItemInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    header_ = new AssetInspectorHeader(this);
    column->addWidget(header_);
    QVBoxLayout* rows = addAssetInspectorCard(*column, 8, this);
    kind_ = addInfoRow(*rows, "Kind", false, this);
    uri_ = addInfoRow(*rows, "Store URI", true, this);
    source_ = addInfoRow(*rows, "Source", true, this);
    action_ = new QPushButton(this);
    column->addWidget(action_, 0, Qt::AlignLeft);
    connect(action_, &QPushButton::clicked, this, [this] {
        // The same case-insensitive test as in `configure`, so "Material" and "material" both
        // apply to the selection. Change the two together, or the button's text and its effect
        // will disagree.
        if (path_text::asciiLowercased(item_.kind) == "material") {
            model_.applyStoreMaterialToSelection(item_);
        } else {
            model_.buyStoreCatalogItem(item_, std::nullopt, std::nullopt);
        }
    });
}

void StoreItemInspector::configure(const StoreCatalogItem& item) {
    // Kept for the click handler; without it the button would act on the item shown before.
    item_ = item;
    const bool material = path_text::asciiLowercased(item.kind) == "material";
    // Every store item is shown as free.
    header_->configure(text(item.name), text(item.description), text(storeAssetIcon(item.kind)),
                       {QStringLiteral("Store"), text(storeKindLabel(item.kind)), QStringLiteral("Free")});
    kind_->setValue(text(storeKindLabel(item.kind)));
    uri_->setValue(text(item.uri));
    // An item without a source clears the row, so the previous item's source does not linger.
    source_->setValue(item.source ? text(*item.source) : QString());
    action_->setText(material ? QStringLiteral("Preview on Selection") : QStringLiteral("Add to Project"));
    // A material can be previewed whatever `storeItemCanAdd` says; the check applies to the other
    // kinds.
    action_->setEnabled(material || storeItemCanAdd(item));
}

StorePreviewPanel::StorePreviewPanel(EditorModel& model, std::function<void()> clearFocus, QWidget* parent)
    : QWidget(parent), model_(model), clearFocus_(std::move(clearFocus)) {
    setObjectName(QStringLiteral("StorePreviewPanel"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, so the tint stays off the child labels and
    // buttons. Renaming the object means changing both strings.
    setStyleSheet(QStringLiteral("#StorePreviewPanel { background: rgba(10,132,255,0.12); border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Preview"), this);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("Add to Project"), this);
    add_->setDefault(true);
    remove_ = new QPushButton(QStringLiteral("Remove Preview"), this);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Focus is cleared before the model call, so the callback runs while the preview has not yet
    // been handed over. An empty callback is skipped.
    connect(add_, &QPushButton::clicked, this, [this] {
        if (clearFocus_) clearFocus_();
        model_.buyStorePreview(preview_);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (clearFocus_) clearFocus_();
        model_.cancelStorePreview(preview_);
    });
}

// Stores the preview both buttons pass to the model, so it must be called again whenever the panel
// shows another one.
void StorePreviewPanel::configure(const StoreScenePreview& preview) {
    preview_ = preview;
    note_->setText(text(preview.item.name) + QStringLiteral(" is locked while it is being previewed."));
}

}  // namespace tovel::editor

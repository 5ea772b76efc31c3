/*
 * Each configure stores the asset and reduces whatever decides the card's shape to one string;
 * when that string differs from the last one, body_ is deleted and built anew from the section and
 * row rules. The asset is then handed to all rows and texture slots, which is also how newly built
 * ones get their first values. The row lists, the heading and the button are plain pointers to
 * children of body_, valid until the next rebuild. Edits leave through the model, and drops go to
 * the source drop helper with the stored asset as their target.
 */
#include "apps/usd_editor/inspector/asset_class_inspector.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_class_rules.hpp"
#include "apps/usd_editor/inspector/asset_descriptor_setting_row.hpp"
#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/inspector/descriptor_texture_slot.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_assets/descriptor_source_drop.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* addHeading(QVBoxLayout& column, const QString& title, QWidget* parent) {
    auto* heading = new QLabel(title, parent);
    heading->setObjectName(QStringLiteral("AssetClassHeading"));
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column.addWidget(heading);
    return heading;
}

void addDivider(QVBoxLayout& column, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column.addWidget(line);
}

}  // namespace

// layout_ belongs to the card and lasts as long as the widget; rebuild swaps only the body_ inside
// it.
AssetClassInspector::AssetClassInspector(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("AssetClassInspector"));
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    layout_ = addAssetInspectorCard(*outer, 10, this);
}

// Needs a descriptor, which configure checks beforehand. Fields are joined with the control
// character 0x1f, so text moving from one field to its neighbour still changes the key. The source
// flag has three states, with "-" for absent. A concrete material without a base, source flag or
// diagnostics starts as its path, then "material", "0", an empty field, "-" and the switch.
std::string AssetClassInspector::structureKey(const ProjectAssetItem& asset) const {
    const ProjectAssetDescriptorInfo& descriptor = *asset.descriptor;
    std::string key = asset.path + '\x1f' + descriptor.assetType + '\x1f' + (descriptor.abstract ? "1" : "0") +
                      '\x1f' + descriptor.base + '\x1f' +
                      (descriptor.sourceAuthoredLocally ? (*descriptor.sourceAuthoredLocally ? "1" : "0") : "-") +
                      '\x1f' + (model_.showFakeAssetSettings() ? "1" : "0");
    // Diagnostics become labels in rebuild and are not touched by the refresh loops, so a changed
    // message has to change the key.
    for (const ProjectAssetDescriptorDiagnostic& diagnostic : descriptor.diagnostics) {
        key += '\x1f' + diagnostic.message;
    }
    // This asks for the Surface with the same property and default as rebuild does. If the two
    // differed, the rows could change without the key noticing.
    if (descriptor.assetType == "material") {
        // The Surface in effect decides which material rows exist.
        for (const DescriptorMaterialRow& row :
             descriptorMaterialRows(model_.fakeAssetSettingPresentation(asset, "tovel:shaderModel", "pbr").value)) {
            key += '\x1f' + row.property;
        }
    }
    return key;
}

void AssetClassInspector::configure(const ProjectAssetItem& asset) {
    // Stored before anything else because rebuild reads asset_ and not the argument. Without a
    // descriptor the widgets stay as they are, and dropSource then declines.
    asset_ = asset;
    if (!asset.descriptor) return;
    std::string key = structureKey(asset);
    // structure_ starts empty while a key contains separators, so the first asset with a
    // descriptor always builds the card.
    if (key != structure_) {
        structure_ = std::move(key);
        rebuild();
    }
    for (AssetDescriptorSettingRow* row : rows_) row->refresh(asset_);
    for (DescriptorTextureSlot* slot : textureSlots_) slot->configure(asset_);
}

void AssetClassInspector::rebuild() {
    // Deleting the body also deletes its children and takes it out of layout_; on the first run it
    // is null, which delete ignores. The lists are cleared because their pointers now dangle.
    // content_ is nulled because the new card may have no button, whereas heading_ is always set
    // again below.
    delete body_;
    rows_.clear();
    textureSlots_.clear();
    settingTitles_.clear();
    content_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    layout_->addWidget(body_);

    const ProjectAssetDescriptorInfo& descriptor = *asset_.descriptor;
    const AssetClassSections sections = assetClassSections(descriptor, model_.showFakeAssetSettings());
    heading_ = addHeading(*column, text(sections.heading), body_);
    addInfoRow(*column, "Asset Type", false, body_)->setValue(text(descriptor.assetType));
    if (descriptor.abstract) addInfoRow(*column, "Kind", false, body_)->setValue(QStringLiteral("Abstract"));
    if (!descriptor.base.empty()) addInfoRow(*column, "Base", true, body_)->setValue(text(descriptor.base));

    // Texture settings go to textureSlots_ and the others to rows_, as the two kinds are updated
    // by different calls. Only settingTitles_ keeps the order across both.
    const auto addRows = [&](const std::vector<DescriptorMaterialRow>& settings) {
        for (const DescriptorMaterialRow& setting : settings) {
            settingTitles_.push_back(setting.title);
            if (setting.control == DescriptorSettingControl::texture) {
                auto* slot = new DescriptorTextureSlot(model_, text(setting.title), setting.property, body_);
                column->addWidget(slot);
                textureSlots_.push_back(slot);
                continue;
            }
            auto* row = new AssetDescriptorSettingRow(model_, setting, body_);
            column->addWidget(row);
            rows_.push_back(row);
        }
    };
    // Converts definitions to the row type used for materials, so import and fake settings can
    // share addRows.
    const auto definitionRows = [](const std::vector<FakeAssetSettingDefinition>& definitions) {
        std::vector<DescriptorMaterialRow> settings;
        for (const FakeAssetSettingDefinition& definition : definitions) {
            settings.push_back(descriptorSettingRow(definition));
        }
        return settings;
    };
    if (sections.material) {
        addDivider(*column, body_);
        addHeading(*column, QStringLiteral("Material Settings"), body_);
        addRows(descriptorMaterialRows(model_.fakeAssetSettingPresentation(asset_, "tovel:shaderModel", "pbr").value));
    }
    if (!sections.importSettings.empty()) {
        addDivider(*column, body_);
        addHeading(*column, QStringLiteral("Import Settings"), body_);
        addRows(definitionRows(sections.importSettings));
    }
    if (sections.content) {
        addDivider(*column, body_);
        addHeading(*column, QStringLiteral("Content"), body_);
        content_ = new QPushButton(text(sections.content->button), body_);
        content_->setObjectName(QStringLiteral("AssetClassContentButton"));
        // The flag is captured when the button is built and stays right because the source flag is
        // part of the structure key: a change there makes a new button. asset_ is read at the
        // click instead, so it is the latest one configured.
        const bool replacing = sections.content->replacingExistingSource;
        connect(content_, &QPushButton::clicked, this,
                [this, replacing] { model_.selectDescriptorSource(asset_, replacing); });
        column->addWidget(content_, 0, Qt::AlignLeft);
        auto* caption = new QLabel(text(sections.content->caption), body_);
        caption->setWordWrap(true);
        caption->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(caption);
    }
    if (!sections.fakeSettings.empty()) {
        addDivider(*column, body_);
        addHeading(*column, QStringLiteral("Fake Asset Settings"), body_);
        addRows(definitionRows(sections.fakeSettings));
    }
    for (const ProjectAssetDescriptorDiagnostic& diagnostic : descriptor.diagnostics) {
        auto* line = new QLabel(QStringLiteral("\u26a0 ") + text(diagnostic.message), body_);
        line->setObjectName(QStringLiteral("AssetClassDiagnostic"));
        line->setWordWrap(true);
        // Without this the label would guess the format, and a message containing tags could be
        // rendered as rich text.
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet(QStringLiteral("color: rgb(255,149,0);"));
        column->addWidget(line);
    }
}

// findChildren searches the whole tree, so the test keeps labels that sit directly in body_ or one
// widget below it and drops deeper ones. A label found here has body_ above it, so the parent
// lookups do not meet null. Before the first build the list is empty.
std::vector<QString> AssetClassInspector::texts() const {
    std::vector<QString> shown;
    if (!body_) return shown;
    for (const QLabel* label : body_->findChildren<QLabel*>()) {
        if (label->parentWidget() == body_ || label->parentWidget()->parentWidget() == body_) {
            if (!label->text().isEmpty()) shown.push_back(label->text());
        }
    }
    return shown;
}

// Null when no such row is on the card at present. A texture property is not found here but
// through textureSlot.
AssetDescriptorSettingRow* AssetClassInspector::row(const std::string& property) const {
    for (AssetDescriptorSettingRow* row : rows_) {
        if (row->setting().property == property) return row;
    }
    return nullptr;
}

DescriptorTextureSlot* AssetClassInspector::textureSlot(const std::string& property) const {
    for (DescriptorTextureSlot* slot : textureSlots_) {
        if (slot->property() == property) return slot;
    }
    return nullptr;
}

bool AssetClassInspector::dropSource(const QMimeData& data) {
    if (!asset_.descriptor) return false;
    return acceptDescriptorSourceDrop(model_, data, asset_);
}

void AssetClassInspector::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL or text is let in at this stage; whether the source fits is decided only in
    // dropEvent.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

void AssetClassInspector::dropEvent(QDropEvent* event) {
    // Ignoring a refused drop tells the drag's source that nothing was taken.
    if (dropSource(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace tovel::editor

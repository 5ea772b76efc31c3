/*
 * Lets the user pick an asset for one property of a component, from the project or from the Store,
 * as rows or tiles. The tab and mode buttons just write to the shared picker state; its change
 * signal, like a new document snapshot, leads to `rebuild`, which sets the buttons and makes the
 * whole entry list afresh. Each entry carries two closures that run later, one that assigns the
 * asset and one that builds its preview, so they capture what they need at rebuild time.
 */
#include "apps/usd_editor/inspector/asset_picker_popover.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_asset_preview_look.hpp"

namespace tovel::editor {
namespace {

QToolButton* segment(const QString& text, const QString& help, QWidget* parent, QButtonGroup& group) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    // The group's exclusivity works on checkable buttons, and `rebuild` shows the current choice
    // through the checked state.
    button->setCheckable(true);
    group.addButton(button);
    return button;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

double previewRadius(bool tiles) { return tiles ? kPickerTilePreviewRadius : kPickerRowPreviewRadius; }

}  // namespace

AssetPickerPopover::AssetPickerPopover(EditorModel& model, AssetPickerState& picker, UsdComponent component,
                                       ComponentProperty property, std::string kind, QWidget* parent)
    : QWidget(parent),
      model_(model),
      picker_(picker),
      component_(std::move(component)),
      property_(std::move(property)),
      kind_(std::move(kind)) {
    // The component and property are held by value from here on, so every pick writes to the ones
    // the popover was opened for.
    setObjectName(QStringLiteral("AssetPickerPopover"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* source = new QButtonGroup(this);
    source->setExclusive(true);
    projectTab_ = segment(QStringLiteral("Project"), QStringLiteral("Source"), this, *source);
    storeTab_ = segment(QStringLiteral("Store"), QStringLiteral("Source"), this, *source);
    header->addWidget(projectTab_);
    header->addWidget(storeTab_);
    header->addStretch(1);
    // A group of its own, so choosing a view mode does not uncheck the source tab.
    auto* mode = new QButtonGroup(this);
    mode->setExclusive(true);
    iconMode_ = segment(QStringLiteral("▦"), QStringLiteral("Icon View"), this, *mode);
    listMode_ = segment(QStringLiteral("☰"), QStringLiteral("List View"), this, *mode);
    header->addWidget(iconMode_);
    header->addWidget(listMode_);
    column->addLayout(header);
    list_ = new AssetPickerList(picker_, this);
    column->addWidget(list_, 1);
    // The request callback captures the model itself and not the popover, and passes each request
    // straight on.
    previews_ = new AssetPreviewImageSource(
        model_.assetPreviewStore(),
        [&model = model_](const std::string& key, const ProjectServerAddresses::QueryItems& query,
                          std::shared_ptr<AssetPreviewImageState> state, bool force, bool persist,
                          std::function<void()> done) {
            return model.requestAssetPreview(key, query, std::move(state), force, persist, std::move(done));
        },
        this);
    list_->setPreviewSource(previews_);
    projectPreviews_ = new ProjectAssetPreviews(model_, projectAssetPreviewLook(*this), this);
    list_->setProjectPreviews(projectPreviews_);

    // These listen to `clicked`, which `setChecked` does not emit, so the updates made by
    // `rebuild` do not write back to the picker state.
    connect(projectTab_, &QToolButton::clicked, this, [this] { picker_.setTab(AssetPickerTab::project); });
    connect(storeTab_, &QToolButton::clicked, this, [this] { picker_.setTab(AssetPickerTab::store); });
    connect(iconMode_, &QToolButton::clicked, this, [this] { picker_.setViewMode(ProjectViewMode::icon); });
    connect(listMode_, &QToolButton::clicked, this, [this] { picker_.setViewMode(ProjectViewMode::list); });
    connect(&picker_, &AssetPickerState::changed, this, &AssetPickerPopover::rebuild);
    connect(&model_.clientDocument(), &EditorClientDocumentState::snapshotChanged, this, &AssetPickerPopover::rebuild);
    // Comes last, since it uses the buttons and the list, and the preview sources have to be in
    // place before entries are drawn.
    rebuild();
}

void AssetPickerPopover::rebuild() {
    const bool tiles = picker_.viewMode() == ProjectViewMode::icon;
    const bool store = picker_.tab() == AssetPickerTab::store;
    projectTab_->setChecked(!store);
    storeTab_->setChecked(store);
    iconMode_->setChecked(tiles);
    listMode_->setChecked(!tiles);
    // The scroll area is 340 wide for rows, 408 for tiles, 300 high; the
    // margins add 24 each way.
    setFixedSize((tiles ? 408 : 340) + 24, 300 + 24 + 10 + projectTab_->sizeHint().height());

    const auto& snapshot = model_.clientDocument().snapshot();
    // No snapshot means no candidates to look up. The list shows the empty text, and
    // `snapshotChanged` brings this method back once there is one.
    if (!snapshot) return list_->setEntries({}, tiles, text(emptyProjectPickerText(kind_)));
    const QString symbol = text(assetPointerIcon(kind_, false));
    // Preview closures run when a row is first drawn, after this method has returned. They share
    // one scope through the pointer, so it lives as long as an entry uses it and is not copied per
    // row.
    auto scope = std::make_shared<AssetPickerPreviewScope>();
    scope->prefix = model_.projectAssetScopeCachePrefix();
    for (const UsdAsset& pending : model_.activePendingCreatedAssets()) scope->pendingCreatedPaths.insert(pending.path);
    scope->palette = palette();
    const double radius = previewRadius(tiles);
    std::vector<AssetPickerEntry> entries;
    if (store) {
        for (const StoreCatalogItem* item : storePickerCandidates(*snapshot, kind_)) {
            // A tile shows its subtitle as help text, so an empty description falls back to the
            // name there; a row simply leaves the line out. The URI is copied into the action,
            // which writes it to the draft.
            entries.push_back({text(item->name),
                               text(tiles && item->description.empty() ? item->name : item->description),
                               tiles ? QString() : QStringLiteral("Use"), text(assetPointerIcon(item->kind, true)),
                               [this, uri = item->uri] { model_.updateDraft(component_, property_, uri, true); },
                               [snapshot, item, radius, scope] { return storeAssetPickerPreview(*item, radius, *scope); }});
        }
        // Decided before the move on the next line, after which `entries` can no longer be asked
        // whether it was empty.
        const QString emptyText = entries.empty() ? text(emptyStorePickerText(kind_)) : QString();
        return list_->setEntries(std::move(entries), tiles, emptyText);
    }
    const ProjectPickerCandidates candidates = projectPickerCandidates(model_.stage().assets, *snapshot, kind_);
    for (const UsdAsset* asset : candidates.scene) {
        // The pointer text that a pick would assign. It may be empty, and the asset is listed all
        // the same.
        const std::string value = scenePickValue(*asset);
        // The stage may change under an open picker; the row keeps its own copy.
        const ProjectAssetItem* linkedProject = candidates.linkedProjectAsset(*asset);
        const StoreCatalogItem* linkedStore = candidates.linkedStoreItem(*asset);
        entries.push_back({text(asset->name), text(tiles && value.empty() ? asset->name : value), QString(),
                           text(assetPointerIcon(asset->kind, false)),
                           [this, value] {
                               // An asset without a pointer reports this in the status and leaves
                               // the draft unchanged.
                               if (value.empty()) return model_.setStatus("Asset has no assignable pointer");
                               model_.updateDraft(component_, property_, value, true);
                           },
                           [snapshot, stageAsset = *asset, linkedProject, linkedStore, radius, scope] {
                               // Uses the copied stage asset along with the linked items looked up
                               // at rebuild time; either link is passed on as it was found.
                               return stageAssetPickerPreview(stageAsset, linkedProject, linkedStore, radius, *scope);
                           }});
    }
    // A default entry has no action and so acts as a divider. It is added between two non-empty
    // groups in row mode; among tiles it would take up a whole grid cell.
    if (!tiles && !candidates.scene.empty() && !candidates.project.empty()) entries.push_back({});
    for (const ProjectAssetItem* asset : candidates.project) {
        // These come after the scene's assets and all use the picker kind's symbol, while scene
        // rows use that of their own kind.
        entries.push_back({text(asset->name), text(tiles && asset->path.empty() ? asset->name : asset->path),
                           QString(), symbol,
                           [this, item = *asset] {
                               // Hands the model the whole project asset and the kind, where the
                               // Store and scene rows write a ready string to the draft.
                               model_.assignProjectAssetPointer(item, component_, property_, kind_);
                           },
                           [item = *asset, radius]() -> AssetPickerPreview {
                               return ProjectAssetPickerPreview{item, radius, true};
                           }});
    }
    // Read before the move, as in the Store branch. It is true only when neither the scene nor the
    // project gave a candidate.
    const bool empty = entries.empty();
    list_->setEntries(std::move(entries), tiles, empty ? text(emptyProjectPickerText(kind_)) : QString());
}

}  // namespace tovel::editor

/*
 * Joins the sidebar, the header with its search, and the browser view into one pane, and carries
 * changes between them and the editor model. Input handlers change the browser's state and then
 * call refresh(), which rebuilds the rows from that state and the current snapshots and brings the
 * widgets into line. Model signals end in the same refresh(), or in a plain repaint when only
 * pictures or badges changed. A row number or entry pointer holds only until the next refresh, so
 * handlers copy what they need first. Geometry is worked out separately, in relayout().
 */
#include "apps/usd_editor/project_pane/project_pane.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <QUrl>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/drag/dropped_files.hpp"
#include "apps/usd_editor/model/previews/asset_preview_queries.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_assets/scene_asset_drops.hpp"
#include "apps/usd_editor/labels/elided_label.hpp"
#include "apps/usd_editor/project_pane/project_asset_preview_look.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_menu.hpp"
#include "apps/usd_editor/project_pane/project_sidebar.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

void copyPlainText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

// Stands in an empty snapshot for a null pointer, so readers need no null test. The static object
// lives to the end of the program; a reference to a real snapshot lasts only as long as something
// still holds that snapshot.
const EditorClientDocumentSnapshot& orEmpty(const SnapshotPointer& snapshot) {
    static const EditorClientDocumentSnapshot empty;
    return snapshot ? *snapshot : empty;
}

// The help text doubles as the accessible name, because the button shows no text of its own. The
// 26 by 26 size is a default that the clear and add buttons replace.
QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("symbol", symbol);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    return button;
}

// The callback draws on a 32 by 32 canvas, whatever size the icon is shown at. At 16 by 16, as for
// the search glass, everything is halved: the 2.4 pen looks about 1.2 wide.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(142, 142, 147), 2.4, Qt::SolidLine, Qt::RoundCap));
    draw(painter);
    // Painting is ended before the pixmap is handed on, so the icon takes finished pixels and not
    // a device that is still being painted on.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// services() reads `model_` while the members are still being initialised, and `clientStacks_`
// reads `hooks_`. `model_` must therefore be declared before `browser_`, and `hooks_` before
// `clientStacks_`.
ProjectPane::ProjectPane(EditorModel& model, ProjectPaneHooks hooks, QWidget* parent)
    : QWidget(parent),
      model_(model),
      hooks_(std::move(hooks)),
      browser_(services()),
      clientStacks_(hooks_.sceneClients),
      organization_(model.projectAssetBrowserOrganization()) {
    setObjectName(QStringLiteral("projectPane"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Without hooks from the window, the expanded state lives in a bool shared by the getter and
    // the setter. Only the getter is tested, so a caller has to supply both hooks of a pair: a
    // lone setter would be replaced. The project section starts open, the Store section below
    // starts closed.
    if (!hooks_.sidebarProjectExpanded) {
        auto project = std::make_shared<bool>(true);
        hooks_.sidebarProjectExpanded = [project] { return *project; };
        hooks_.setSidebarProjectExpanded = [project](bool value) { *project = value; };
    }
    if (!hooks_.sidebarStoreExpanded) {
        auto store = std::make_shared<bool>(false);
        hooks_.sidebarStoreExpanded = [store] { return *store; };
        hooks_.setSidebarStoreExpanded = [store](bool value) { *store = value; };
    }
    sidebar_ = new ProjectSidebar(*this, model_);
    divider_ = new PaneDivider(PaneDividerOrientation::vertical, this);
    divider_->setObjectName(QStringLiteral("projectSidebarDivider"));
    connect(divider_, &PaneDivider::dragChanged, this,
            [this](QPointF start, QPointF current) { sidebarResizeChanged(start.x(), current.x()); });
    connect(divider_, &PaneDivider::dragEnded, this, &ProjectPane::sidebarResizeEnded);
    buildHeader();
    // Created before the view, whose item pictures are painted through it.
    previews_ = std::make_unique<ProjectAssetPreviews>(model_, projectAssetPreviewLook(*this));
    view_ = new ProjectBrowserView(*this, items_);
    // The viewport is the context object, so this connection ends when the destructor deletes the
    // view, and a late picture cannot reach a deleted widget.
    connect(previews_.get(), &ProjectAssetPreviews::changed, view_->viewport(), [this] { view_->viewport()->update(); });
    connect(&model_.projectAudioPreview(), &ProjectAudioPreview::projectAudioPreviewKeyChanged, view_->viewport(),
            [this] { view_->viewport()->update(); });
    // Only the badges change: the entries stay, the rows are rebuilt on the next paint.
    connect(&model_, &EditorModel::activeSceneClientsChanged, view_->viewport(), [this] {
        clientStacks_.clear();
        view_->viewport()->update();
    });

    // The browser reads from the document's snapshot and from its project projection, and the two
    // can change separately, so both signals lead to documentChanged().
    EditorClientDocumentState& document = model_.clientDocument();
    connect(&document, &EditorClientDocumentState::snapshotChanged, this, &ProjectPane::documentChanged);
    connect(&document.projectProjection(), &EditorClientDocumentProjectionState::snapshotChanged, this,
            &ProjectPane::documentChanged);
    connect(&model_.projectAssetUploadStore(), &ProjectAssetUploadStore::uploadsChanged, this, &ProjectPane::refresh);
    // The browser hears of the new primary selection first, because the refresh that follows reads
    // the browser's state.
    connect(&model_.presentation(), &EditorPresentationStore::selectedAssetChanged, this, [this] {
        browser_.primarySelectionChanged();
        refreshSelection();
    });
    connect(&model_, &EditorModel::settingsChanged, this, &ProjectPane::organizationMaybeChanged);
    connect(&model_.transitions(), &ProjectTransitionStore::transitionStateChanged, this, &ProjectPane::refresh);
    connect(&model_, &EditorModel::projectAssetCatalogLoadingChanged, this, &ProjectPane::refresh);
    // A press on a child widget normally stops at that child; the application-wide filter lets
    // eventFilter() see it as well.
    qApp->installEventFilter(this);
    // The folder and Store kind lists are recorded now, so documentChanged() tells the browser
    // only about later differences.
    lastFolders_ = browser_.services().projection().projectFolders;
    lastStoreOptions_ = storeKindFilterOptions(browser_.services().snapshot().sortedStoreItems);
    refresh();
}

ProjectPane::~ProjectPane() {
    // The view paints and drops pictures until it is hidden, which the
    // widget's own teardown does after the pictures are gone.
    delete view_;
}

// Returns a pointer into the entry itself, for a class tree entry that carries its asset, or into
// the current snapshot. Neither may be kept across a refresh or a new document. Null means the
// entry shows no project asset, or its path is not in the snapshot.
const ProjectAssetItem* ProjectPane::entryAsset(const ProjectBrowserEntry& entry) const {
    std::string path;
    if (entry.kind == ProjectBrowserEntry::Kind::projectAsset && entry.selection) {
        if (entry.asset) return &*entry.asset;
        path = entry.selection->key;
    } else if (entry.kind == ProjectBrowserEntry::Kind::upload && !entry.uploadedPath.empty()) {
        // An upload that already knows its final path is treated as that asset as soon as the
        // snapshot contains it; until then the lookup below finds nothing.
        path = entry.uploadedPath;
    } else {
        return nullptr;
    }
    const auto& byPath = browser_.services().snapshot().projectAssetsByPath;
    const auto found = byPath.find(path);
    return found == byPath.end() ? nullptr : &found->second;
}

// The stack comes from `clientStacks_`, which is cleared by refresh() and whenever the active
// clients change, so the pointer is for immediate use only.
const AvatarRow* ProjectPane::sceneClientStack(const ProjectBrowserEntry& entry) const {
    if (entry.kind != ProjectBrowserEntry::Kind::projectAsset) return nullptr;
    // A class tree entry in the list is an outline row, which has no stack;
    // its tile is the project tile, which does.
    if (entry.asset && !view_->iconMode()) return nullptr;
    const ProjectAssetItem* asset = entryAsset(entry);
    return asset ? clientStacks_.stackFor(*asset) : nullptr;
}

// The prefix keeps a material and a Store item with the same key apart: key "a" becomes
// "material|a" or "store|a". An empty result tells paintItemPreview() that the entry has no
// picture of this kind.
std::string ProjectPane::itemPreviewID(const ProjectBrowserEntry& entry) {
    if (!entry.selection) return {};
    if (entry.kind == ProjectBrowserEntry::Kind::material) return "material|" + entry.selection->key;
    if (entry.kind == ProjectBrowserEntry::Kind::store) return "store|" + entry.selection->key;
    return {};
}

// Looks the item up in the snapshot, fills in the fields its kind needs and leaves the drawing to
// `previews_`. False means nothing was painted: the entry is of another kind, has no selection, or
// its item has left the snapshot since the rows were built.
bool ProjectPane::paintItemPreview(QPainter& painter, const QRectF& box, const ProjectBrowserEntry& entry,
                                   double cornerRadius) {
    const std::string id = itemPreviewID(entry);
    if (id.empty()) return false;
    const EditorClientDocumentSnapshot& snapshot = browser_.services().snapshot();
    // The scope goes into the preview keys of both kinds, so equal paths or URIs under different
    // scopes get different keys.
    const std::string scope = model_.projectAssetScopeCachePrefix();
    AssetPreviewImageView::Fields fields;
    fields.cornerRadius = cornerRadius;
    fields.refreshEpoch = 0;
    fields.persistToDisk = true;
    if (entry.kind == ProjectBrowserEntry::Kind::material) {
        const auto found = snapshot.materialAssetsByPath.find(entry.selection->key);
        if (found == snapshot.materialAssetsByPath.end()) return false;
        const UsdAsset& material = found->second;
        fields.previewKey = materialAssetPreviewKey(material, scope);
        fields.query = materialAssetPreviewQuery(material);
        fields.systemName = "paintbrush.fill";
        fields.tint = colorFromMaterial(material);
        // A material whose creation the stage has not confirmed has nothing to show yet.
        fields.previewEnabled = !entry.pending;
    } else {
        const auto found = snapshot.storeItemsByURI.find(entry.selection->key);
        if (found == snapshot.storeItemsByURI.end()) return false;
        const StoreCatalogItem& item = found->second;
        fields.previewKey = storeItemPreviewKey(scope, item.uri);
        fields.query = storeItemPreviewQuery(item);
        fields.systemName = storeAssetIcon(item.kind);
        fields.tint = projectAssetTintColor(storeAssetTint(item.kind), palette());
        fields.previewEnabled = storeItemPreviewEnabled(item);
    }
    fields.stateKey = fields.previewKey;
    previews_->paintItem(painter, box, id, std::move(fields));
    return true;
}

bool ProjectPane::audioPreviewPlaying(const ProjectAssetItem& asset) const {
    return model_.isProjectAudioPreviewPlaying(asset);
}

void ProjectPane::toggleAudioPreview(const ProjectAssetItem& asset) { model_.toggleProjectAudioPreview(asset); }

// Gives the browser its access to the model as callbacks. They read the model when called, so they
// follow new snapshots without being rebuilt. The constructor calls this before any child widget
// exists, so nothing here may touch one outside a closure.
ProjectBrowserServices ProjectPane::services() {
    ProjectBrowserServices services;
    // Most closures capture this reference and not `this`, so a copy handed to a menu depends on
    // the model alone. The model has to outlive them.
    EditorModel& model = model_;
    // The return type is spelled out because a lambda otherwise returns by value: the snapshot
    // would be copied, and the caller left with a reference to a temporary.
    services.snapshot = [&model]() -> const EditorClientDocumentSnapshot& {
        return orEmpty(model.clientDocument().snapshot());
    };
    services.projection = [&model]() -> const EditorClientDocumentSnapshot& {
        return orEmpty(model.clientDocument().projectProjection().snapshot());
    };
    services.uploads = [&model]() -> const std::vector<ProjectAssetUploadItem>& {
        return model.projectAssetUploadStore().uploads();
    };
    services.primarySelection = [&model] { return model.presentation().selectedAsset(); };
    services.projectAssetRecord = [&model](const std::string& path) { return model.presentation().projectAssetRecord(path); };
    services.selectProjectAsset = [&model](ProjectAssetSelectionKind kind, const std::string& key) {
        model.selectProjectAsset(kind, key);
    };
    // The selection is held by the presentation and by the session, and the inspector has a target
    // of its own, so all three are reset together. The session's selection is cleared only if it
    // holds something.
    services.clearAssetSelection = [&model] {
        model.presentation().clearAssetSelection();
        if (model.session().projectAssetSelection().selection()) model.session().projectAssetSelection().clear();
        model.session().inspector().setTarget(InspectorTarget{});
    };
    services.focusProjectPane = [this] { requestFocus(); };
    services.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    services.openUsdAsset = [&model](const ProjectAssetItem& asset) { model.openUsdAsset(asset); };
    // The shared pointer keeps one SceneAssetDrops alive for as long as a copy of the closure
    // exists; projectAssetActions() passes such a copy on to the menu.
    auto drops = std::make_shared<SceneAssetDrops>(sceneAssetDropServices(model));
    services.placeProjectAsset = [&model, drops](const std::string& path) {
        // The parent is asked for at each placement, so it fits the state at that moment and not
        // at construction.
        drops->dropProjectAsset(path, model.addPrimParentPath(), std::nullopt);
    };
    services.setDescriptorBase = [&model](const ProjectAssetItem& child, const ProjectAssetItem& base) {
        model.setDescriptorBase(child, base);
    };
    // Returns a copy, so the caller may keep the item after the records change. An unknown URI
    // gives an empty optional.
    services.storeRecord = [&model](const std::string& uri) -> std::optional<StoreCatalogItem> {
        const auto& records = model.presentation().storeRecordsByURI;
        const auto found = records.find(uri);
        if (found == records.end()) return std::nullopt;
        return found->second.item;
    };
    // Taken from the same set of actions as the Store button and menu, so the browser's own use of
    // a Store item goes through the same model calls.
    const StoreItemActions store = storeItemActions();
    services.applyStoreMaterialToSelection = store.applyStoreMaterialToSelection;
    services.buyStoreCatalogItem = store.buyStoreCatalogItem;
    services.loadingMessage = [&model] {
        return projectLoadingMessage({model.seamlessWorkspaceTransitionInFlight(), model.projectConnectionInFlight(),
                                      model.stageRefreshInFlight(), model.projectTransitionMessage()});
    };
    // Project assets and materials wait for confirmation in two separate sets, so each has its own
    // test.
    services.isPendingProjectAsset = [&model](const std::string& path) {
        return model.pendingCreatedProjectAssets().count(path) != 0;
    };
    services.isPendingMaterial = [&model](const std::string& path) {
        return model.pendingAssets().hasPendingCreatedAsset(path);
    };
    services.catalogLoading = [&model] { return model.projectAssetCatalogLoading(); };
    services.isStoreLinked = [&model](const std::string& path) {
        return model.presentation().storeLinkedProjectAssetPaths.count(path) != 0;
    };
    services.importFiles = [&model](const std::vector<std::string>& files, const std::optional<std::string>& folder) {
        std::vector<QUrl> urls;
        urls.reserve(files.size());
        // fromLocalFile treats characters such as # and % as part of the path, which parsing the
        // text as a URL would not.
        for (const std::string& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
        model.importDroppedFiles(urls, std::nullopt, folder);
    };
    return services;
}

// Builds the header from left to right: title, search box, view mode, add button. The scope
// buttons are a separate child of the pane, because relayout() gives them a line of their own only
// during a search. Clicks change the browser's state, and refresh() then sets what the buttons
// show.
void ProjectPane::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("projectBrowserHeader"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    title_ = new ElidedLabel(header_, Qt::ElideMiddle);
    title_->setObjectName(QStringLiteral("projectBrowserTitle"));
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 3);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    row->addWidget(title_);
    row->addStretch(1);

    auto* searchBox = new QWidget(header_);
    searchBox->setObjectName(QStringLiteral("projectSearchBox"));
    searchBox->setMinimumWidth(220);
    searchBox->setMaximumWidth(360);
    searchBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(9, 0, 9, 0);
    searchRow->setSpacing(7);
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(drawnIcon([](QPainter& painter) {
                         painter.drawEllipse(QRectF(5, 5, 16, 16));
                         painter.drawLine(QPointF(19, 19), QPointF(27, 27));
                     }).pixmap(16, 16));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(searchBox);
    search_->setObjectName(QStringLiteral("projectSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search project and Store assets"));
    search_->setFrame(false);
    searchRow->addWidget(search_, 1);
    clearSearch_ = symbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), searchBox);
    clearSearch_->setFixedSize(16, 16);
    clearSearch_->setIcon(drawnIcon([](QPainter& painter) {
        painter.drawLine(QPointF(8, 8), QPointF(24, 24));
        painter.drawLine(QPointF(24, 8), QPointF(8, 24));
    }));
    searchRow->addWidget(clearSearch_);
    searchBox->setStyleSheet(QStringLiteral("#projectSearchBox { background: palette(base); border: 1px solid "
                                            "palette(mid); border-radius: 7px; }"));
    // Makes this plain QWidget draw the background and border given in the style sheet.
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setFixedHeight(28);
    row->addWidget(searchBox, 1);
    // textChanged also fires for a change made by code, so clearing the field takes the same path
    // as typing.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        browser_.setSearchQuery(text.toStdString());
        refresh();
    });
    connect(clearSearch_, &QToolButton::clicked, this, [this] {
        // The scope is reset before the text is cleared, because clear() fires textChanged, and
        // the refresh it causes should already see the reset scope.
        browser_.state().projectSearchScope = ProjectSearchScope::all;
        search_->clear();
    });

    iconModeButton_ = symbolButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Icon View"), header_);
    iconModeButton_->setIcon(drawnIcon([](QPainter& painter) {
        for (int x : {6, 18}) {
            for (int y : {6, 18}) painter.drawRect(QRectF(x, y, 8, 8));
        }
    }));
    listModeButton_ = symbolButton(QStringLiteral("list.bullet"), QStringLiteral("List View"), header_);
    listModeButton_->setIcon(drawnIcon([](QPainter& painter) {
        for (int y : {8, 16, 24}) {
            painter.drawPoint(QPointF(6, y));
            painter.drawLine(QPointF(12, y), QPointF(27, y));
        }
    }));
    // No button group makes these two exclusive. refresh() sets both checks from the view mode,
    // which also restores the check when the user clicks the mode already in use and Qt toggles it
    // off.
    for (QToolButton* button : {iconModeButton_, listModeButton_}) button->setCheckable(true);
    auto* modes = new QWidget(header_);
    modes->setObjectName(QStringLiteral("projectViewModePicker"));
    modes->setAccessibleName(QStringLiteral("Asset view mode"));
    modes->setToolTip(QStringLiteral("Asset view mode"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    iconModeButton_->setParent(modes);
    listModeButton_->setParent(modes);
    modeRow->addWidget(iconModeButton_);
    modeRow->addWidget(listModeButton_);
    modes->setFixedWidth(76);
    row->addWidget(modes);
    connect(iconModeButton_, &QToolButton::clicked, this, [this] { setViewMode(ProjectViewMode::icon); });
    connect(listModeButton_, &QToolButton::clicked, this, [this] { setViewMode(ProjectViewMode::list); });

    addButton_ = symbolButton(QStringLiteral("plus"), QStringLiteral("Add project asset"), header_);
    addButton_->setObjectName(QStringLiteral("projectAddMenuButton"));
    addButton_->setFixedSize(22, 22);
    addButton_->setIcon(drawnIcon([](QPainter& painter) {
        painter.drawLine(QPointF(16, 6), QPointF(16, 26));
        painter.drawLine(QPointF(6, 16), QPointF(26, 16));
    }));
    addButton_->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(addButton_);
    addMenu->setObjectName(QStringLiteral("projectAddMenu"));
    // The menu is refilled at each opening, since its entries depend on what is selected in the
    // sidebar at that moment.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] {
        addMenu->clear();
        projectCreationContextMenu(*addMenu);
    });
    addButton_->setMenu(addMenu);
    row->addWidget(addButton_);

    scopeRow_ = new QWidget(this);
    scopeRow_->setObjectName(QStringLiteral("projectSearchScopePicker"));
    scopeRow_->setToolTip(QStringLiteral("Filter search results"));
    auto* scopes = new QHBoxLayout(scopeRow_);
    scopes->setContentsMargins(0, 0, 0, 0);
    scopes->setSpacing(0);
    auto* group = new QButtonGroup(scopeRow_);
    const std::pair<ProjectSearchScope, const char*> scopeTitles[] = {
        {ProjectSearchScope::all, "All"}, {ProjectSearchScope::project, "Project"}, {ProjectSearchScope::store, "Store"}};
    for (const auto& [scope, title] : scopeTitles) {
        auto* button = new QToolButton(scopeRow_);
        button->setText(QString::fromUtf8(title));
        button->setCheckable(true);
        button->setFixedWidth(80);
        group->addButton(button);
        scopes->addWidget(button);
        scopeButtons_.push_back(button);
        // Copied out of the structured binding, which C++17 does not let a lambda capture.
        const ProjectSearchScope chosen = scope;
        connect(button, &QToolButton::clicked, this, [this, chosen] { setSearchScope(chosen); });
    }
    scopes->addStretch(1);
}

// The sidebar's selection decides the content. The Store gives one disabled line and nothing else,
// an asset type puts a class entry ahead of the usual ones, and a folder only changes where
// uploaded files go.
void ProjectPane::projectCreationContextMenu(QMenu& menu) {
    const ProjectBrowserSelection& selection = browser_.state().projectBrowserSelection;
    if (selection.kind == ProjectBrowserSelection::Kind::store) {
        menu.addAction(QStringLiteral("Use an item's menu to add it"))->setEnabled(false);
        return;
    }
    if (selection.kind == ProjectBrowserSelection::Kind::assetType) {
        const ProjectAssetClassType type = selection.assetType;
        menu.addAction(QString::fromStdString("New Abstract " + projectAssetClassSingularTitle(type) + " Class\u2026"),
                       this, [this, type] { model_.createAbstractAssetClass(type); });
        menu.addSeparator();
    }
    // Stays empty unless a folder is selected, and is copied into the closure so the upload uses
    // the folder from the time the menu was filled.
    std::optional<std::string> displayFolder;
    if (selection.kind == ProjectBrowserSelection::Kind::folder) displayFolder = selection.folder;
    menu.addAction(QStringLiteral("Upload File..."), this,
                   [this, displayFolder] { model_.chooseProjectImportFiles(displayFolder); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Material"), this, [this] {
        // The creation's result goes straight into the browser's state, so the refresh has to come
        // after it for the rows to show it.
        browser_.showCreatedMaterial(model_.createProjectBrowserMaterialAsset(), model_.projectAssetBrowserOrganization());
        refresh();
    });
    menu.addAction(QStringLiteral("Lua Script"), this, [this] { model_.newLuaScript(); });
    menu.addAction(QStringLiteral("USD File"), this, [this] { model_.newUsdFile(); });
}

// Also called through services() while the pane is still being constructed, so it may use `model_`
// but none of the widgets. None of its closures captures the pane.
StoreItemActions ProjectPane::storeItemActions() {
    StoreItemActions actions;
    EditorModel& model = model_;
    // The Store operations hand a material to the materials code's hook,
    // which applies it to the selected prims.
    actions.applyStoreMaterialToSelection = [&model](const StoreCatalogItem& item) {
        model.previewStoreItem(item.uri, std::string(), std::nullopt);
    };
    actions.buyStoreCatalogItem = [&model](const StoreCatalogItem& item) {
        model.buyStoreCatalogItem(item, std::nullopt, std::nullopt);
    };
    actions.copyPlainText = [](const std::string& text) { copyPlainText(text); };
    actions.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    return actions;
}

MaterialAssetActions ProjectPane::materialAssetActions() {
    MaterialAssetActions actions;
    EditorModel& model = model_;
    actions.selectAsClick = [this](const UsdAsset& material) {
        browser_.selectProjectAssetSelection({ProjectAssetSelectionKind::material, material.path},
                                             projectSelectionMode(QGuiApplication::keyboardModifiers()));
        refreshSelection();
    };
    // The hooks are passed on as they are. Wrapped in a lambda, an empty hook would look
    // installed, and its menu entry would be enabled.
    actions.applyMaterialAssetToSelection = hooks_.applyMaterialAssetToSelection;
    actions.removeMaterialAsset = hooks_.removeMaterialAsset;
    actions.copyPlainText = [](const std::string& text) { copyPlainText(text); };
    actions.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    actions.duplicateProjectAssets = [&model](const std::vector<ProjectAssetItem>& assets) {
        model.duplicateProjectAssets(assets);
    };
    actions.deleteProjectAssets = [&model](const std::vector<ProjectAssetItem>& assets) {
        model.deleteProjectAssets(assets);
    };
    return actions;
}

// Collects the model calls behind a project asset's menu; opening, record lookup and placing are
// taken from the browser's services, so menu and browser share them.
ProjectAssetActions ProjectPane::projectAssetActions() {
    ProjectAssetActions actions;
    EditorModel& model = model_;
    const ProjectBrowserServices& services = browser_.services();
    actions.showStore = [this] {
        // Goes through the browser's selection, so the refresh moves the sidebar, title and rows
        // to the Store together.
        browser_.setBrowserSelection(ProjectBrowserSelection::store());
        refresh();
    };
    actions.updateStoreLinkedAsset = [&model](const ProjectAssetItem& asset) { model.updateStoreLinkedAsset(asset); };
    actions.breakStoreLink = [&model](const ProjectAssetItem& asset) { model.breakStoreLink(asset); };
    actions.createVariant = [&model](const ProjectAssetItem& asset) { model.createVariant(asset); };
    actions.createEmptyVariant = [&model](const ProjectAssetItem& asset) { model.createEmptyVariant(asset); };
    actions.createAbstractSubclass = [&model](const ProjectAssetItem& asset) {
        model.createDerivedDescriptor(asset, true, std::nullopt);
    };
    actions.setDescriptorAbstract = [&model](const ProjectAssetItem& asset, bool abstract) {
        model.setDescriptorAbstract(asset, abstract);
    };
    actions.setDescriptorBase = [&model](const ProjectAssetItem& asset, const std::optional<ProjectAssetItem>& base) {
        model.setDescriptorBase(asset, base);
    };
    actions.openUsdAsset = services.openUsdAsset;
    actions.projectAssetRecord = services.projectAssetRecord;
    actions.applyMaterialAssetToSelection = hooks_.applyMaterialAssetToSelection;
    // The function is copied, so the closure depends neither on this call's locals nor on the
    // browser's services.
    const auto place = services.placeProjectAsset;
    actions.addToScene = [place](const ProjectAssetItem& asset) { place(asset.path); };
    actions.openProjectAssetInFileManager = [&model](const ProjectAssetItem& asset) {
        model.openProjectAssetInFinder(asset);
    };
    actions.duplicateProjectAssets = [&model](const std::vector<ProjectAssetItem>& assets) {
        model.duplicateProjectAssets(assets);
    };
    actions.replaceProjectAsset = [&model](const ProjectAssetItem& asset) { model.replaceProjectAsset(asset); };
    actions.deleteProjectAssets = [&model](const std::vector<ProjectAssetItem>& assets) {
        model.deleteProjectAssets(assets);
    };
    actions.copyPlainText = [](const std::string& text) { copyPlainText(text); };
    actions.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    return actions;
}

// Looks the row's item up by key in the current snapshot, because the rows may be older than the
// document. An item that has gone, an entry without a selection and entries of other kinds all
// give an empty list, which fillItemMenu() reports as false.
std::vector<ProjectMenuEntry> ProjectPane::itemMenuEntries(int row) {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || !entry->selection) return {};
    const EditorClientDocumentSnapshot& snapshot = browser_.services().snapshot();
    // Read once as the menu is built, so the entries' enabled state reflects the scene selection
    // at that time.
    const bool hasEntities = !model_.session().selection().snapshot.entityPaths.empty();
    if (entry->kind == ProjectBrowserEntry::Kind::store) {
        const auto found = snapshot.storeItemsByURI.find(entry->selection->key);
        if (found == snapshot.storeItemsByURI.end()) return {};
        return storeItemContextMenu(found->second, hasEntities, storeItemActions());
    }
    if (entry->kind == ProjectBrowserEntry::Kind::material) {
        const auto found = snapshot.materialAssetsByPath.find(entry->selection->key);
        if (found == snapshot.materialAssetsByPath.end()) return {};
        return materialAssetContextMenu(found->second, browser_.contextualMaterialAssetSelection(found->second),
                                        hasEntities, materialAssetActions());
    }
    if (entry->kind == ProjectBrowserEntry::Kind::projectAsset) {
        // A class tree entry brings its own asset; for other entries it is found by path. Either
        // way this is a copy, independent of the rows.
        std::optional<ProjectAssetItem> asset = entry->asset;
        if (!asset) {
            const auto found = snapshot.projectAssetsByPath.find(entry->selection->key);
            if (found == snapshot.projectAssetsByPath.end()) return {};
            asset = found->second;
        }
        ProjectAssetMenuContext context;
        context.record = model_.presentation().projectAssetRecord(asset->path);
        context.contextual = browser_.contextualProjectAssetSelection(*asset);
        context.localMode = model_.configuration().localMode;
        context.sceneSelectionHasEntities = hasEntities;
        context.descriptorAssets = browser_.descriptorProjectAssets();
        return projectAssetContextMenu(*asset, context, projectAssetActions());
    }
    return {};
}

// When it returns false the menu is untouched, so the caller can fill it with something else.
bool ProjectPane::fillItemMenu(QMenu& menu, int row) {
    const std::vector<ProjectMenuEntry> entries = itemMenuEntries(row);
    if (entries.empty()) return false;
    menu.setObjectName(QStringLiteral("projectItemMenu"));
    fillProjectMenu(menu, entries);
    return true;
}

// Runs the action on the snapshot's item. A row without an entry, of another kind, or whose item
// has left the catalogue is ignored.
void ProjectPane::pressStoreButton(int row) {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || entry->kind != ProjectBrowserEntry::Kind::store || !entry->selection) return;
    const auto& byURI = browser_.services().snapshot().storeItemsByURI;
    const auto found = byURI.find(entry->selection->key);
    if (found == byURI.end()) return;
    // A preview-only item is refused by the model, which says why on the
    // status line: the button never does nothing.
    runStoreItemAction(found->second, storeItemActions());
}

// --- Inputs --------------------------------------------------------------

void ProjectPane::clickEntry(int row, HierarchySelectionMode mode) {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || !entry->selection) return;
    browser_.selectProjectAssetSelection(*entry->selection, mode);
    // This rebuilds the rows that `entry` points into, so `entry` must not be used after it.
    refreshSelection();
}

void ProjectPane::doubleClickEntry(int row, HierarchySelectionMode mode) {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || !entry->selection) return;
    // The click may rebuild the entries (a search's order follows the
    // selection), so nothing of the old entry is read after it.
    const bool projectAsset = entry->kind == ProjectBrowserEntry::Kind::projectAsset;
    const std::string path = entry->selection->key;
    clickEntry(row, mode);
    // Only a scene opens; every other item is only selected (Return is what
    // places or adds one). The class outline's rows take single clicks only.
    if (!projectAsset) return;
    const ProjectPaneState& state = browser_.state();
    // These three conditions together mean the class outline is showing. During a search the list
    // holds ordinary results, so a double-click there goes on to the lookup below.
    if (!browser_.isProjectSearching() && state.projectViewMode == ProjectViewMode::list &&
        state.projectBrowserSelection.kind == ProjectBrowserSelection::Kind::assetType) {
        return;
    }
    // Looked up only after the click, in the snapshot as it is now, so a scene that has
    // disappeared opens nothing.
    const auto& byPath = browser_.services().snapshot().projectAssetsByPath;
    const auto found = byPath.find(path);
    if (found != byPath.end() && found->second.kind == "USD") model_.openUsdAsset(found->second);
}

void ProjectPane::toggleDisclosure(int row) {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || !entry->isParent) return;
    // The first argument is the new expanded state, and the current `collapsed` value is just
    // that: a collapsed row (true) becomes expanded. A parent entry has to carry a selection, as
    // its key names the class.
    browser_.setAssetClassRowExpanded(entry->collapsed, entry->selection->key);
    requestFocus();
    refresh();
}

void ProjectPane::activate() {
    browser_.activateSelectedProjectAsset();
    refresh();
}

void ProjectPane::move(AssetBrowserNavigationDirection direction) {
    browser_.handleProjectMove(direction);
    refresh();
    // Comes after the refresh, because the row to scroll to is searched for among the rebuilt
    // rows.
    revealSelection();
}

// The signal is sent even if the view already has the focus, so listeners hear of each request and
// not only of focus changes.
void ProjectPane::requestFocus() {
    if (!view_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
    emit focusRequested();
}

void ProjectPane::setDropTargeted(bool targeted) {
    // Leaving early when nothing changes avoids rebuilding all the rows for a repeated call.
    if (browser_.state().projectDropTargeted == targeted) return;
    browser_.state().projectDropTargeted = targeted;
    refresh();
    // The tint is painted by the pane itself, and refresh() asks only for the view's viewport to
    // be repainted.
    update();
}

void ProjectPane::dropFiles(const std::vector<std::string>& files) { browser_.dropFiles(files); }

// Only tiles and rows of the class tree take such a drop: an asset type is selected, no search is
// active, and the entry carries its own asset. A row without an entry gives false.
bool ProjectPane::acceptsInheritanceDrop(int row) const {
    const ProjectBrowserEntry* entry = items_.entry(row);
    return browser_.state().projectBrowserSelection.kind == ProjectBrowserSelection::Kind::assetType &&
           !browser_.isProjectSearching() && entry && entry->asset;
}

void ProjectPane::dropOnClass(const ProjectAssetItem& target, const std::string& payload) {
    browser_.acceptAssetInheritanceDrop(payload, target);
}

void ProjectPane::setViewMode(ProjectViewMode mode) {
    browser_.state().projectViewMode = mode;
    refresh();
}

void ProjectPane::setSearchScope(ProjectSearchScope scope) {
    browser_.state().projectSearchScope = scope;
    refresh();
}

void ProjectPane::sidebarResizeChanged(double startX, double currentX) {
    // Dragging the divider changes geometry and the column count but not the entries, so
    // relayout() is enough and no rows are rebuilt.
    browser_.sidebarResizeChanged(startX, currentX);
    relayout();
}

void ProjectPane::sidebarResizeEnded() {
    browser_.sidebarResizeEnded();
    relayout();
}

// --- Model changes -------------------------------------------------------

void ProjectPane::documentChanged() {
    // The browser adjusts its state in steps before anything is shown: first for the document as a
    // whole, then for folders and Store kinds, but only if those lists differ from the last ones
    // seen. The refresh comes after all of them, so it shows the adjusted state.
    browser_.documentChanged();
    const std::vector<std::string>& folders = browser_.services().projection().projectFolders;
    if (folders != lastFolders_) {
        lastFolders_ = folders;
        browser_.projectFoldersChanged();
    }
    std::vector<std::string> storeOptions = storeKindFilterOptions(browser_.services().snapshot().sortedStoreItems);
    if (storeOptions != lastStoreOptions_) {
        lastStoreOptions_ = std::move(storeOptions);
        browser_.storeKindFilterOptionsChanged();
    }
    refresh();
    // Sent at most once, after the rows are in place. A document without project assets does not
    // count, so an empty project keeps this waiting. The flag is set before the signal, so a
    // listener that causes another document change cannot trigger it again.
    if (!documentShown_ && !browser_.services().projection().projectAssets.empty()) {
        documentShown_ = true;
        emit firstDocumentShown();
    }
}

void ProjectPane::organizationMaybeChanged() {
    const ProjectAssetBrowserOrganization organization = model_.projectAssetBrowserOrganization();
    // A settings change that leaves the organization as it was stops here and costs no rebuild.
    if (organization == organization_) return;
    organization_ = organization;
    browser_.organizationChanged(organization);
    refresh();
}

// Brings the whole pane into line with the browser's state and the model. It rebuilds everything
// instead of tracking differences, so it may be called after any change and repeated freely.
// Geometry is touched only when the scope buttons appear or disappear.
void ProjectPane::refresh() {
    if (browser_.state().projectBrowserSelection.kind == ProjectBrowserSelection::Kind::assetType) {
        // Done before the entries are built, because which classes are open decides which rows
        // exist.
        browser_.synchronizeAssetClassDisclosureStateIfNeeded();
    }
    const ProjectPaneState& state = browser_.state();
    title_->setText(QString::fromStdString(projectBrowserTitle(state.projectBrowserSelection, state.storeKindFilter)));
    const bool searching = browser_.isProjectSearching();
    // isVisibleTo tells whether the row would show if the pane did. Plain isVisible would be false
    // while the pane is hidden, and a search would then look like a change at each refresh.
    const bool scopeShown = scopeRow_->isVisibleTo(this);
    scopeRow_->setVisible(searching);
    clearSearch_->setVisible(searching);
    for (std::size_t i = 0; i < scopeButtons_.size(); ++i) {
        // The button's index is compared with the scope's numeric value, so `scopeTitles` in
        // buildHeader() has to list the scopes in the order of the enum, starting at 0.
        scopeButtons_[i]->setChecked(static_cast<int>(i) == static_cast<int>(state.projectSearchScope));
    }
    addButton_->setVisible(state.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::store);
    iconModeButton_->setChecked(state.projectViewMode == ProjectViewMode::icon);
    listModeButton_->setChecked(state.projectViewMode == ProjectViewMode::list);
    if (view_->iconMode() != (state.projectViewMode == ProjectViewMode::icon)) {
        view_->setIconMode(state.projectViewMode == ProjectViewMode::icon);
    }
    view_->setColumnCount(browser_.projectAssetGridColumnCount());
    // A record's own client list may have changed with the document.
    clientStacks_.clear();
    items_.setEntries(projectBrowserEntries(browser_));
    // Set after the entries, so that the selection applies to the new rows.
    items_.setSelected(browser_.effectiveProjectAssetSelections());
    sidebar_->refresh();
    // The scope buttons take kScopeHeight + 10 from the view's height, so the layout has to be
    // redone just when they come or go.
    if (scopeShown != searching) relayout();
    // Which animations run depends on the tiles on screen, so this waits for the new entries and
    // layout.
    view_->updateAnimations();
    view_->viewport()->update();
}

void ProjectPane::refreshSelection() {
    // The class tree's rows do not depend on the selection; the search's
    // order does, so a selection change refreshes the whole list.
    refresh();
    // Sent after the refresh, so listeners find the rows already rebuilt.
    emit selectionRefreshed();
}

// Does nothing when there is no item to reveal, or when that item has no row in the present list.
void ProjectPane::revealSelection() {
    const std::optional<ProjectAssetSelection>& reveal = browser_.state().projectSelectionReveal;
    if (!reveal) return;
    const int row = items_.rowOf(*reveal);
    if (row >= 0) view_->scrollTo(items_.index(row), QAbstractItemView::PositionAtCenter);
}

// --- Layout and events ---------------------------------------------------

void ProjectPane::relayout() {
    // Places the children by hand, with no layout object. The content starts after the sidebar, a
    // divider slot 1 wide and the padding: in a pane 800 wide with a sidebar of 200, `left` is 201
    // + kPadding and `width` is 599 minus twice kPadding.
    const int sidebarWidth = static_cast<int>(clampedProjectSidebarWidth(browser_.state().projectSidebarWidth));
    sidebar_->setGeometry(0, 0, sidebarWidth, height());
    divider_->placeOverSlot(QRect(sidebarWidth, 0, 1, height()));
    const int left = sidebarWidth + 1 + kPadding;
    // A pane narrower than its sidebar and padding would give a negative width, so it stops at 0;
    // the view's height is limited in the same way.
    const int width = std::max(0, this->width() - left - kPadding);
    int top = kPadding;
    header_->setGeometry(left, top, width, kHeaderHeight);
    top += kHeaderHeight + 10;
    if (browser_.isProjectSearching()) {
        // 240 is the width of the three scope buttons at 80 each; a narrower pane gives them less.
        scopeRow_->setGeometry(left, top, std::min(width, 240), kScopeHeight);
        top += kScopeHeight + 10;
    }
    view_->setGeometry(left, top, width, std::max(0, height() - top - kPadding));
    // Raised after the others are placed, so that neither the sidebar nor the content covers the
    // divider.
    divider_->raise();
    // Comes after setGeometry, because the tile width that fits this many columns depends on the
    // view's new width.
    view_->setColumnCount(browser_.projectAssetGridColumnCount());
    view_->relayoutItems();
}

void ProjectPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Stored before relayout(), which takes its column count and sidebar width from the browser's
    // state.
    browser_.state().projectPaneWidth = width();
    relayout();
}

void ProjectPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    browser_.state().projectPaneWidth = width();
    // The browser is prepared with the current organization before refresh() builds the rows from
    // its state.
    browser_.paneShown(model_.projectAssetBrowserOrganization());
    refresh();
    // Needed in its own right: refresh() lays the pane out only when the scope buttons come or go.
    relayout();
}

bool ProjectPane::eventFilter(QObject* watched, QEvent* event) {
    // Reports presses on the pane's descendants without consuming them. The pane's own presses are
    // left to mousePressEvent(), which sends the same signal through requestFocus().
    // isWidgetType() has to be tested before the cast, since the filter sees objects that are not
    // widgets.
    if (event->type() == QEvent::MouseButtonPress && watched != this && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched))) {
        emit focusRequested();
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectPane::mousePressEvent(QMouseEvent* event) {
    requestFocus();
    QWidget::mousePressEvent(event);
}

// Keys handled here do not reach QWidget::keyPressEvent, which would ignore them and let them
// travel on to the parent widget. All other keys do.
void ProjectPane::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: return move(AssetBrowserNavigationDirection::left);
    case Qt::Key_Right: return move(AssetBrowserNavigationDirection::right);
    case Qt::Key_Up: return move(AssetBrowserNavigationDirection::up);
    case Qt::Key_Down: return move(AssetBrowserNavigationDirection::down);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        return activate();
    default:
        QWidget::keyPressEvent(event);
    }
}

void ProjectPane::dragEnterEvent(QDragEnterEvent* event) {
    // Only a drag that carries local files is accepted and tints the pane; a drag of anything else
    // is ignored.
    if (!droppedLocalFiles(*event->mimeData()).empty()) {
        setDropTargeted(true);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ProjectPane::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

void ProjectPane::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the tint is removed here, even if the drop turns
    // out to hold no local files.
    setDropTargeted(false);
    std::vector<std::string> files = droppedLocalFiles(*event->mimeData());
    if (files.empty()) return event->ignore();
    event->acceptProposedAction();
    // Queued so that the drop event returns before the import starts. The list is captured by
    // copy, since the event and its data are gone by then, and a pane destroyed in the meantime
    // cancels the call.
    QMetaObject::invokeMethod(this, [this, files] { dropFiles(files); }, Qt::QueuedConnection);
}

void ProjectPane::paintEvent(QPaintEvent*) {
    // The pane paints only this faint tint of the highlight colour while files are held over it.
    // Child widgets are painted afterwards, on top of it.
    if (!browser_.state().projectDropTargeted) return;
    QPainter painter(this);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.12f);
    painter.fillRect(rect(), accent);
}

}  // namespace tovel::editor

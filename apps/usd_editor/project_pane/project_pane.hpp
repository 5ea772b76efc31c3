#pragma once

// The project pane under the viewport: the sidebar (asset classes or
// folders, the materials, the Store's categories), the divider that resizes
// it (132 to 280) and the browser (title, search field, view-mode picker,
// add menu, the search scope while searching, and the browser area). A
// plain widget over the editor model, so the window places it in its
// project slot.
//
// The pane keeps the browser's state (ProjectBrowser) and recomputes the
// shown entries whenever an input changes: the project projection, the
// current document, the uploads, the model's selected asset, the query, the
// filter or the sidebar's choice. It takes files dropped anywhere on it and
// imports them into the folder shown.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/project_pane/project_browser.hpp"
#include "apps/usd_editor/project_pane/project_browser_item_model.hpp"
#include "apps/usd_editor/project_pane/project_item_menus.hpp"
#include "apps/usd_editor/project_pane/scene_client_stacks.hpp"

class QLabel;
class QPainter;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tovel::editor {

class EditorModel;
class ElidedLabel;
class ProjectAssetPreviews;
class ProjectBrowserView;
class PaneDivider;
class ProjectSidebar;

// What the window lends the pane: the sidebar's two section flags (the
// window keeps them in the settings file). Unset, the pane keeps its own.
struct ProjectPaneHooks {
    std::function<bool()> sidebarProjectExpanded;
    std::function<void(bool)> setSidebarProjectExpanded;
    std::function<bool()> sidebarStoreExpanded;
    std::function<void(bool)> setSidebarStoreExpanded;
    // The material library's own edits (the window lends the model's); their
    // menu entries stay disabled while unset.
    std::function<void(const UsdAsset&)> applyMaterialAssetToSelection;
    std::function<void(const UsdAsset&)> removeMaterialAsset;
    // Who the server lists in the scene at a path (the window's
    // `sceneClients`); unset, no tile shows anyone.
    SceneClientLookup sceneClients;
};

class ProjectPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kHeaderHeight = 32;
    static constexpr int kScopeHeight = 26;

    ProjectPane(EditorModel& model, ProjectPaneHooks hooks, QWidget* parent = nullptr);
    ~ProjectPane() override;

    ProjectBrowser& browser() { return browser_; }
    ProjectBrowserItemModel& items() { return items_; }
    // The pictures the browser paints on project tiles and rows.
    ProjectAssetPreviews& previews() const { return *previews_; }
    // The project asset an entry shows; null for every other entry.
    const ProjectAssetItem* entryAsset(const ProjectBrowserEntry& entry) const;
    // The picture of a material or Store entry, kept under the entry's
    // preview id ("material|" and the path, "store|" and the URI; empty for
    // other entries); false when the entry has none to paint.
    static std::string itemPreviewID(const ProjectBrowserEntry& entry);
    bool paintItemPreview(QPainter& painter, const QRectF& box, const ProjectBrowserEntry& entry, double cornerRadius);
    bool audioPreviewPlaying(const ProjectAssetItem& asset) const;
    // The clients a project asset's tile or row shows; null when none.
    const AvatarRow* sceneClientStack(const ProjectBrowserEntry& entry) const;
    void toggleAudioPreview(const ProjectAssetItem& asset);
    ProjectBrowserView& view() const { return *view_; }
    ProjectSidebar& sidebar() const { return *sidebar_; }
    PaneDivider& sidebarDivider() const { return *divider_; }
    QLineEdit& searchField() const { return *search_; }
    ElidedLabel& title() const { return *title_; }
    const ProjectPaneHooks& hooks() const { return hooks_; }

    // The view's and the sidebar's inputs.
    void clickEntry(int row, HierarchySelectionMode mode);
    // Selects as a click does, then opens the entry when it is a scene.
    void doubleClickEntry(int row, HierarchySelectionMode mode);
    void toggleDisclosure(int row);
    void activate();
    void move(AssetBrowserNavigationDirection direction);
    void requestFocus();
    void setDropTargeted(bool targeted);
    void dropFiles(const std::vector<std::string>& files);
    // Whether the entry at `row` is a row of the class browser, where a
    // dragged asset may be dropped to take it as base. Every row with an
    // asset takes the drop, one without a class too: the drop then says why
    // it is refused rather than vanishing.
    bool acceptsInheritanceDrop(int row) const;
    // `target` is the class under the drop when it happened: the rows may
    // have changed by the time the drop is handled.
    void dropOnClass(const ProjectAssetItem& target, const std::string& payload);
    void setViewMode(ProjectViewMode mode);
    void setSearchScope(ProjectSearchScope scope);
    void sidebarResizeChanged(double startX, double currentX);
    void sidebarResizeEnded();
    void projectCreationContextMenu(QMenu& menu);
    // The menu of the project asset, Store item or material at `row`; false
    // when the entry has no menu.
    bool fillItemMenu(QMenu& menu, int row);
    std::vector<ProjectMenuEntry> itemMenuEntries(int row);
    // The "Use" or "Add" button of the Store item at `row`.
    void pressStoreButton(int row);
    StoreItemActions storeItemActions();
    MaterialAssetActions materialAssetActions();
    ProjectAssetActions projectAssetActions();

    // Recomputes everything shown from the model and the pane state.
    void refresh();

signals:
    // The pane became the window's focused pane.
    void focusRequested();
    // The project's assets showed for the first time.
    void firstDocumentShown();
    // The multi-selection may have changed (the model holds only its primary).
    void selectionRefreshed();

protected:
    // A press anywhere in the pane (the search field, the header's buttons,
    // the sidebar's headers) makes it the focused pane, while the pressed
    // control still takes the press and keeps the keyboard focus it gets.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectBrowserServices services();
    void buildHeader();
    void relayout();
    void refreshSelection();
    void revealSelection();
    void documentChanged();
    void organizationMaybeChanged();

    EditorModel& model_;
    ProjectPaneHooks hooks_;
    ProjectBrowser browser_;
    ProjectBrowserItemModel items_;
    std::unique_ptr<ProjectAssetPreviews> previews_;
    // Filled while painting, hence mutable; cleared when its inputs change.
    mutable SceneClientStacks clientStacks_;
    ProjectAssetBrowserOrganization organization_;
    ProjectSidebar* sidebar_ = nullptr;
    PaneDivider* divider_ = nullptr;
    QWidget* header_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QToolButton* iconModeButton_ = nullptr;
    QToolButton* listModeButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QWidget* scopeRow_ = nullptr;
    std::vector<QToolButton*> scopeButtons_;
    ProjectBrowserView* view_ = nullptr;
    std::vector<std::string> lastFolders_;
    std::vector<std::string> lastStoreOptions_;
    bool documentShown_ = false;
};

}  // namespace tovel::editor

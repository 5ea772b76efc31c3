#include "apps/usd_editor/app/command_screenshots.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>

#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/screenshot_steps.hpp"
#include "apps/usd_editor/app/workspace_switcher.hpp"
#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/app/toolbar/window_popovers.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/project_asset_inspector.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_sidebar.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {

namespace {

void saveLogged(QWidget& widget, EditorModel& model, const char* name) {
    if (saveEditorScreenshot(widget, name)) model.log(std::string("Tovel editor screenshot: saved ") + name);
}

// Runs `open` (which blocks in a modal dialog of type D), saves that dialog
// once it shows and dismisses it, then calls `then`.
template <typename D>
void pictureOfModalDialog(EditorWindow& window, EditorModel& model, const char* name,
                          const std::function<void()>& open, std::function<void()> then) {
    const auto shown = [&window]() -> D* {
        for (D* dialog : window.findChildren<D*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    };
    whenReady(
        window, [shown] { return shown() != nullptr; },
        [&model, name, shown] {
            if (D* dialog = shown()) {
                saveLogged(*dialog, model, name);
                dialog->reject();
            }
        });
    open();  // returns once the dialog is dismissed
    QTimer::singleShot(0, &window, std::move(then));
}

// The pane on Textures in icon view, once the thumbnails on screen have
// arrived (or after 10 s).
void pictureOfProjectBrowser(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    constexpr qint64 kThumbnailCapMilliseconds = 10'000;
    ProjectPane& pane = window.projectPane();
    if (model.projectAssetBrowserOrganization() == ProjectAssetBrowserOrganization::typeAndClass) {
        pane.browser().chooseAssetType(ProjectAssetClassType::texture);
    } else {
        pane.browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Textures"));
    }
    pane.setViewMode(ProjectViewMode::icon);
    pane.refresh();
    saveProjectPaneWhenSettled(pane, model, "project-browser.png", std::move(then), kThumbnailCapMilliseconds);
}

// The project pane searching, then showing a Store category, each once its
// tiles show their settled pictures; each step is undone after its picture,
// the Store section's stored flag included.
void projectPaneTour(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    ProjectPane& pane = window.projectPane();
    pane.searchField().setText(QStringLiteral("ma"));
    saveProjectPaneWhenSettled(pane, model, "project-pane-search.png", [&window, &model, &pane, then = std::move(then)] {
        pane.searchField().clear();
        const bool storeWasOpen = window.contentView().state().projectSidebarStoreExpanded;
        if (!storeWasOpen) pane.sidebar().storeHeader().click();
        const ProjectBrowserSelection shown = pane.browser().state().projectBrowserSelection;
        const std::vector<std::string> categories =
            storeKindFilterOptions(pane.browser().services().snapshot().sortedStoreItems);
        if (!categories.empty()) pane.browser().chooseStoreCategory(categories.front());
        pane.refresh();
        saveProjectPaneWhenSettled(pane, model, "project-pane-store.png", [&window, &model, &pane, storeWasOpen, shown, then] {
            if (!storeWasOpen) window.contentView().setProjectSidebarStoreExpanded(false);
            pictureOfProjectBrowser(window, model, [&pane, shown, then] {
                pane.browser().setBrowserSelection(shown);
                pane.setViewMode(ProjectViewMode::icon);
                pane.refresh();
                then();
            });
        });
    });
}

// Drops a small scene file from outside the project on the viewport, as a
// file from the desktop comes: it is copied into the project (or uploaded
// to a hosted one) and referenced under the scene's default parent, and the
// picture shows the new "Crate" row in the hierarchy.
void pictureOfDroppedFile(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    auto* viewport = window.findChild<GameViewPane*>();
    auto folder = std::make_shared<QTemporaryDir>();
    if (viewport == nullptr || !folder->isValid()) return then();
    const QString file = folder->filePath(QStringLiteral("Crate.usda"));
    QFile crate(file);
    if (!crate.open(QIODevice::WriteOnly)) return then();
    crate.write("#usda 1.0\n(\n    defaultPrim = \"Crate\"\n)\n\ndef Cube \"Crate\"\n{\n    double size = 1\n}\n");
    crate.close();
    const std::size_t before = model.primsByPath().size();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(viewport->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The folder stays until the picture: a hosted upload reads the file as it goes.
    whenReady(
        window, [&model, before] { return model.primsByPath().size() > before && !model.submitInFlight(); },
        [&window, &model, folder, then = std::move(then)] {
            // The inspector's column for the new prim is laid out a turn
            // after its refresh; a picture before that shows the header
            // squeezed into the last layout's space.
            window.inspectorPane().refreshNow();
            QTimer::singleShot(0, &window, [&window, &model, folder, then] {
                saveLogged(window, model, "dropped-file.png");
                then();
            });
        });
}

// The Vorn Intelligence bar over the window: first after a request with no
// Codex to run it, then while an agent works. The tour never starts a real
// agent: the first request is sent only when no Codex would start, the
// second only to the stand-in agent run-sample names in
// TOVEL_EDITOR_SAMPLE_AGENT (found as the user's `claude`). Otherwise the
// picture shows the bar with the request typed.
void agentPromptPictures(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    AgentPromptController& agent = model.agentPrompt();
    AgentPromptBar& bar = window.agentPromptBar();
    const auto settled = [&bar] { return bar.widthAnimation().state() == QAbstractAnimation::Stopped; };
    agent.setVisible(true);
    agent.setProvider(VornAgentProvider::codex);
    agent.setPrompt("Make the cube red");
    if (!agent.agentExecutable(VornAgentProvider::codex)) agent.submit(model.agentAuthoringScope());
    whenReady(window, settled, [&window, &model, &agent, settled, then = std::move(then)]() mutable {
        saveLogged(window, model, "agent-prompt-not-installed.png");
        agent.setProvider(VornAgentProvider::claude);
        const char* sample = std::getenv("TOVEL_EDITOR_SAMPLE_AGENT");
        const std::optional<std::string> claude = agent.agentExecutable(VornAgentProvider::claude);
        if (sample != nullptr && claude && *claude == sample) agent.submit(model.agentAuthoringScope());
        whenReady(
            window,
            [&agent, settled] {
                return settled() && (agent.phase() != AgentPromptController::Phase::running ||
                                     agent.statusLabel() == "Looking at the scene");
            },
            [&window, &model, &agent, then = std::move(then)] {
                saveLogged(window, model, "agent-prompt.png");
                agent.cancel(model.agentAuthoringScope());
                then();
            });
    });
}

// Makes the selection TOVEL_EDITOR_SCREENSHOT_SELECT names as a click
// would: a prim path, or "material:", "project:" or "store:" and a key.
// Answers the prim path to wait for, empty for an asset or nothing.
std::string selectForScreenshot(EditorModel& model, const std::string& selection) {
    if (selection.empty()) return {};
    for (const ProjectAssetSelectionKind kind :
         {ProjectAssetSelectionKind::material, ProjectAssetSelectionKind::project, ProjectAssetSelectionKind::store}) {
        const std::string prefix = std::string(rawValue(kind)) + ":";
        if (selection.rfind(prefix, 0) == 0) {
            model.selectProjectAsset(kind, selection.substr(prefix.size()));
            return {};
        }
    }
    model.select(std::vector<std::string>{selection}, true);
    return selection;
}

std::string selectForScreenshot(EditorModel& model) {
    const char* named = std::getenv("TOVEL_EDITOR_SCREENSHOT_SELECT");
    return selectForScreenshot(model, named == nullptr ? std::string() : std::string(named));
}

// The inspector column with the named selection.
void pictureOfInspector(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    const std::string path = selectForScreenshot(model);
    InspectorPane& pane = window.inspectorPane();
    whenReady(
        window,
        [&pane, path] {
            pane.refreshNow();
            return path.empty() || (!pane.showsCentredMessage() && pane.subtitle()->text().toStdString() == path);
        },
        // One more turn: widgets the refresh made are shown and laid out.
        [&window, &model, then = std::move(then)] {
            QTimer::singleShot(0, &window, [&window, &model, then] {
                saveLogged(window, model, "prim-inspector.png");
                then();
            });
        });
}

// The material inspector with a material selected as a click on it in the
// project pane would: Garden's Checker, else the first material the stage
// lists, else a new scene material (the tour runs on a copy).
void pictureOfMaterialInspector(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    std::string path;
    for (const UsdAsset& asset : model.stage().assets) {
        if (path_text::asciiLowercased(asset.kind) != "material") continue;
        if (path.empty() || asset.path == "/World/Looks/Checker") path = asset.path;
    }
    if (path.empty()) path = model.createMaterialAsset();
    selectForScreenshot(model, "material:" + path);
    InspectorPane& pane = window.inspectorPane();
    whenReady(
        window,
        [&pane] {
            pane.refreshNow();
            return pane.showsAssetPage();
        },
        [&window, &model, then = std::move(then)] {
            QTimer::singleShot(0, &window, [&window, &model, then] {
                saveLogged(window, model, "material-inspector.png");
                then();
            });
        });
}

// With a project server: a material class made on the copy the tour runs
// on, selected as a click on it in the project pane would, so the asset
// class card shows its material settings.
void pictureOfAssetClassInspector(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    if (model.configuration().projectServerURL.empty()) return then();
    const std::string path = "Assets/Classes/Materials/Tour_Material.usda";
    model.projectAssetOperations().performAssetDescriptorOperation(
        Json{{"operation", "create"}, {"descriptor", path}, {"displayName", "Tour Material"}, {"assetType", "material"}},
        "Created Tour Material", std::nullopt);
    InspectorPane& pane = window.inspectorPane();
    whenReady(
        window,
        [&model, &pane, path] {
            const std::vector<ProjectAssetItem>& assets = model.projectAssets();
            const bool listed = std::any_of(assets.begin(), assets.end(), [&](const ProjectAssetItem& asset) {
                return asset.path == path && asset.descriptor;
            });
            if (!listed) return false;
            const auto& selected = model.presentation().selectedAsset();
            if (!selected || selected->key != path) model.selectProjectAsset(ProjectAssetSelectionKind::project, path);
            pane.refreshNow();
            return pane.showsAssetPage() && pane.assetPage()->projectInspector()->record().asset.path == path;
        },
        [&window, &model, then = std::move(then)] {
            QTimer::singleShot(0, &window, [&window, &model, then] {
                saveLogged(window, model, "asset-class-inspector.png");
                then();
            });
        });
}

// With a project server: the toolbar with the project menu button and the
// open project's connection row, then the project menu opened below it.
void pictureProjectControls(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    auto* controls = window.findChild<HostedProjectControls*>(QStringLiteral("hostedProjectControls"));
    if (controls == nullptr) return then();
    whenReady(
        window, [controls] { return controls->connectionRow() != nullptr; },
        [&window, &model, controls, then = std::move(then)]() mutable {
            saveLogged(window.contentView().toolbar(), model, "project-toolbar.png");
            QToolButton& button = controls->projectMenuButton();
            controls->projectMenu().popup(button.mapToGlobal(QPoint(0, button.height())));
            whenReady(
                window, [controls] { return controls->projectMenu().isVisible(); },
                [&model, controls, then = std::move(then)] {
                    saveLogged(controls->projectMenu(), model, "project-menu.png");
                    controls->projectMenu().hide();
                    then();
                });
        });
}

// "Switch Workspace..." once the project's workspaces have arrived (none: no
// picture), dismissed with "Cancel".
void pictureOfWorkspaceSwitcher(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    whenReady(
        window, [&model] { return !model.workspaces().empty(); },
        [&window, &model, then = std::move(then)]() mutable {
            if (model.workspaces().empty()) return then();
            pictureOfModalDialog<QDialog>(
                window, model, "workspace-switcher.png",
                [&window, &model] { presentWorkspaceSwitcher(model, window.dialogs()); }, std::move(then));
        });
}

// The history popover with the workspace's revisions listed, then the
// account popover; each opened from its toolbar button and closed again.
void pictureCollaborationPopovers(EditorWindow& window, EditorModel& model, std::function<void()> then) {
    WindowPopovers& popovers = window.popovers();
    popovers.historyButton().click();
    whenReady(
        window,
        [&popovers] {
            auto* shown = qobject_cast<WorkspaceRevisionHistoryPopover*>(popovers.historyPresenter().popover());
            return shown != nullptr && shown->content() != WorkspaceRevisionHistoryPopover::Content::loading;
        },
        [&window, &model, &popovers, then = std::move(then)]() mutable {
            if (QWidget* shown = popovers.historyPresenter().popover()) saveLogged(*shown, model, "history-popover.png");
            ContentView& content = window.contentView();
            content.mutableState().workspaceHistoryPopoverPresented = false;
            content.mutableState().accountPopoverPresented = true;
            emit content.viewStateChanged();
            whenReady(
                window, [&popovers] { return popovers.accountPresenter().popover() != nullptr; },
                [&window, &model, &popovers, then = std::move(then)] {
                    if (QWidget* shown = popovers.accountPresenter().popover()) {
                        saveLogged(*shown, model, "account-popover.png");
                    }
                    window.contentView().mutableState().accountPopoverPresented = false;
                    emit window.contentView().viewStateChanged();
                    then();
                });
        });
}

void tour(EditorWindow& window, EditorModel& model) {
    model.selectAllScenePrims();
    // The hierarchy marks the selected rows a moment after the selection.
    whenReady(
        window, [&model] { return model.editableTopLevelSelectedHierarchyPaths().size() >= 2; },
        [&window, &model] {
            saveLogged(window, model, "select-all.png");
            ContentView& content = window.contentView();
            content.toolbar().fullscreenToggle().click();
            content.toolbar().paneToggle(FocusFloatingPane::hierarchy).click();
            QVariantAnimation& slide = content.floatingPaneTransition(FocusFloatingPane::hierarchy).animation();
            whenReady(
                window, [&slide] { return slide.state() == QAbstractAnimation::Stopped; },
                [&window, &model] {
                    saveLogged(window, model, "focus-hierarchy.png");
                    window.contentView().toolbar().fullscreenToggle().click();
                    pictureOfModalDialog<QInputDialog>(
                        window, model, "new-lua-script.png", [&model] { model.newLuaScript(); },
                        [&window, &model] {
                            pictureOfModalDialog<QFileDialog>(
                                window, model, "import-files.png",
                                [&model] { model.chooseProjectImportFiles(std::nullopt); },
                                [&window, &model] {
                                    pictureOfInspector(window, model, [&window, &model] {
                                        pictureOfMaterialInspector(window, model, [&window, &model] {
                                            pictureOfAssetClassInspector(window, model, [&window, &model] {
                                                pictureOfDroppedFile(window, model, [&window, &model] {
                                                    projectPaneTour(window, model, [&window, &model] {
                                                        agentPromptPictures(window, model, [&window, &model] {
                                                            pictureProjectControls(window, model, [&window, &model] {
                                                                pictureCollaborationPopovers(window, model, [&window, &model] {
                                                                    pictureOfWorkspaceSwitcher(window, model, [] {});
                                                                });
                                                            });
                                                        });
                                                    });
                                                });
                                            });
                                        });
                                    });
                                });
                        });
                });
        });
}

}  // namespace

void saveCommandScreenshotsAfterWindowScreenshot(EditorWindow& window, EditorModel& model) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    QObject::connect(
        &window.screenshot(), &WindowScreenshot::screenshotTaken, &window,
        [&window, &model] {
            // After the menus' pictures, on a fresh turn of the event loop.
            QTimer::singleShot(0, &window, [&window, &model] { tour(window, model); });
        },
        Qt::SingleShotConnection);
}

}  // namespace tovel::editor

#include "apps/usd_editor/app/command_screenshots.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

constexpr int kPollMilliseconds = 50;
// A step whose condition never comes takes its picture anyway: a picture of
// what went wrong is still worth looking at.
constexpr qint64 kStepCapMilliseconds = 5000;

// Calls `then` once `ready` holds, or at the cap; polled on the event loop so
// the window keeps painting meanwhile.
void whenReady(QObject& context, std::function<bool()> ready, std::function<void()> then) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&context, ready = std::move(ready), then = std::move(then), started, weak = std::weak_ptr(poll)] {
        if (ready() || started->elapsed() >= kStepCapMilliseconds) {
            then();
            return;
        }
        if (auto again = weak.lock()) QTimer::singleShot(kPollMilliseconds, &context, [again] { (*again)(); });
    };
    // The first poll holds the function alive until the last one has run.
    QTimer::singleShot(0, &context, [poll] { (*poll)(); });
}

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

// With a project server: the toolbar with the project menu button and the
// open project's connection row, then the project menu opened below it.
void pictureProjectControls(EditorWindow& window, EditorModel& model) {
    auto* controls = window.findChild<HostedProjectControls*>(QStringLiteral("hostedProjectControls"));
    if (controls == nullptr) return;
    whenReady(
        window, [controls] { return controls->connectionRow() != nullptr; },
        [&window, &model, controls] {
            saveLogged(window.contentView().toolbar(), model, "project-toolbar.png");
            QToolButton& button = controls->projectMenuButton();
            controls->projectMenu().popup(button.mapToGlobal(QPoint(0, button.height())));
            whenReady(
                window, [controls] { return controls->projectMenu().isVisible(); },
                [&model, controls] {
                    saveLogged(controls->projectMenu(), model, "project-menu.png");
                    controls->projectMenu().hide();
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
                                [&window, &model] { pictureProjectControls(window, model); });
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

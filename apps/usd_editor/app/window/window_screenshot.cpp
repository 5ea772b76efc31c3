#include "apps/usd_editor/app/window/window_screenshot.hpp"

#include <QPointer>
#include <QWidget>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {
constexpr std::uint64_t kFrameWaitNanoseconds = 10'000'000'000;
}

WindowScreenshot::WindowScreenshot(QWidget& window, EditorModel& model, QObject* parent)
    : QObject(parent), window_(window), model_(model) {
    connect(&model.clientDocument(), &EditorClientDocumentState::snapshotChanged, this, [this] { armOnceSettled(false); });
    // The start-up sheet goes in answer to the same change: the picture is
    // taken on the next turn.
    connect(&model, &EditorModel::initialProjectStateChanged, this, [this] { armOnceSettled(true); });
}

bool WindowScreenshot::documentShowsTheProject() const {
    // A hosted start-up keeps its sheet over the window until it settles, and
    // its first document may carry the project's assets before the stage.
    if (isStartupBlocking(model_)) return false;
    const SnapshotPointer& snapshot = model_.clientDocument().snapshot();
    return snapshot && (!snapshot->stage.rootPrims.empty() || model_.stage().rootPrims.empty());
}

void WindowScreenshot::armOnceSettled(bool nextTurn) {
    if (documentPublished_ || !documentShowsTheProject()) return;
    documentPublished_ = true;
    QPointer<WindowScreenshot> self(this);
    model_.scheduler().postAfter(kFrameWaitNanoseconds, [self] {
        if (self) self->take();
    });
    if (!nextTurn) {
        takeIfReady();
        return;
    }
    model_.scheduler().postAfter(0, [self] {
        if (self) self->takeIfReady();
    });
}

void WindowScreenshot::noteViewportFrameShown() {
    frameShown_ = true;
    takeIfReady();
}

void WindowScreenshot::takeIfReady() {
    if (documentPublished_ && frameShown_) take();
}

void WindowScreenshot::take() {
    if (taken_) return;
    taken_ = true;
    const bool saved = saveEditorScreenshot(window_, "window.png");
    if (saved) model_.log("Tovel editor screenshot: saved window.png");
    emit screenshotTaken(saved);
}

}  // namespace tovel::editor

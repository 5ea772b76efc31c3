#include "apps/usd_editor/app/window/window_screenshot.hpp"

#include <QPointer>
#include <QWidget>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {
constexpr std::uint64_t kFrameWaitNanoseconds = 10'000'000'000;
}

WindowScreenshot::WindowScreenshot(QWidget& window, EditorModel& model, QObject* parent)
    : QObject(parent), window_(window), model_(model) {
    connect(&model.clientDocument(), &EditorClientDocumentState::snapshotChanged, this, [this] {
        if (documentPublished_) return;
        documentPublished_ = true;
        QPointer<WindowScreenshot> self(this);
        model_.scheduler().postAfter(kFrameWaitNanoseconds, [self] {
            if (self) self->take();
        });
        takeIfReady();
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

/*
 * Three model signals lead to update(), which rewrites the title and then compares the wanted
 * focus mode with the mode last applied and with the toolbar's real state. Only a mismatch goes on
 * to applyChrome(). The constructor just connects, so the first title comes with the first signal
 * or an outside call to update().
 */
#include "apps/usd_editor/app/window/window_title_setter.hpp"

#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

WindowTitleSetter::WindowTitleSetter(ContentView& view, QObject* parent) : QObject(parent), view_(view) {
    connect(&view_.model(), &EditorModel::stageApplied, this, [this] { update(); });
    connect(&view_.model(), &EditorModel::projectIdChanged, this, [this] { update(); });
    // The served project's folder arrives with its description, after the id.
    connect(&view_.model(), &EditorModel::projectScenesChanged, this, [this] { update(); });
}

QString WindowTitleSetter::title() const {
    const EditorModel& model = view_.model();
    QString title = QString::fromStdString(model.projectLabel());
    if (model.configuration().localMode) title += QStringLiteral(" \u2014 Local");
    return title;
}

void WindowTitleSetter::update() {
    QWidget* window = view_.window();
    if (!window) return;
    // "[*]" in a title is the toolkit's modified marker and is not shown;
    // doubled, it shows once, so a project name reads letter for letter.
    QString shown = title();
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window->setWindowTitle(shown);
    const bool focusMode = view_.model().viewportFocusMode();
    // The stored mode starts empty, and an empty optional equals neither bool, so the first pass
    // applies the chrome even with focus mode off.
    if (configuredFocusMode_ == focusMode && chromeIntact(focusMode)) return;
    applyChrome(focusMode);
}

bool WindowTitleSetter::chromeIntact(bool focusMode) const {
    const EditorToolbar& toolbar = view_.toolbar();
    return toolbar.floating() == focusMode && toolbar.autoFillBackground() == !focusMode;
}

void WindowTitleSetter::applyChrome(bool focusMode) {
    QWidget* window = view_.window();
    // Read before the toolbar changes, because a new layout can resize the window; the last line
    // puts this frame back.
    const QRect frame = window->geometry();
    configuredFocusMode_ = focusMode;
    EditorToolbar& toolbar = view_.toolbar();
    toolbar.setFloating(focusMode);
    toolbar.setAutoFillBackground(!focusMode);
    const bool fullScreen = window->windowState() & Qt::WindowFullScreen;
    // A view without a parent is its own window and is left alone, as is a full-screen window.
    if (!fullScreen && window != &view_ && window->geometry() != frame) window->setGeometry(frame);
}

}  // namespace tovel::editor

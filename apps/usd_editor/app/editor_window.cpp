#include "apps/usd_editor/app/editor_window.hpp"

#include <QLabel>
#include <QStatusBar>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {

EditorWindow::EditorWindow(EditorModel& model) : model_(model) {
    setObjectName(QStringLiteral("editor"));
    auto* status = new QLabel(this);
    statusBar()->addWidget(status);
    const auto showStatus = [this, status] { status->setText(QString::fromStdString(model_.status())); };
    showStatus();
    connect(&model_, &EditorModel::statusChanged, this, showStatus);
    connect(&model_, &EditorModel::stageApplied, this, [this] { updateTitle(); });
    updateTitle();

    // Until the window's layout places it in its viewport slot, the viewport
    // pane fills the central area.
    resize(1280, 800);
    GameViewPane* viewport = gameViewPane(model_, this);
    setCentralWidget(viewport);
    connect(viewport, &GameViewPane::viewportSettled, this,
            [this, viewport] {
                if (saveEditorScreenshot(*viewport, "viewport.png")) model_.log("TovelUsdEditor: saved screenshot viewport.png");
            });
}

EditorWindow::~EditorWindow() {
    // The viewport session outlives the window in the model's store; the
    // pane gives the host view back before the window's widgets go.
    delete centralWidget();
}

void EditorWindow::updateTitle() {
    QString title = QString::fromStdString(model_.projectLabel());
    if (model_.configuration().localMode) title += QStringLiteral(" \u2014 Local");
    setWindowTitle(title);
}

void EditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    model_.startInitialRefresh();
}

}  // namespace tovel::editor

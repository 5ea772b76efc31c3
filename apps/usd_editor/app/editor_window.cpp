#include "apps/usd_editor/app/editor_window.hpp"

#include <QLabel>
#include <QStatusBar>

#include "apps/usd_editor/model/stores/editor_model.hpp"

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

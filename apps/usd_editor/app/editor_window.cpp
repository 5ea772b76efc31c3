#include "apps/usd_editor/app/editor_window.hpp"

#include <QLabel>
#include <QStatusBar>

#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

EditorWindow::EditorWindow(EditorModel& model) : model_(model) {
    setObjectName(QStringLiteral("editor"));
    content_ = new ContentView(model_, this);
    setCentralWidget(content_);
    screenshot_ = new WindowScreenshot(*this, model_, this);
    auto* status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status);
    const auto showStatus = [this, status] { status->setText(QString::fromStdString(model_.status())); };
    showStatus();
    connect(&model_, &EditorModel::statusChanged, this, showStatus);
}

}  // namespace tovel::editor

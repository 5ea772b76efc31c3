#include "apps/usd_editor/app/history/history_restore_progress_overlay.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "apps/usd_editor/app/overlay/pointer_shield.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/app/window/plain_labels.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"

namespace tovel::editor {

HistoryRestoreProgressOverlay::HistoryRestoreProgressOverlay(EditorModel& model, QWidget& covered)
    : QWidget(&covered), model_(model) {
    setObjectName(QStringLiteral("historyRestoreProgressOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = floatingGlassSurface(12, true, this);
    card->setObjectName(QStringLiteral("historyRestoreProgressCard"));
    auto* content = new QWidget(card);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    auto* busy = new QProgressBar(content);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    title_ = headlineLabel(QStringLiteral("Restoring Earlier Revision"), content);
    caption_ = editor::captionLabel(QStringLiteral("Vorn is publishing the restored state to this editor."), content);
    for (QLabel* label : {title_, caption_}) label->setAlignment(Qt::AlignHCenter);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(caption_);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(content);
    outer->addWidget(card, 0, Qt::AlignCenter);

    covered.installEventFilter(this);
    connect(&model_.historyPreview(), &HistoryPreviewStore::changed, this, [this] { follow(); });
    follow();
}

void HistoryRestoreProgressOverlay::follow() {
    QWidget* covered = parentWidget();
    setGeometry(covered->rect());
    const bool shown = model_.workspaceHistoryRestoreInFlight();
    setVisible(shown);
    if (shown) raise();
}

bool HistoryRestoreProgressOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A pane added to the covered widget later must not rise above the overlay.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)) {
        setGeometry(parentWidget()->rect());
        if (isVisible()) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryRestoreProgressOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.18 * 255)));
}

bool HistoryRestoreProgressOverlay::event(QEvent* event) {
    return takePointerEvent(*event) || QWidget::event(event);
}

}  // namespace tovel::editor

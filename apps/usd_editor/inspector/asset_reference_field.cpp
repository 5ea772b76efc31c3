/*
 * Connects a field to the shared picker state in a loop. A click only stores the request; the
 * state's changed() then reaches syncPopup(), which queues openPopup() or closes the popup. A
 * popup that hides emits dismissed(), which goes back to the state and may trigger changed()
 * again.
 */
#include "apps/usd_editor/inspector/asset_reference_field.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovel::editor {

AssetPickerPopup::AssetPickerPopup(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("AssetPickerPopup"));
    setFrameShape(QFrame::StyledPanel);
    // Closing deletes the popup, and the field's QPointer then turns null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void AssetPickerPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit dismissed();
}

AssetReferenceField::AssetReferenceField(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AssetReferenceField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 5, 3);
    row->setSpacing(4);
    label_ = new QLabel(this);
    label_->setMinimumWidth(20);
    // The text's own width is ignored, so a long name cannot widen the field; the label takes what
    // the button leaves.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("AssetPickButton"));
    button_->setAutoRaise(true);
    button_->setFixedSize(22, 22);
    button_->setText(QStringLiteral("◎"));
    row->addWidget(button_);
    // The spinner turns in the symbol's place, over the button, which stays
    // pressable while the change is saved.
    spinner_ = new QProgressBar(button_);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setGeometry(2, 7, 18, 8);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AssetReferenceField { border: 1px solid palette(mid); border-radius: 6px; "
                                 "background: palette(base); }"));
    // Reads request_ at the time of the click, so configure() can replace it without reconnecting.
    connect(button_, &QToolButton::clicked, this, [this] { picker().open(request_); });
}

// Looked up once and kept, so the signal is connected only once. A later move to another parent
// does not repeat the search.
AssetPickerState& AssetReferenceField::picker() {
    if (!picker_) {
        picker_ = &AssetPickerState::nearest(this);
        connect(picker_, &AssetPickerState::changed, this, &AssetReferenceField::syncPopup);
    }
    return *picker_;
}

void AssetReferenceField::configure(const AssetPickerRequest& request, const QString& label, const std::string& kind,
                                    bool resolving, ContentFactory content) {
    request_ = request;
    content_ = std::move(content);
    fullLabel_ = label;
    elideLabel();
    label_->setToolTip(label);
    const QString kindText = QString::fromStdString(kind);
    button_->setToolTip(resolving ? QStringLiteral("Choose another %1 while the current change is saved").arg(kindText)
                                  : QStringLiteral("Choose %1").arg(kindText));
    button_->setText(resolving ? QString() : QStringLiteral("◎"));
    spinner_->setVisible(resolving);
    button_->setProperty("resolving", resolving);
    // The new request may differ from the one the popup was opened for, or already be the active
    // one, so the popup is brought in line here too.
    syncPopup();
}

void AssetReferenceField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideLabel();
}

// Shortens from the stored full name, not from the shown text, so widening the field brings
// letters back.
void AssetReferenceField::elideLabel() {
    const int width = std::max(label_->width(), 20);
    label_->setText(label_->fontMetrics().elidedText(fullLabel_, Qt::ElideMiddle, width));
}

void AssetReferenceField::syncPopup() {
    const bool open = picker().active() == request_ && !request_.kind.empty();
    // opening_ stops a second change in the same turn from queueing another opening.
    if (open && !popup_ && content_ && !opening_) {
        // Opened on the next turn: every other field closes its popup on
        // this change first, and Qt closes a popup opened under another.
        opening_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                opening_ = false;
                openPopup();
            },
            Qt::QueuedConnection);
    } else if (!open && popup_) {
        AssetPickerPopup* closing = popup_;
        // Cleared before close(), because hiding the popup can lead back into this method, which
        // must then find nothing left to close.
        popup_ = nullptr;
        closing->close();
    }
}

void AssetReferenceField::openPopup() {
    // Checked again because the request may have changed while the call was queued.
    const bool open = picker().active() == request_ && !request_.kind.empty();
    if (open && !popup_ && content_) {
        popup_ = new AssetPickerPopup(this);
        popup_->layout()->addWidget(content_(popup_));
        // Keeps a copy of the request, so after a reconfiguration the popup still dismisses the
        // one it was opened for.
        connect(popup_, &AssetPickerPopup::dismissed, this, [this, request = request_] { picker().dismiss(request); });
        // The size must be settled before the move, which lines up the right edges: a 340 wide
        // popup under the 22 wide button starts at 22 - 340 = -318.
        popup_->adjustSize();
        popup_->move(button_->mapToGlobal(QPoint(button_->width() - popup_->width(), button_->height())));
        popup_->show();
    }
}

}  // namespace tovel::editor

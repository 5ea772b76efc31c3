/*
 * Keeps a titled placeholder and at most one pane in the same margin-free layout. The placeholder
 * is hidden while a pane is set, not deleted, so widgets added to its body are still there when
 * the pane goes.
 */
#include "apps/usd_editor/app/window/pane_slot.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace tovel::editor {

PaneSlot::PaneSlot(QString paneName, QWidget* parent) : QWidget(parent), paneName_(std::move(paneName)) {
    setObjectName(paneName_);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    emptyPanel_ = new QWidget(this);
    emptyPanel_->setObjectName(QStringLiteral("emptyPanel"));
    emptyBody_ = new QVBoxLayout(emptyPanel_);
    emptyBody_->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(paneName_, emptyPanel_);
    title->setObjectName(QStringLiteral("emptyPanelTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    emptyBody_->addWidget(title);
    emptyBody_->addStretch(1);
    layout_->addWidget(emptyPanel_);
    // Any size the layout gives: the window decides pane sizes exactly.
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PaneSlot::setPane(QWidget* pane) {
    // Setting the current pane again has to stop here: the code below would delete it and then add
    // the dead pointer.
    if (pane == pane_) return;
    if (pane_) {
        layout_->removeWidget(pane_);
        // The old pane dies at once, so pointers to it are invalid when setPane returns.
        delete pane_;
        pane_ = nullptr;
    }
    if (pane) {
        pane_ = pane;
        pane_->setParent(this);
        // Clears a minimum size set on the pane, which would keep it from shrinking with the slot.
        pane_->setMinimumSize(0, 0);
        layout_->addWidget(pane_);
        pane_->show();
    }
    emptyPanel_->setVisible(pane_ == nullptr);
}

}  // namespace tovel::editor

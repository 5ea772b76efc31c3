#include "apps/usd_editor/connection/project_share_button.hpp"

#include <QApplication>
#include <QMenu>

#include "apps/usd_editor/connection/system_symbol.hpp"

namespace tovel::editor {

NativeProjectShareButton::NativeProjectShareButton(Actions actions, QWidget* parent, std::function<void()> beep)
    : QToolButton(parent), shareMenu_(new QMenu(this)),
      beep_(beep ? std::move(beep) : std::function<void()>(&QApplication::beep)) {
    setToolTip(QStringLiteral("Share"));
    setPopupMode(QToolButton::InstantPopup);
    showSystemSymbol(*this, QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"));
    // With a menu attached the press opens it and no click follows; without
    // one (no link) the click is what remains, and it only beeps.
    connect(this, &QToolButton::clicked, this, [this] {
        if (!actions_.url) beep_();
    });
    setActions(std::move(actions));
}

void NativeProjectShareButton::setActions(Actions actions) {
    actions_ = std::move(actions);
    setMenu(actions_.url ? shareMenu_ : nullptr);
}

}  // namespace tovel::editor

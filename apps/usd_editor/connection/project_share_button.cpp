#include "apps/usd_editor/connection/project_share_button.hpp"

#include <QMenu>

#include "apps/usd_editor/connection/system_symbol.hpp"

namespace tovel::editor {

NativeProjectShareButton::NativeProjectShareButton(Actions actions, QWidget* parent)
    : QToolButton(parent), actions_(std::move(actions)) {
    setToolTip(QStringLiteral("Share"));
    setPopupMode(QToolButton::InstantPopup);
    showSystemSymbol(*this, QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"));
    setMenu(new QMenu(this));
}

}  // namespace tovel::editor

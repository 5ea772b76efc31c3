#pragma once

// An overlay that covers panes must take every pointer event over its area,
// or a click falls through to the pane beneath. True (and accepted) for
// those events; the overlay's `event` returns it before its base class.

#include <QEvent>

namespace tovel::editor {

inline bool takePointerEvent(QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        event.accept();
        return true;
    default: return false;
    }
}

}  // namespace tovel::editor

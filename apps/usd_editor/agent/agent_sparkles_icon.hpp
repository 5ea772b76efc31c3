#pragma once

// The "sparkles" symbol of Vorn Intelligence (the bar's agent menu, the
// toolbar's Intelligence button): a four-pointed sparkle drawn here, so it
// shows whatever icon theme the system has.

#include <QColor>
#include <QIcon>

namespace tovel::editor {

[[nodiscard]] QIcon sparklesIcon(const QColor& colour);

}  // namespace tovel::editor

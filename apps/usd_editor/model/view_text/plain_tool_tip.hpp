#pragma once

#include <QString>

namespace tovel::editor {

// A tool tip that shows `text` literally. Qt renders a tool tip that looks
// like markup as rich text, so a name such as "<img src=…>" from a server or
// another user would be drawn as markup; such text is escaped and wrapped,
// any other text is returned unchanged.
QString plainToolTip(const QString& text);

}  // namespace tovel::editor

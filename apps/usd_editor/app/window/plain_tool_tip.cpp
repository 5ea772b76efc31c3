/*
 * Text that Qt would take for markup is escaped and wrapped in a paragraph that keeps its spaces
 * and line breaks; other text is returned unchanged.
 */
#include "apps/usd_editor/app/window/plain_tool_tip.hpp"

#include <QTextDocument>

namespace tovel::editor {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tovel::editor

/*
 * Escapes and wraps only what Qt might take for markup; pre-wrap keeps its spaces and line breaks.
 */
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"

#include <QTextDocument>

namespace tovel::editor {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tovel::editor

/*
 * Reads and writes the clipboard as UTF-8 std::string, converting to and from QString; nothing is
 * cached, so each read asks again.
 */
#include "apps/player/menus/player_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace tovel::runtime {

void put_text_on_clipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

std::string clipboard_text() { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace tovel::runtime

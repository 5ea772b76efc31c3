/*
 * Renders a widget to a PNG in a folder named by an environment variable, creating the folder when
 * needed and doing nothing without it.
 */
#include "apps/usd_editor/app/editor_screenshots.hpp"

#include <cstdlib>

#include <QDir>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace tovel::editor {

bool saveEditorScreenshot(QWidget& widget, std::string_view fileName) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return false;
    if (!QDir().mkpath(QString::fromUtf8(folder))) return false;
    const QString path = QDir(QString::fromUtf8(folder))
                             .filePath(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
    // QSaveFile writes a temporary file beside the target and renames it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Cancelling drops the partly written temporary file, so an earlier picture of the same name
    // stays as it was.
    if (!widget.grab().save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tovel::editor

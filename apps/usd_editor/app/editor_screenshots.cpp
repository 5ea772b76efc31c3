#include "apps/usd_editor/app/editor_screenshots.hpp"

#include <cstdlib>

#include <QDir>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace tovel::editor {

bool saveEditorScreenshot(QWidget& widget, std::string_view fileName) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (!folder || !*folder) return false;
    const QString directory = QString::fromLocal8Bit(folder);
    if (!QDir().mkpath(directory)) return false;
    const QString name = QString::fromUtf8(fileName.data(), static_cast<int>(fileName.size()));
    const QString path = QDir(directory).filePath(name);
    // QSaveFile writes a temporary file beside the target and renames it on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!widget.grab().save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tovel::editor

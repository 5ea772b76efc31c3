#include "apps/usd_editor/app/editor_screenshots.hpp"

#include <cstdlib>
#include <filesystem>
#include <span>

#include <QBuffer>
#include <QPixmap>
#include <QWidget>

#include "libs/base/atomic_file.hpp"

namespace tovel::editor {

bool saveEditorScreenshot(QWidget& widget, std::string_view fileName) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return false;
    // A plain file name: nothing may land outside the folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string_view::npos) {
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!widget.grab().save(&buffer, "PNG")) return false;
    const auto bytes = std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size())));
    return write_file_atomically(std::filesystem::path(folder) / fileName, bytes).ok();
}

}  // namespace tovel::editor

/*
 * Copies each local URL's file path into a UTF-8 string; a drag without URLs gives an empty list.
 */
#include "apps/usd_editor/model/drag/dropped_files.hpp"

#include <QMimeData>
#include <QUrl>

namespace tovel::editor {

std::vector<std::string> droppedLocalFiles(const QMimeData& mime) {
    std::vector<std::string> files;
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

}  // namespace tovel::editor

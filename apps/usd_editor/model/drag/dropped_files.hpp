#pragma once

// The local files a drag from the desktop carries ("text/uri-list" entries
// that name local files), in order; other addresses are left out.

#include <string>
#include <vector>

class QMimeData;

namespace tovel::editor {

[[nodiscard]] std::vector<std::string> droppedLocalFiles(const QMimeData& mime);

}  // namespace tovel::editor

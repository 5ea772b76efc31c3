/*
 * Splits colon-separated text in one pass, copying out the entries that start with a slash;
 * duplicates stay.
 */
#include "apps/usd_editor/model/process/search_path.hpp"

namespace tovel::editor {

std::vector<std::string> absoluteSearchFolders(std::string_view path) {
    std::vector<std::string> folders;
    while (!path.empty()) {
        const std::size_t end = path.find(':');
        const std::string_view entry = path.substr(0, end);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        // No colon remains; going on would wrap end + 1 to zero and loop forever.
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return folders;
}

}  // namespace tovel::editor

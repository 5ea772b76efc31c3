/*
 * Finds the user's data folder from the environment. A relative XDG_DATA_HOME is ignored, not
 * resolved, and an empty HOME counts as unset.
 */
#include "apps/player/shell/xdg_folders.hpp"

#include <cstdlib>

namespace tovel::runtime {

std::optional<std::filesystem::path> xdg_data_home() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace tovel::runtime

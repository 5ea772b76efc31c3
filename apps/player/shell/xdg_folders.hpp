#pragma once

#include <filesystem>
#include <optional>

namespace tovel::runtime {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; none
// without either.
[[nodiscard]] std::optional<std::filesystem::path> xdg_data_home();

}  // namespace tovel::runtime

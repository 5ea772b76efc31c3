#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovel::runtime {

// Where the player's runtime stream was last connected to a hosted project.
struct PlayerTarget {
    std::string server_url;
    std::string project_id;
    std::string scene;
    std::string workspace;  // empty stands for "main"
    std::string authoring_address;

    bool operator==(const PlayerTarget&) const = default;
};

// $XDG_DATA_HOME/Vorn Player/last-target, $XDG_DATA_HOME defaulting to
// ~/.local/share; none without either variable.
[[nodiscard]] std::optional<std::filesystem::path> last_player_target_path();

// The version-2 file: "2", then server URL, project id, scene, workspace
// ("main" when empty) and authoring address, each quoted (backslash before
// '"' and '\'), one per line.
[[nodiscard]] std::string last_player_target_text(const PlayerTarget& target);

// Written whole (temporary file, fsync, rename). False, writing nothing,
// when a required field is empty or there is no path. Never throws.
bool save_last_player_target(const PlayerTarget& target);
bool save_last_player_target(const PlayerTarget& target, const std::filesystem::path& path);

// A value only for a readable version-2 file with the four required fields.
[[nodiscard]] std::optional<PlayerTarget> load_last_player_target();
[[nodiscard]] std::optional<PlayerTarget> load_last_player_target(const std::filesystem::path& path);

}  // namespace tovel::runtime

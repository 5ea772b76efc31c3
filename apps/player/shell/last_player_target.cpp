/*
 * Saves and restores the player's last connection target as a small text file. Saving checks the
 * required fields, renders the text and hands the bytes to an atomic write; loading parses the
 * same five fields in the same order and applies the same check. The overloads without a path look
 * it up under the XDG data home and then call the ones that take it.
 */
#include "apps/player/shell/last_player_target.hpp"

#include "apps/player/shell/xdg_folders.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"

#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tovel::runtime {
namespace {

// Escapes just what std::quoted undoes with its default delimiter and escape, which is how the
// loader reads the fields back: p"q\r is stored as "p\"q\\r".
void append_quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\"\n";
}

bool required_fields_present(const PlayerTarget& target) {
    return !target.server_url.empty() && !target.project_id.empty() && !target.scene.empty() &&
           !target.authoring_address.empty();
}

}  // namespace

std::optional<std::filesystem::path> last_player_target_path() {
    const auto data = xdg_data_home();
    if (!data) return std::nullopt;
    return *data / "Vorn Player" / "last-target";
}

std::string last_player_target_text(const PlayerTarget& target) {
    std::string text = "2\n";
    append_quoted(text, target.server_url);
    append_quoted(text, target.project_id);
    append_quoted(text, target.scene);
    append_quoted(text, target.workspace.empty() ? std::string("main") : target.workspace);
    append_quoted(text, target.authoring_address);
    return text;
}

bool save_last_player_target(const PlayerTarget& target, const std::filesystem::path& path) {
    if (!required_fields_present(target)) return false;
    const std::string text = last_player_target_text(target);
    return write_file_atomically(path, std::as_bytes(std::span(text.data(), text.size()))).ok();
}

bool save_last_player_target(const PlayerTarget& target) {
    if (!required_fields_present(target)) return false;
    const auto path = last_player_target_path();
    return path && save_last_player_target(target, *path);
}

std::optional<PlayerTarget> load_last_player_target(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // Parsing the version must not depend on the global locale, which a new stream takes over.
    in.imbue(std::locale::classic());
    int version = 0;
    if (!(in >> version) || version != 2) return std::nullopt;
    PlayerTarget target;
    // Must list the fields in the order last_player_target_text writes them; the file carries no
    // names, so a swap would load values into the wrong fields.
    for (std::string* field : {&target.server_url, &target.project_id, &target.scene, &target.workspace,
                               &target.authoring_address}) {
        if (!(in >> std::quoted(*field))) return std::nullopt;
    }
    if (!required_fields_present(target)) return std::nullopt;
    if (target.workspace.empty()) target.workspace = "main";
    return target;
}

std::optional<PlayerTarget> load_last_player_target() {
    const auto path = last_player_target_path();
    return path ? load_last_player_target(*path) : std::nullopt;
}

}  // namespace tovel::runtime

#pragma once

// The editor's per-user defaults: one JSON object in
// $XDG_CONFIG_HOME/vorn/TovelUsdEditor.json (default ~/.config), keys kept
// verbatim. Texts and data blobs are JSON strings (a blob holds its JSON as
// text), flags are booleans; a value of another type reads as absent.
//
// Every write re-reads the file under an exclusive flock on a sidecar lock
// file, changes its one key and replaces the file atomically, so two editors
// writing different keys keep each other's values. A file that is missing or
// not a JSON object reads as empty; the next write starts a fresh object.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovel::editor {

class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);

    // $XDG_CONFIG_HOME/vorn/TovelUsdEditor.json, with $HOME/.config when the
    // variable is unset or not absolute.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }

    std::optional<std::string> text(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    // Blobs are stored as strings too; the separate name keeps call sites honest.
    std::optional<std::string> data(std::string_view key) const { return text(key); }

    // Writes report failure with false and leave the file as it was.
    bool setText(std::string_view key, std::string_view value);
    bool setFlag(std::string_view key, bool value);
    bool setData(std::string_view key, std::string_view json) { return setText(key, json); }
    bool remove(std::string_view key);
    // Read-modify-write of one text key under one lock: `change` gets the
    // current text (none when absent or not a text) and returns the new one
    // (none removes the key).
    bool modifyText(std::string_view key,
                    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change);

private:
    bool update(std::string_view key,
                const std::function<std::optional<std::string>(const std::optional<std::string>&)>& encode);

    std::filesystem::path file_;
};

}  // namespace tovel::editor

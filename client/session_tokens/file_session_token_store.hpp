#pragma once

#include "client/session_tokens/session_token_store.hpp"

#include <filesystem>

namespace tovel::client {

// Tokens in one JSON object from account to token, for desktops without a
// secret service. The folder is made 0700 and the file is written 0600,
// always whole (temporary file, fsync, rename), so a reader never sees half
// a file. Saves from several processes (the player and the editor) are
// serialised by an exclusive flock on the folder around read-modify-write,
// so neither loses the other's token.
//
// A file that is not a JSON object of strings is set aside as
// "<file>.unreadable" on the next save rather than silently overwritten.
class FileSessionTokenStore final : public SessionTokenStore {
public:
    explicit FileSessionTokenStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME/vorn/session-tokens.json, $XDG_CONFIG_HOME defaulting
    // to ~/.config; empty when neither it nor $HOME is set.
    [[nodiscard]] static std::filesystem::path default_path();

    [[nodiscard]] std::string load(std::string_view account) override;
    bool save(std::string_view account, std::string_view token) override;

    [[nodiscard]] const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace tovel::client

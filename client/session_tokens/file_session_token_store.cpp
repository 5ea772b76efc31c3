/*
 * Keeps session tokens in one JSON file, rewritten as a whole on each change. Saving makes sure
 * the folder exists, locks it, reads and parses the current file, changes one account and writes
 * the result back before the lock goes. Loading takes no lock and turns a missing or malformed
 * file into an empty token. The path is fixed at construction; an empty one makes loads return
 * nothing and saves fail.
 */
#include "client/session_tokens/file_session_token_store.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/json_escape.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovel::client {
namespace {

using TokenMap = std::map<std::string, std::string, std::less<>>;

// None when the bytes are not an object whose values are all strings.
std::optional<TokenMap> parse_token_file(const std::vector<std::byte>& bytes) {
    // The fourth argument turns exceptions off, so malformed text comes back as a discarded value
    // and is answered with none.
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const nlohmann::json document = nlohmann::json::parse(begin, begin + bytes.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    TokenMap tokens;
    for (const auto& [account, token] : document.items()) {
        if (!token.is_string()) return std::nullopt;
        tokens.emplace(account, token.get<std::string>());
    }
    return tokens;
}

// The map is ordered, so accounts are written sorted and the same tokens give the same text. One
// entry a with token t gives {, then "a": "t" indented on its own line, then }; an empty map gives
// {}.
std::string token_file_text(const TokenMap& tokens) {
    std::string text = "{";
    bool first = true;
    for (const auto& [account, token] : tokens) {
        if (!first) text += ",";
        first = false;
        text += "\n  \"";
        append_json_escaped(text, account);
        text += "\": \"";
        append_json_escaped(text, token);
        text += "\"";
    }
    text += tokens.empty() ? "}\n" : "\n}\n";
    return text;
}

// Holds an exclusive flock on the token folder while alive. The folder, not
// the file, is locked because every save renames a new file over the old one.
class FolderLock {
public:
    // Blocks until the lock is granted. The lock belongs to this open of the folder, so two
    // threads that each build a FolderLock exclude each other just as two processes do.
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        int result;
        do {
            // A signal can interrupt the wait, which is no refusal, so the call is repeated.
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd_);
            // Marks the lock as not held and keeps the destructor from closing the descriptor a
            // second time.
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool ensure_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    const auto parent = folder.parent_path();
    // Missing parents get default permissions; just the last folder is created with 0700.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    // Another process may create the folder between the check above and this call, so EEXIST
    // passes. The check below then rejects anything by that name that is no folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

FileSessionTokenStore::FileSessionTokenStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path FileSessionTokenStore::default_path() {
    std::filesystem::path config;
    // A relative value is passed over as if unset, and HOME decides instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return config / "vorn" / "session-tokens.json";
}

std::string FileSessionTokenStore::load(std::string_view account) {
    if (file_.empty()) return {};
    const auto bytes = read_file_bytes(file_);
    if (!bytes) return {};
    const auto tokens = parse_token_file(*bytes);
    if (!tokens) return {};
    const auto found = tokens->find(account);
    return found == tokens->end() ? std::string() : found->second;
}

bool FileSessionTokenStore::save(std::string_view account, std::string_view token) {
    if (file_.empty()) return false;
    const auto folder = file_.parent_path();
    if (!ensure_private_folder(folder)) return false;
    // Must be taken before the read and lives until return, after the write; otherwise a save in
    // between would be overwritten with older contents.
    const FolderLock lock(folder);
    if (!lock.held()) return false;

    TokenMap tokens;
    if (const auto bytes = read_file_bytes(file_)) {
        if (auto parsed = parse_token_file(*bytes)) {
            tokens = std::move(*parsed);
        } else {
            // Keep what cannot be read for the user to look at; a save must
            // not be the thing that destroys it.
            std::error_code error;
            auto kept = file_;
            kept += ".unreadable";
            std::filesystem::rename(file_, kept, error);
            // Without the file set aside, going on would replace it, so the save fails.
            if (error) return false;
        }
    }
    if (token.empty()) {
        const auto found = tokens.find(account);
        // Nothing to delete counts as success and needs no write.
        if (found == tokens.end()) return true;
        tokens.erase(found);
    } else {
        tokens.insert_or_assign(std::string(account), std::string(token));
    }
    const std::string text = token_file_text(tokens);
    AtomicWriteOptions options;
    options.create_parent_folders = false;
    options.file_mode = 0600;
    return write_file_atomically(file_, std::as_bytes(std::span(text.data(), text.size())), options).ok();
}

}  // namespace tovel::client

#include "project/scratch_checkouts.hpp"

#include "project/workspace_checkouts.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// Scratch names directly under the checkout base: the prefix, then the
// token alone, or a workspace id and the token ("-selected-tree" and a time
// stamp may follow a restore's token). Every prefix starts with a dot, which
// no workspace id does: a workspace's checkout (named by its id, which may
// well read "metadata-1-2") is never taken for scratch.
constexpr std::string_view kTokenOnly[] = {".main-commit-", ".metadata-", ".remote-bootstrap-", ".main-materialize-"};
constexpr std::string_view kWorkspaceThenToken[] = {".workspace-commit-", ".workspace-restore-"};
constexpr std::string_view kPreviewFolder = ".history-preview";

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<pid>-<nanoseconds>" exactly.
bool is_token(std::string_view text) {
    const auto dash = text.find('-');
    return dash != std::string_view::npos && all_digits(text.substr(0, dash)) && all_digits(text.substr(dash + 1));
}

// The dash-separated fields of `text`, last first.
std::vector<std::string_view> fields_from_end(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto dash = text.rfind('-');
        if (dash == std::string_view::npos) {
            fields.push_back(text);
            return fields;
        }
        fields.push_back(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
}

bool process_is_gone(const std::string& token) {
    const std::string_view text(token);
    const auto dash = text.find('-');
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + dash, pid);
    if (error != std::errc{} || end != text.data() + dash || pid <= 0) return false;
    // Our own pid with another token: a process before this one had the
    // pid (a container gives each run the same one), and it has ended.
    if (pid == ::getpid()) return token != workspace_process_token();
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string preview_entry_token(const std::string& name);

template <class Remove>
std::size_t remove_scratch_entries(const fs::path& project, Remove should_remove) {
    const fs::path base = workspace_checkout_base(project);
    std::size_t removed = 0;
    std::error_code error;
    const auto remove = [&](const fs::path& entry) {
        std::error_code ignored;
        if (fs::remove_all(entry, ignored) > 0 && !ignored) ++removed;
    };
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kPreviewFolder) continue;
        const std::string token = scratch_checkout_token(name);
        if (!token.empty() && should_remove(token)) remove(entry.path());
    }
    // .history-preview/<workspace>/<revision>/<token> and its ".<token>.ready"
    // marker. A link on the way is not followed: what it points at was not
    // made here.
    if (fs::is_symlink(base / kPreviewFolder, error)) return removed;
    for (const fs::directory_entry& workspace : fs::directory_iterator(base / kPreviewFolder, error)) {
        std::error_code inner;
        if (workspace.is_symlink(inner)) continue;
        for (const fs::directory_entry& revision : fs::directory_iterator(workspace.path(), inner)) {
            std::error_code deepest;
            if (revision.is_symlink(deepest)) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(revision.path(), deepest)) {
                const std::string token = preview_entry_token(entry.path().filename().string());
                if (!token.empty() && should_remove(token)) remove(entry.path());
            }
        }
    }
    return removed;
}

// History previews: the checkout is named by the token itself, its marker
// ".<token>.ready".
std::string preview_entry_token(const std::string& name) {
    const std::string_view text(name);
    if (is_token(text)) return name;
    if (text.starts_with('.') && text.ends_with(".ready")) {
        const std::string_view token = text.substr(1, text.size() - 1 - std::string_view(".ready").size());
        if (is_token(token)) return std::string(token);
    }
    return {};
}

}  // namespace

std::string scratch_checkout_token(const std::string& name) {
    const std::string_view text(name);
    for (const std::string_view prefix : kTokenOnly) {
        if (text.starts_with(prefix) && is_token(text.substr(prefix.size()))) return name.substr(prefix.size());
    }
    for (const std::string_view prefix : kWorkspaceThenToken) {
        if (!text.starts_with(prefix)) continue;
        std::string_view rest = text.substr(prefix.size());
        if (rest.ends_with("-selected-tree")) rest.remove_suffix(std::string_view("-selected-tree").size());
        const std::vector<std::string_view> fields = fields_from_end(rest);
        // "<workspace>-<pid>-<ns>" for a commit; a restore adds "-<time stamp>".
        const std::size_t skip = prefix == ".workspace-restore-" ? 1 : 0;
        if (fields.size() < skip + 3) continue;
        const std::string_view pid = fields[skip + 1];
        const std::string_view ns = fields[skip];
        if (!all_digits(pid) || !all_digits(ns) || (skip == 1 && !all_digits(fields[0]))) continue;
        return std::string(pid) + "-" + std::string(ns);
    }
    return {};
}

std::size_t remove_own_scratch_checkouts(const fs::path& project) {
    const std::string& own = workspace_process_token();
    return remove_scratch_entries(project, [&](const std::string& token) { return token == own; });
}

std::size_t remove_stale_scratch_checkouts(const fs::path& project) {
    return remove_scratch_entries(project, process_is_gone);
}

OwnScratchCheckoutsCleanup::~OwnScratchCheckoutsCleanup() {
    for (const fs::path& project : projects_) (void)remove_own_scratch_checkouts(project);
}

}  // namespace tovel

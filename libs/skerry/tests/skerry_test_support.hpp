// Drives the history calls of the store the way a caller does and keeps what
// each call reported; checks a repository object by object.
#pragma once

#include "libs/skerry/skerry.h"
#include "libs/skerry/skerry_objects.hpp"
#include "libs/skerry/skerry_repository.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace skerry::test {

namespace fs = std::filesystem;

inline std::string text_of(const skerry_string_t& s) { return s.ptr == nullptr ? std::string() : std::string(s.ptr, s.len); }
inline std::string hex(const skerry_hash_t& h) {
    bool zero = true;
    for (auto b : h.bytes) zero = zero && b == 0;
    return zero ? std::string() : to_hex(h.bytes, 32);
}

struct Branch {
    std::string name, description, head, author;
    std::uint64_t created_at = 0;
    bool archived = false;
};
struct History {
    std::string key, parent, second_parent, message;
    std::uint64_t number = 0;
};

// Everything one call reported.
struct Result {
    std::int32_t returned = -1;
    std::int32_t status = -1;
    std::string message;
    std::string head;
    std::uint64_t head_number = 0;
    std::string remote_head;
    std::uint64_t remote_head_number = 0;
    std::vector<Branch> branches;
    std::map<std::string, std::string> metadata;
    std::vector<std::pair<std::string, int>> changes;  // 22, 107, 161
    std::vector<std::string> paths;                    // 29, 162
    std::vector<std::pair<std::string, std::string>> identities;
    std::vector<History> history;
    bool ok() const { return returned == 0 && status == 0; }
};

inline void record(const skerry_event_t* event, uint64_t user_data) {
    auto& r = *reinterpret_cast<Result*>(user_data);
    switch (event->kind) {
        case SKERRY_EVENT_MESSAGE: r.message = text_of(event->message.text); break;
        case SKERRY_EVENT_STATUS: r.status = event->status.status; break;
        case SKERRY_EVENT_HEAD_CREATED:
        case SKERRY_EVENT_HEAD_STAGED:
        case SKERRY_EVENT_HEAD_MOVED:
            r.head = hex(event->head.revision);
            r.head_number = event->head.number;
            break;
        case SKERRY_EVENT_REVISION:
            r.head = hex(event->revision.revision);
            r.head_number = event->revision.number;
            break;
        case SKERRY_EVENT_REPOSITORY_STATUS:
            r.head = hex(event->repository_status.head);
            r.head_number = event->repository_status.head_number;
            r.remote_head = hex(event->repository_status.remote_head);
            r.remote_head_number = event->repository_status.remote_head_number;
            break;
        case SKERRY_EVENT_BRANCH:
            r.branches.push_back({text_of(event->branch.name), text_of(event->branch.description),
                                  hex(event->branch.head), text_of(event->branch.author), event->branch.created_at,
                                  event->branch.archived != 0});
            break;
        case SKERRY_EVENT_METADATA: {
            const auto& m = event->metadata;
            std::string value;
            if (m.value_type == 1) value = m.value.boolean ? "true" : "false";
            if (m.value_type == 5) value = std::to_string(m.value.number);
            if (m.value_type == 6) value = text_of(m.value.text);
            r.metadata[text_of(m.key)] = value;
            break;
        }
        case SKERRY_EVENT_BRANCH_CHANGE:
            r.changes.emplace_back(text_of(event->branch_change.path), event->branch_change.change);
            break;
        case SKERRY_EVENT_CHANGED_FILE:
            r.changes.emplace_back(text_of(event->changed_file.path), event->changed_file.change);
            break;
        case SKERRY_EVENT_REVISION_CHANGE:
            r.changes.emplace_back(text_of(event->revision_change.path), event->revision_change.change);
            break;
        case SKERRY_EVENT_MERGE_CONFLICT:
        case SKERRY_EVENT_REVISION_DIFF_PATH: r.paths.push_back(text_of(event->path.path)); break;
        case SKERRY_EVENT_FILE_IDENTITY:
            if (event->file_identity.present) {
                r.identities.emplace_back(text_of(event->file_identity.path), hex(event->file_identity.hash));
            }
            break;
        case SKERRY_EVENT_HISTORY:
            r.history.push_back({hex(event->history.revision), hex(event->history.parent),
                                 hex(event->history.second_parent), text_of(event->history.message),
                                 event->history.number});
            break;
        default: break;
    }
}

inline skerry_string_t view(const std::string& text) { return {text.empty() ? nullptr : text.data(), text.size()}; }

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One working folder (a repository or a clone) and the calls on it.
class Checkout {
public:
    explicit Checkout(fs::path root, bool online = true) : root_(std::move(root)), text_(root_.string()) {
        globals_.repository_path = view(text_);
        globals_.offline = online ? 0 : 1;
        globals_.no_remote_fetch = online ? 0 : 1;
        globals_.events_enabled = 1;
    }
    const fs::path& root() const { return root_; }
    skerry_globals_t& globals() { return globals_; }

    template <typename Request, typename Call>
    Result call(Call function, const Request& request) {
        Result r;
        r.returned = function(&globals_, &request, reinterpret_cast<uint64_t>(&r), record);
        return r;
    }

    Result create(const std::string& name) {
        skerry_repository_create_request_t request{};
        const std::string description = "test";
        request.name = view(name);
        request.description = view(description);
        return call(skerry_repository_create, request);
    }
    Result clone(const std::string& url, const std::string& store = {}) {
        skerry_repository_clone_request_t request{};
        request.source_url = view(url);
        request.use_shared_store = store.empty() ? 0 : 1;
        request.shared_store_path = view(store);
        request.option = 1;
        return call(skerry_repository_clone, request);
    }
    Result status(bool changes = true) {
        skerry_repository_status_request_t request{};
        request.head_only = 1;
        request.changes = changes ? 1 : 0;
        return call(skerry_repository_status, request);
    }
    Result stage(const std::vector<std::string>& paths) {
        std::vector<skerry_string_t> views;
        for (const auto& p : paths) views.push_back(view(p));
        skerry_file_stage_request_t request{};
        request.paths = views.empty() ? nullptr : views.data();
        request.count = views.size();
        request.mode = 1;
        request.option = 1;
        return call(skerry_file_stage, request);
    }
    Result commit(const std::string& message) {
        skerry_revision_commit_request_t request{};
        request.message = view(message);
        return call(skerry_revision_commit, request);
    }
    // Stages the named files (relative to the root) and commits them.
    Result commit_files(const std::vector<std::string>& relative, const std::string& message) {
        std::vector<std::string> absolute;
        for (const auto& p : relative) absolute.push_back((root_ / p).string());
        const auto staged = stage(absolute);
        if (!staged.ok()) return staged;
        return commit(message);
    }
    Result push(const std::string& branch, bool first = false) {
        skerry_branch_push_request_t request{};
        request.branch = view(branch);
        request.option = 1;
        globals_.push_option = first ? 1 : 0;
        auto r = call(skerry_branch_push, request);
        globals_.push_option = 0;
        return r;
    }
    Result branch_create(const std::string& name, const std::string& description = "tovel-workspace") {
        skerry_branch_create_request_t request{};
        request.branch = view(name);
        request.description = view(description);
        return call(skerry_branch_create, request);
    }
    Result branch_switch(const std::string& name) {
        skerry_branch_switch_request_t request{};
        request.branch = view(name);
        request.option = 1;
        return call(skerry_branch_switch, request);
    }
    Result branch_list() {
        skerry_branch_list_request_t request{};
        request.include_archived = 1;
        return call(skerry_branch_list, request);
    }
    Result sync(const std::string& revision = {}) {
        skerry_revision_sync_request_t request{};
        request.revision = hash_of_hex(revision);
        request.option = 1;
        return call(skerry_revision_sync, request);
    }
    Result history(const std::string& branch, std::uint64_t limit = 0) {
        skerry_revision_history_request_t request{};
        request.branch = view(branch);
        request.limit = limit;
        request.option = 1;
        return call(skerry_revision_history, request);
    }
    Result metadata_get(const std::string& branch) {
        skerry_branch_metadata_get_request_t request{};
        request.branch = view(branch);
        return call(skerry_branch_metadata_get, request);
    }
    Result metadata_set(const std::string& branch, const std::vector<std::tuple<std::string, std::string, int>>& entries) {
        std::vector<skerry_string_t> keys, values;
        std::vector<std::int32_t> types;
        for (const auto& [k, v, t] : entries) {
            keys.push_back(view(k));
            values.push_back(view(v));
            types.push_back(t);
        }
        skerry_branch_metadata_set_request_t request{};
        request.branch = view(branch);
        request.keys = keys.data();
        request.values = values.data();
        request.value_types = types.empty() ? nullptr : types.data();
        request.count = keys.size();
        return call(skerry_branch_metadata_set, request);
    }
    Result diff(const std::string& base, const std::string& compared) {
        skerry_branch_diff_request_t request{};
        request.base_branch = view(base);
        request.compared_branch = view(compared);
        request.option = 1;
        return call(skerry_branch_diff, request);
    }
    Result merge_into(const std::string& target, const std::string& message = {}) {
        skerry_branch_merge_into_request_t request{};
        request.target_branch = view(target);
        request.message = view(message);
        return call(skerry_branch_merge_into, request);
    }
    Result archive(const std::string& branch) {
        skerry_branch_archive_request_t request{};
        request.branch = view(branch);
        return call(skerry_branch_archive, request);
    }
    Result file_info(const std::vector<std::string>& paths) {
        std::vector<skerry_string_t> views;
        for (const auto& p : paths) views.push_back(view(p));
        skerry_file_info_request_t request{};
        request.paths = views.data();
        request.count = views.size();
        return call(skerry_file_info, request);
    }
    Result revision_info(const std::string& revision) {
        skerry_revision_info_request_t request{};
        request.revision = hash_of_hex(revision);
        request.flags[0] = request.flags[1] = 1;
        return call(skerry_revision_info, request);
    }
    Result revision_diff(const std::string& first, const std::string& second) {
        skerry_revision_diff_request_t request{};
        request.first = hash_of_hex(first);
        request.second = hash_of_hex(second);
        return call(skerry_revision_diff, request);
    }
    Result restore(const std::string& message) {
        skerry_revision_restore_request_t request{};
        request.message = view(message);
        return call(skerry_revision_restore, request);
    }

private:
    fs::path root_;
    std::string text_;
    skerry_globals_t globals_{};
};

// Walks every revision reachable from every branch and verifies each revision
// record, tree and file object against its name. Empty when all is well,
// else the first problem.
inline std::string check_repository(const fs::path& root) {
    Repository repository;
    if (auto failure = open_repository(root, 60, repository)) return failure->text;
    std::set<std::string> seen;
    std::set<std::string> verified;
    for (const auto& branch : all_branches(*repository.db)) {
        std::vector<std::string> stack;
        if (!branch.head.empty()) stack.push_back(branch.head);
        while (!stack.empty()) {
            const auto key = stack.back();
            stack.pop_back();
            if (!seen.insert(key).second) continue;
            const auto row = find_revision(*repository.db, key);
            if (!row) return "revision record missing: " + key;
            if (auto failure = verify_object(repository.objects, key)) return failure->text;
            Tree tree;
            if (auto failure = load_tree(repository, row->tree, tree)) return failure->text;
            for (const auto& [path, entry] : tree) {
                if (!verified.insert(entry.hash).second) continue;
                if (auto failure = verify_object(repository.objects, entry.hash)) return path + ": " + failure->text;
            }
            if (!row->parent.empty()) stack.push_back(row->parent);
            if (!row->second_parent.empty()) stack.push_back(row->second_parent);
        }
    }
    return {};
}

}  // namespace skerry::test

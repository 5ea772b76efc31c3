/*
 * Turns calls to the version-control library into plain C++ values and exceptions. Each operation
 * builds a globals record for its folder, fills a request whose strings are borrowed views, and
 * passes a new state object's address as an integer together with one shared callback. The
 * callback copies event fields into that state by byte offset, and the success check then reads it
 * and throws on failure. Strings, view arrays and the state must therefore outlive the call that
 * uses them. Only the globals' folder text is held outside the caller, one string per thread.
 */
#include "project/skerry_adapter.hpp"

#include "project/project.hpp"
#include "project/workspace_documents.hpp"

#include <cstring>
#include <stdexcept>

namespace tovel {
namespace {

// Backs repository_path in the globals record, which is only a view and would dangle if the text
// were a local of skerry_globals_for. Two records for different folders can't be in use on one
// thread at once: building the second changes the text the first points at.
thread_local std::string globals_folder;

// Offsets count from the start of the event, not from a payload after its kind. Only the view is
// read through memcpy; the characters are then copied, so the result doesn't depend on the event's
// memory.
std::string text_at(const skerry_event_t* event, std::size_t offset) {
    skerry_string_t view{};
    std::memcpy(&view, reinterpret_cast<const char*>(event) + offset, sizeof view);
    return skerry_string_to_std(view);
}

// Copies the bytes instead of casting the address, so no alignment or aliasing rule is broken. T
// must be trivially copyable and match the field's width exactly.
template <typename T>
T value_at(const skerry_event_t* event, std::size_t offset) {
    T value{};
    std::memcpy(&value, reinterpret_cast<const char*>(event) + offset, sizeof value);
    return value;
}

std::string hash_at(const skerry_event_t* event, std::size_t offset) {
    return skerry_hash_hex(value_at<skerry_hash_t>(event, offset));
}

// An all-zero hash means "no revision" or "no content" here and becomes an empty string, while
// hash_at would give 64 zeros. Use this one where the field may be unset.
std::string hash_or_none_at(const skerry_event_t* event, std::size_t offset) {
    const auto hash = value_at<skerry_hash_t>(event, offset);
    for (const auto b : hash.bytes) {
        if (b != 0) return skerry_hash_hex(hash);
    }
    return {};
}

// Any code outside 1 to 4, zero included, reads as "modify".
std::string change_word(std::int32_t code) {
    switch (code) {
        case 1: return "add";
        case 2: return "delete";
        case 3: return "move";
        case 4: return "copy";
        default: return "modify";
    }
}

}  // namespace

// The remote URL only decides whether the record is online or offline; it isn't stored in the
// record. An empty argument falls back to the folder's own configuration.
skerry_globals_t skerry_globals_for(const std::filesystem::path& folder, const std::string& remote_url) {
    globals_folder = absolute_normalized(folder).string();
    std::string remote = remote_url;
    if (remote.empty()) {
        // A small text search, not a TOML parser: it takes the first quoted text after the first
        // "remote_url". A line remote_url = "abc" gives abc; with no such key or no closing quote,
        // remote stays empty and the globals come out offline.
        const auto config = read_workspace_text_file(std::filesystem::path(globals_folder) / ".skerry" / "config.toml");
        const auto at = config.find("remote_url");
        if (at != std::string::npos && config.size() - at >= 10) {
            const auto open = config.find('"', at);
            const auto close = open == std::string::npos ? open : config.find('"', open + 1);
            if (close != std::string::npos) remote = config.substr(open + 1, close - open - 1);
        }
    }
    skerry_globals_t globals{};
    globals.repository_path = skerry_view(globals_folder);
    globals.offline = remote.empty() ? 1 : 0;
    globals.no_remote_fetch = globals.offline;
    globals.events_enabled = 1;
    return globals;
}

// Call this after skerry_globals_for, whose result may be offline; the other order would lose
// these settings.
void mark_remote_bound(skerry_globals_t& globals) {
    globals.offline = 0;
    globals.no_remote_fetch = 0;
    globals.remote_required = 1;
}

// Runs once per event and adds to the state behind user_data. List fields grow with each event,
// while single fields such as revision keep the last value reported. Kinds not listed are ignored.
void skerry_workspace_callback(const skerry_event_t* event, std::uint64_t user_data) {
    if (event == nullptr || user_data == 0) return;
    auto& state = *reinterpret_cast<SkerryWorkspaceState*>(user_data);
    switch (event->kind) {
        case 1: state.error_message = text_at(event, 16); break;
        case 2: state.error_code = value_at<std::int32_t>(event, 8); break;
        // The number at 24 selects how the value at 32 is read: 1 as a flag byte, 5 as an unsigned
        // number, 6 as text. Other types still record the key, with an empty value. A repeated key
        // keeps its latest value.
        case 3: {
            const auto key = text_at(event, 8);
            const auto type = value_at<std::int32_t>(event, 24);
            std::string value;
            if (type == 1) value = value_at<std::uint8_t>(event, 32) != 0 ? "true" : "false";
            if (type == 5) value = std::to_string(value_at<std::uint64_t>(event, 32));
            if (type == 6) value = text_at(event, 32);
            state.metadata[key] = value;
            break;
        }
        case 11:
        case 106:
        case 179: state.revision = hash_at(event, 24); break;
        // The branch name serves as both id and name, and one timestamp fills both dates. Parent
        // and base scene stay empty, as the event supplies neither. The description has no field
        // in the record, so it goes into a map keyed by id.
        case 15: {
            ProjectWorkspace workspace;
            workspace.id = workspace.name = text_at(event, 32);
            workspace.head_key = hash_or_none_at(event, 64);
            workspace.archived = value_at<std::uint8_t>(event, 137) != 0;
            workspace.created_at = workspace.updated_at = std::to_string(value_at<std::uint64_t>(event, 128));
            workspace.author = text_at(event, 112);
            state.branch_descriptions[workspace.id] = text_at(event, 48);
            state.workspaces.push_back(std::move(workspace));
            break;
        }
        case 22:
        case 25:
            state.diff_entries.push_back(
                {text_at(event, 16), change_word(value_at<std::int32_t>(event, 8)), event->kind == 25});
            break;
        case 34:
            state.diff_entries.push_back({text_at(event, 8), change_word(value_at<std::int32_t>(event, 24)), false});
            break;
        case 29: {
            auto path = text_at(event, 8);
            if (!path.empty()) state.conflict_paths.push_back(std::move(path));
            break;
        }
        // An identity is kept only when the flag byte is set and the hash isn't all zero.
        case 80: {
            const auto hash = hash_or_none_at(event, 40);
            if (value_at<std::uint8_t>(event, 72) != 0 && !hash.empty()) {
                state.file_identities.push_back({text_at(event, 8), hash, value_at<std::uint64_t>(event, 80)});
            }
            break;
        }
        case 107:
        case 152: {
            auto path = text_at(event, event->kind == 107 ? 24 : 8);
            if (!path.empty()) state.changed_paths.push_back(std::move(path));
            break;
        }
        case 150: {
            const auto address = text_at(event, 56);
            // The prefix is 5 characters and the hash 64, so at least 69 are needed; substr(5, 64)
            // drops whatever follows the hash.
            if (address.size() > 68 && address.starts_with("addr ")) {
                state.file_identities.push_back({text_at(event, 8), address.substr(5, 64), value_at<std::uint64_t>(event, 40)});
            }
            break;
        }
        case 151:
            state.revision = hash_or_none_at(event, 56);
            state.remote_revision = hash_or_none_at(event, 232);
            state.revision_number = value_at<std::uint64_t>(event, 88);
            state.remote_revision_number = value_at<std::uint64_t>(event, 264);
            break;
        case 159:
            state.revision = hash_at(event, 40);
            state.revision_number = value_at<std::uint64_t>(event, 72);
            break;
        case 160:
            state.revision = hash_at(event, 24);
            state.revision_number = value_at<std::uint64_t>(event, 56);
            break;
        case 161: ++state.changed_file_count; break;
        case 162: {
            auto path = text_at(event, 8);
            if (!path.empty()) state.revision_changed_paths.push_back(std::move(path));
            break;
        }
        // Hashes take 32 bytes, which fixes the offsets: key 8 to 39, number 40 to 47, parent 48
        // to 79, second parent from 80. A missing parent becomes an empty key.
        case 165: {
            ProjectWorkspaceRevision revision;
            revision.key = hash_at(event, 8);
            revision.number = value_at<std::uint64_t>(event, 40);
            revision.parent_key = hash_or_none_at(event, 48);
            revision.second_parent_key = hash_or_none_at(event, 80);
            state.revisions.push_back(std::move(revision));
            break;
        }
        case 172:
            state.revision = hash_at(event, 8);
            state.revision_number = value_at<std::uint64_t>(event, 40);
            break;
        default: break;
    }
}

// An error event counts as failure even when the call returned 0. State is taken by reference, so
// a call written as the status argument has already filled it when this body runs.
void require_skerry_success(const std::string& name, std::int32_t status, const SkerryWorkspaceState& state) {
    if (status == 0 && state.error_code == 0) return;
    if (state.error_message.empty()) throw std::runtime_error(name + " failed");
    throw std::runtime_error(name + ": " + state.error_message);
}

// Pointers are taken only after storage has stopped growing. Both vectors must then stay unchanged
// until the library call returns, since the views point into strings and the result into storage.
std::pair<const skerry_string_t*, std::uint64_t> skerry_string_array_view(const std::vector<std::string>& strings,
                                                                          std::vector<skerry_string_t>& storage) {
    storage.clear();
    for (const auto& text : strings) storage.push_back(skerry_view(text));
    if (storage.empty()) return {nullptr, 0};
    return {storage.data(), storage.size()};
}

std::string skerry_string_to_std(const skerry_string_t& text) {
    if (text.ptr == nullptr || text.len == 0) return {};
    return std::string(text.ptr, text.len);
}

// The high half of each byte comes first: 0xa3 becomes "a3". Leading zeros are kept, so the length
// is always 64.
std::string skerry_hash_hex(const skerry_hash_t& hash) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 0; i < 32; ++i) {
        out[2 * i] = kHex[hash.bytes[i] >> 4];
        out[2 * i + 1] = kHex[hash.bytes[i] & 0xf];
    }
    return out;
}

// A length other than 64 gives the all-zero hash, not an error. With 64 characters, "7f" becomes
// 127, and a pair that doesn't start as a number makes std::stoi throw.
skerry_hash_t skerry_hash_from_hex(const std::string& hex) {
    skerry_hash_t hash{};
    if (hex.size() != 64) return hash;
    for (int i = 0; i < 32; ++i) {
        hash.bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16));
    }
    return hash;
}

// An empty file list returns an empty key without touching the library. Staging and committing
// share one globals record but use separate states, because the staging result is still needed if
// the commit finds nothing to do.
std::string skerry_stage_and_commit(const std::filesystem::path& checkout, const std::vector<std::string>& files,
                                    const std::string& remote_url, const std::string& summary, bool* committed) {
    if (committed != nullptr) *committed = false;
    if (files.empty()) return {};
    auto globals = skerry_globals_for(checkout, remote_url);
    std::vector<skerry_string_t> views;
    const auto [paths, count] = skerry_string_array_view(files, views);
    skerry_file_stage_request_t stage{};
    stage.paths = paths;
    stage.count = count;
    stage.mode = 1;
    stage.option = 1;
    SkerryWorkspaceState staged;
    require_skerry_success("skerry_file_stage",
                           skerry_file_stage(&globals, &stage, staged.user_data(), skerry_workspace_callback), staged);
    // Named so that the view in the request has text to point at until the commit returns.
    const std::string message = summary.empty() ? "Tovel workspace edit" : summary;
    skerry_revision_commit_request_t commit{};
    commit.message = skerry_view(message);
    SkerryWorkspaceState state;
    try {
        require_skerry_success("skerry_revision_commit",
                               skerry_revision_commit(&globals, &commit, state.user_data(), skerry_workspace_callback),
                               state);
    } catch (const std::exception& error) {
        // Recognised by wording alone, which works because require_skerry_success puts the
        // library's message into the exception. Every other failure is rethrown unchanged.
        if (std::string(error.what()).find("Nothing staged for commit") != std::string::npos) return staged.revision;
        throw;
    }
    if (committed != nullptr) *committed = true;
    return state.revision;
}

// Keys, values and types are parallel arrays: index i describes the same entry in each, whatever
// order the map yields. They are filled completely before any view is taken, as growth could move
// the strings. No entries still makes the call, with a count of 0.
void set_skerry_branch_metadata(const std::filesystem::path& checkout, const std::string& branch,
                                const std::unordered_map<std::string, std::string>& entries) {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<std::int32_t> types;
    for (const auto& [key, value] : entries) {
        keys.push_back(key);
        values.push_back(value);
        types.push_back(2);
    }
    auto globals = skerry_globals_for(checkout, "");
    std::vector<skerry_string_t> key_views;
    std::vector<skerry_string_t> value_views;
    skerry_branch_metadata_set_request_t request{};
    request.branch = skerry_view(branch);
    request.keys = skerry_string_array_view(keys, key_views).first;
    request.values = skerry_string_array_view(values, value_views).first;
    request.value_types = types.empty() ? nullptr : types.data();
    request.count = keys.size();
    SkerryWorkspaceState state;
    require_skerry_success("skerry_branch_metadata_set",
                           skerry_branch_metadata_set(&globals, &request, state.user_data(), skerry_workspace_callback),
                           state);
}

void push_skerry_branch(const std::filesystem::path& checkout, const std::string& branch, const std::string& remote_url,
                        bool option) {
    // Without a branch or an explicit URL nothing is pushed and nothing is thrown; the URL in the
    // folder's configuration isn't consulted. Past this point the globals are always online.
    if (branch.empty() || remote_url.empty()) return;
    auto globals = skerry_globals_for(checkout, remote_url);
    globals.push_option = option ? 1 : 0;
    skerry_branch_push_request_t request{};
    request.branch = skerry_view(branch);
    request.option = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_branch_push",
                           skerry_branch_push(&globals, &request, state.user_data(), skerry_workspace_callback), state);
}

}  // namespace tovel

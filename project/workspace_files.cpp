/*
 * Lists, compares and copies the visible files of project trees, and sets up the shared store that
 * checkouts can be configured to use. The listing drives the comparison and the full mirror, while
 * the restore and the selective mirror take their paths from the caller and check each one for
 * admissibility. Files are installed by atomic copies, after a check that no link leads the write
 * out of the target root. A path the source lacks is removed from the target, so the copying
 * functions carry deletions too.
 */
#include "project/workspace_files.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/skerry/skerry_paths.hpp"
#include "project/project.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_documents.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Writing below the root never passes through a link that leads out of it.
void require_inside(const fs::path& root, const fs::path& relative) {
    if (skerry::writing_leaves_root(root, relative.generic_string())) {
        fail("refusing to write through a link that leaves the workspace: " + relative.generic_string());
    }
}

// Reads both files in step, in blocks of 65536 bytes. A file that cannot be opened counts as
// different, so callers treat it as changed or as failed verification.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right) return false;
    std::vector<char> x(65536);
    std::vector<char> y(65536);
    while (true) {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        const auto n = left.gcount();
        // Unequal block lengths mean unequal files; the test also keeps the comparison within the
        // bytes that were just read into both buffers.
        if (n != right.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
        // A short read sets both the end and the fail state. Two equal files of 70000 bytes give
        // 65536 bytes each, then 4464 each with both streams at their end, which returns true. If
        // one stream stopped for another reason than the end, the eof flags differ and the result
        // is false.
        if (n == 0 || !left || !right) return !left && !right && left.eof() == right.eof();
    }
}

// Puts a copy of `from` at `to`, replacing the file there by rename, never
// rewriting it in place: a reader (the server) may have the old file
// mapped. A link in its place goes first, so the copy lands in the tree.
void replace_with_copy(const fs::path& from, const fs::path& to, const std::string& folder_failure,
                       const std::string& copy_failure) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) fail(folder_failure + ec.message());
    if (fs::is_symlink(fs::symlink_status(to))) fs::remove(to, ec);
    const auto copied = copy_file_atomically(from, to, {.create_parent_folders = false});
    if (!copied.ok()) fail(copy_failure + copied.error.message());
}

}  // namespace

bool project_relative_path_is_hidden(const std::string& path) { return skerry::relative_path_is_hidden(path); }

// The path must already be in lexically normal form: "a/../../b" would pass the prefix test below,
// while its normal form "../b" is refused.
bool is_admissible_project_path(const fs::path& normal) {
    const auto text = normal.generic_string();
    if (text.empty() || normal.has_root_directory() || normal.has_root_name()) return false;
    // A prefix test on the text, so besides "../a" it also refuses a first name that merely begins
    // with two dots, such as "..a".
    if (text.size() > 1 && text.starts_with("..")) return false;
    return !project_relative_path_is_hidden(text);
}

std::vector<std::string> visible_project_files(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    // Root and entries are both resolved before one is made relative to the other. Otherwise a
    // root reached through a link would share no prefix with its resolved entries.
    const auto canonical_root = fs::weakly_canonical(root, ec);
    if (ec) return files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return files;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_error;
        // An entry is judged and listed under the path it resolves to, not under the name of a
        // link.
        const auto resolved = fs::weakly_canonical(it->path(), entry_error);
        if (entry_error) continue;
        const auto relative = resolved.lexically_relative(canonical_root).lexically_normal();
        if (relative.empty()) continue;
        const auto text = relative.generic_string();
        if (project_relative_path_is_hidden(text)) {
            // Stops the walk from descending into a hidden folder, so nothing below it is visited
            // or tested.
            if (it->is_directory(entry_error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(entry_error)) files.push_back(text);
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Takes the union of both listings, so a file found in one tree alone is also looked at. Presence
// is compared first, then size, then content. The result keeps the sorted order of the union.
std::vector<fs::path> differing_project_workspace_files(const fs::path& historical_root, const fs::path& live_root) {
    auto paths = visible_project_files(historical_root);
    const auto live = visible_project_files(live_root);
    paths.insert(paths.end(), live.begin(), live.end());
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<fs::path> result;
    for (const auto& text : paths) {
        const fs::path relative = fs::path(text).lexically_normal();
        // Tells whether the path is there, following links. Absence is a normal answer, but an
        // entry other than a regular file throws, for example when a name is a file in one tree
        // and a folder in the other.
        auto inspect = [&](const fs::path& root, const char* what) {
            std::error_code ec;
            const auto status = fs::status(root / relative, ec);
            if (ec && ec != std::errc::no_such_file_or_directory) fail(std::string(what) + ec.message());
            const bool present = status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
            if (present && !fs::is_regular_file(status)) {
                fail("workspace restore encountered an unsupported project entry: " + relative.generic_string());
            }
            return present;
        };
        const bool historical = inspect(historical_root, "could not inspect historical workspace file: ");
        const bool current = inspect(live_root, "could not inspect live workspace file: ");
        if (historical != current) {
            result.push_back(relative);
            continue;
        }
        // Here both sides agree, so this is a path that was listed and has since gone from both
        // trees: no difference.
        if (!historical) continue;
        std::error_code a;
        std::error_code b;
        const auto size_a = fs::file_size(historical_root / relative, a);
        const auto size_b = fs::file_size(live_root / relative, b);
        // Comparing sizes first spares reading files that cannot be equal. A size that cannot be
        // read counts as a difference, so the file is reported rather than passed over.
        if (a || b || size_a != size_b || !same_bytes(historical_root / relative, live_root / relative)) {
            result.push_back(relative);
        }
    }
    return result;
}

std::uint64_t materialize_project_workspace_files_checked(const fs::path& source, const fs::path& target,
                                                          const std::vector<fs::path>& paths) {
    // The admissibility of each path is checked before the first change to the target, so one
    // invalid path fails the call with the target untouched.
    std::vector<fs::path> normal;
    for (const auto& path : paths) {
        const auto n = path.lexically_normal();
        if (!is_admissible_project_path(n)) fail("invalid restored project path: " + n.generic_string());
        normal.push_back(n);
    }
    // Duplicates are dropped after normalizing, so "a/b" and "a/./b" are handled and counted once.
    std::sort(normal.begin(), normal.end());
    normal.erase(std::unique(normal.begin(), normal.end()), normal.end());
    std::uint64_t count = 0;
    for (const auto& q : normal) {
        require_inside(target, q);
        std::error_code ec;
        const auto status = fs::status(source / q, ec);
        // Status may report a missing path through the error code as well as the file type. That
        // case must get through, because it selects the deletion below.
        if (ec && ec != std::errc::no_such_file_or_directory) fail("could not inspect restored source file: " + ec.message());
        const fs::path destination = target / q;
        if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) {
            // Removes a file, or a folder with its contents; a destination that does not exist is
            // not an error.
            fs::remove_all(destination, ec);
            if (ec) fail("could not remove file absent from restored revision: " + ec.message());
            std::error_code after;
            // Queries the entry itself without following links, so a dangling link still in place
            // fails the verification.
            const auto left = fs::symlink_status(destination, after);
            if (after && after != std::errc::no_such_file_or_directory) fail("restore verification failed for deleted path: " + q.generic_string());
            if (left.type() != fs::file_type::not_found) fail("restore verification failed for deleted path: " + q.generic_string());
        } else if (fs::is_directory(status)) {
            // Only the folder itself is made; files below it must be named by paths of their own.
            fs::create_directories(destination, ec);
            if (ec || !fs::is_directory(destination)) fail("restore verification failed for directory: " + q.generic_string());
        } else if (!fs::is_regular_file(status)) {
            fail("restore contains an unsupported project entry: " + q.generic_string());
        } else {
            fs::create_directories(destination.parent_path(), ec);
            if (ec) fail("could not create restored workspace folder: " + ec.message());
            AtomicWriteResult copied = copy_file_atomically(source / q, destination, {.create_parent_folders = false});
            if (copied.failed_stage == AtomicWriteStage::install) {
                // A folder where the revision has a file: it goes, and the
                // file takes its place.
                std::error_code ignored;
                // The error is ignored here because the second copy decides: if the folder is
                // still in the way, that copy fails and is reported below.
                fs::remove_all(destination, ignored);
                copied = copy_file_atomically(source / q, destination, {.create_parent_folders = false});
            }
            if (!copied.ok()) {
                fail(std::string(copied.failed_stage == AtomicWriteStage::install
                                     ? "could not install restored workspace file: "
                                     : "could not stage restored workspace file: ") +
                     copied.error.message());
            }
            // Reads both files again after the install, so success means the content at the
            // destination matched and not merely that the copy reported no error.
            if (!same_bytes(source / q, destination)) {
                fail("restore verification failed for live file: " + q.generic_string());
            }
        }
        // Deletions and folders count as well as copied files.
        ++count;
    }
    return count;
}

// Makes the visible files of the target match the source. Stale files go first, so that a target
// file "a" is out of the way when the source now has "a/b" and needs a folder of that name.
void mirror_visible_project_files(const fs::path& source, const fs::path& target) {
    const auto wanted = visible_project_files(source);
    const std::set<std::string> keep(wanted.begin(), wanted.end());
    for (const auto& path : visible_project_files(target)) {
        if (keep.contains(path)) continue;
        std::error_code ec;
        fs::remove(target / path, ec);
        if (ec) fail("could not remove stale main workspace file: " + ec.message());
    }
    for (const auto& path : wanted) {
        require_inside(target, path);
        replace_with_copy(source / path, target / path, "could not create main workspace snapshot folder: ",
                          "could not snapshot main workspace file: ");
    }
}

// Touches the named paths and leaves the rest of the target as it is. Paths are checked one at a
// time, so those before an invalid one have already been mirrored when it throws.
void mirror_selected_project_files(const fs::path& source, const fs::path& target, const std::vector<std::string>& paths) {
    for (const auto& text : paths) {
        const auto path = fs::path(text).lexically_normal();
        if (!is_admissible_project_path(path)) {
            fail("invalid changed project path while persisting workspace: " + path.generic_string());
        }
        require_inside(target, path);
        std::error_code ec;
        const auto status = fs::status(source / path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) fail("could not inspect changed workspace file: " + ec.message());
        if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::none) {
            replace_with_copy(source / path, target / path, "could not create changed workspace folder: ",
                              "could not snapshot changed workspace file: ");
        } else {
            // Absent from the source means deleted there. A target that lacks the file too is
            // already as wanted.
            fs::remove(target / path, ec);
            if (ec && ec != std::errc::no_such_file_or_directory) fail("could not remove changed workspace file: " + ec.message());
        }
    }
}

fs::path workspace_shared_store_path(const fs::path& project) {
    return absolute_normalized(absolute_normalized(project) / ".derived" / "skerry-shared-store");
}

// skerry_checkout_uses_project_shared_store searches a checkout's config for this exact text. If
// its form changes, checkouts configured with the earlier form are no longer recognized.
std::string workspace_shared_store_path_string(const fs::path& project) {
    return workspace_shared_store_path(project).lexically_normal().string();
}

// Searches the config as plain text instead of parsing it: the section name, the setting and the
// store path must each occur somewhere, spelled just so. "use_shared_store=true" without spaces
// does not match. update_project_workspace_head relies on the answer to choose where it commits.
bool skerry_checkout_uses_project_shared_store(const fs::path& project, const fs::path& checkout) {
    const auto config = checkout / ".skerry" / "config.toml";
    std::error_code ec;
    const auto status = fs::status(config, ec);
    // Tested before the error code, since a missing file may set both; a checkout without a config
    // simply does not use the store.
    if (status.type() == fs::file_type::not_found) return false;
    if (ec) throw fs::filesystem_error("could not inspect " + config.string(), config, ec);
    const auto text = read_workspace_text_file(config);
    return text.find("[shared_store_to_use]") != std::string::npos &&
           text.find("use_shared_store = true") != std::string::npos &&
           text.find(workspace_shared_store_path_string(project)) != std::string::npos;
}

// Creates the store unless something is already there, so it can be called before each commit. The
// remote is needed only when a store has to be created.
void ensure_workspace_shared_store(const fs::path& project) {
    const auto store = workspace_shared_store_path(project);
    std::error_code ec;
    const auto status = fs::status(store, ec);
    const bool exists = !ec && status.type() != fs::file_type::not_found;
    if (exists) {
        std::error_code empty_error;
        const bool empty = fs::is_empty(store, empty_error);
        // A folder with content is taken to be the store and left alone, as is one that cannot be
        // inspected. An empty folder goes on to be removed and replaced.
        if (empty_error || !empty) return;
        fs::remove(store, ec);
        if (ec) fail("could not replace empty Skerry shared store: " + ec.message());
    }
    const auto remote = project_skerry_remote_url(project);
    if (remote.empty()) fail("cannot create a Skerry shared store without a configured remote");
    // Makes the parent alone; the store folder itself is left to the create call below.
    fs::create_directories(store.parent_path(), ec);
    if (ec) fail("could not create Skerry shared store parent folder: " + ec.message());
    auto globals = skerry_globals_for(project_skerry_repository_path(project), remote);
    mark_remote_bound(globals);
    const auto store_text = store.lexically_normal().string();
    skerry_shared_store_create_request_t request{};
    request.remote_url = skerry_view(remote);
    request.store_path = skerry_view(store_text);
    SkerryWorkspaceState state;
    require_skerry_success("skerry_shared_store_create",
                           skerry_shared_store_create(&globals, &request, state.user_data(), skerry_workspace_callback),
                           state);
}

}  // namespace tovel

// The repository, branch, file and revision calls of the store. Each opens
// the repository or checkout that the globals name, works through the
// database and the objects, and reports through the caller's callback.
//
// Commits are atomic: objects are written and made durable with one
// file-system sync before a single transaction moves the branch head, and
// that move is a compare-and-swap on the head the commit started from.
#include "libs/skerry/skerry.h"
#include "libs/skerry/skerry_common.hpp"
#include "libs/skerry/skerry_objects.hpp"
#include "libs/skerry/skerry_paths.hpp"
#include "libs/skerry/skerry_repository.hpp"
#include "libs/skerry/skerry_sync.hpp"

#include "libs/base/atomic_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <set>

namespace fs = std::filesystem;
using namespace skerry;

namespace {

using Body = std::function<std::optional<Failure>(const Reporter&, Repository&)>;

// Checks the arguments, opens the repository the globals name, runs the body
// and reports its outcome.
template <typename Request>
std::int32_t run_call(const char* name, const skerry_globals_t* globals, const Request* request,
                      std::uint64_t user_data, skerry_callback_t callback, const Body& body) {
    // The status event is the last one the caller receives: each return below goes through
    // `finish`, directly or by way of `fail`, which sends the message first. A body therefore
    // returns a `Failure` and must not call `finish` or `fail` itself, or the caller would see two
    // status events.
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, std::string(name) + " needs globals and a request");
    }
    const auto root = to_std(globals->repository_path);
    if (root.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");
    // Lives on this stack frame, so the database is let go when the call ends. The bodies capture
    // the caller's arguments by reference, which holds because the body runs before this function
    // returns.
    Repository repository;
    if (auto failure = open_repository(fs::path(root), timeout_of(globals), repository)) {
        return reporter.fail(failure->status, failure->text);
    }
    try {
        // An exception thrown by the body, such as one from a file-system call without an error
        // code, ends as SKERRY_ERROR_IO instead of leaving through the C interface. Events sent
        // before a failure are not taken back, so a caller has to wait for the status before it
        // relies on them.
        if (auto failure = body(reporter, repository)) return reporter.fail(failure->status, failure->text);
    } catch (const std::exception& error) {
        return reporter.fail(SKERRY_ERROR_IO, error.what());
    }
    return reporter.finish(SKERRY_OK);
}

// Opens the remote and brings its branches in, when the globals allow it.
std::optional<Failure> refresh(Repository& local, const skerry_globals_t* globals, std::optional<Repository>& remote) {
    if (auto failure = open_remote(local, globals, true, remote)) {
        // A checkout whose remote repository is gone still answers from what
        // it has, unless the caller needs the remote.
        if (failure->status != SKERRY_ERROR_NOT_FOUND || globals->remote_required != 0) return failure;
        // An empty `remote` together with no failure tells the caller to go on with local data, so
        // `remote` must be tested before it is used.
        remote.reset();
        return std::nullopt;
    }
    if (remote) return fetch_from(local, *remote);
    return std::nullopt;
}

// The choice of branch is a row in the `state` table, not a file. A database without that row
// counts as being on "main".
std::string current_branch(Database& db) { return state_value(db, "branch", "main"); }

// Copies the row out, so `row` is a snapshot: `row.head` keeps the value read here even if another
// process moves the branch. The calls that write a revision pass that value to `move_head` as the
// expected head.
std::optional<Failure> require_branch(Database& db, const std::string& name, BranchRow& row) {
    auto found = find_branch(db, name);
    if (!found) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: branch " + name};
    row = *found;
    return std::nullopt;
}

// Turns a revision key into its file list in two lookups: revision row to tree key, then tree key
// to entries. The empty key stands for a branch with no revisions yet and gives an empty tree, so
// first commits and root revisions need no special case in the callers. `tree_key` is optional and
// is set for the empty key as well.
std::optional<Failure> tree_of_revision(const Repository& repository, const std::string& key, Tree& tree,
                                        std::string* tree_key = nullptr) {
    tree.clear();
    if (key.empty()) {
        if (tree_key != nullptr) *tree_key = empty_tree_key();
        return std::nullopt;
    }
    const auto row = find_revision(*repository.db, key);
    if (!row) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + key};
    if (tree_key != nullptr) *tree_key = row->tree;
    return load_tree(repository, row->tree, tree);
}

// An empty key and a key this database does not know both give 0, so a 0 in an event means that no
// number is known.
std::uint64_t number_of(Database& db, const std::string& key) {
    if (key.empty()) return 0;
    const auto row = find_revision(db, key);
    return row ? row->number : 0;
}

// An empty key is sent as the zero hash with number 0, the form a branch without revisions takes.
// `kind` tells created, staged and moved heads apart; the payload is the same for all three.
void send_head(const Reporter& reporter, std::int32_t kind, Database& db, const std::string& key) {
    skerry_event_t event{};
    event.head.kind = kind;
    event.head.number = number_of(db, key);
    event.head.revision = hash_of_hex(key);
    reporter.send(event);
}

// The path relative to the working folder of an absolute or relative path
// text; empty when it lies outside or is hidden.
std::string tracked_relative(const Repository& repository, const std::string& text) {
    fs::path path(text);
    if (!path.is_absolute()) path = repository.root / path;
    // The path is normalised as text, without asking the disk, so the path of a deleted file still
    // resolves; staging a deletion depends on that. With the root "/work/p", "a/../b.txt" becomes
    // "b.txt", while "/work/q/x" becomes "../q/x" and is turned away.
    const auto relative = path.lexically_normal().lexically_relative(repository.root).generic_string();
    if (relative.empty() || relative == "." || relative.starts_with("..") || relative_path_is_hidden(relative)) {
        return {};
    }
    return relative;
}

// 1 add, 2 delete, 5 modify for every path that differs, in path order.
std::vector<std::pair<std::string, std::int32_t>> tree_changes(const Tree& before, const Tree& after) {
    // Walks both trees side by side, which works only because `Tree` iterates in path order. With
    // before {a, b, c} and after {b, c, d}, where just c has new content, the result is a:2, c:5,
    // d:1. An unchanged path yields no entry, and a renamed file shows up as one delete and one
    // add.
    std::vector<std::pair<std::string, std::int32_t>> changes;
    auto a = before.begin();
    auto b = after.begin();
    while (a != before.end() || b != after.end()) {
        if (b == after.end() || (a != before.end() && a->first < b->first)) {
            changes.emplace_back(a->first, 2);
            ++a;
        } else if (a == before.end() || b->first < a->first) {
            changes.emplace_back(b->first, 1);
            ++b;
        } else {
            if (!(a->second == b->second)) changes.emplace_back(a->first, 5);
            ++a;
            ++b;
        }
    }
    return changes;
}

// Records the revision and moves the branch from `expected` to it in one
// transaction; fails when another writer moved the branch first.
std::optional<Failure> move_head(Repository& repository, const std::string& branch, const std::string& expected,
                                 const RevisionRow& row, const std::function<std::optional<Failure>()>& also = {}) {
    // The sync comes before the transaction because the new head must not become visible while
    // objects it needs could still be lost in a crash. It follows the objects folder and not
    // `.skerry`, since with a shared store the objects lie elsewhere.
    if (!sync_folder(repository.objects.parent_path())) {
        return Failure{SKERRY_ERROR_IO, "could not sync " + repository.objects.string()};
    }
    // An early return below leaves `commit` uncalled, so the destructor rolls back the inserted
    // revision row together with the head update.
    Transaction transaction(*repository.db);
    if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    std::string error;
    if (!insert_revision(*repository.db, row, error)) return Failure{SKERRY_ERROR_DATABASE, error};
    // `IS` and not `=`, because a branch without revisions has a NULL head and in SQL `NULL =
    // NULL` is not true: the first commit on a branch would never match. An empty `expected` is
    // bound as NULL for the same reason.
    Statement update(*repository.db, "UPDATE branches SET head = ?1 WHERE name = ?2 AND head IS ?3");
    update.bind(1, row.key).bind(2, branch);
    if (expected.empty()) {
        update.bind_null(3);
    } else {
        update.bind(3, expected);
    }
    if (!update.run()) return Failure{SKERRY_ERROR_DATABASE, update.error()};
    // No changed row means that the head is no longer `expected`. Suppose two processes both start
    // from A. The first moves the branch to B; the second's update then finds B instead of A,
    // changes 0 rows and is rejected. The count has to be read before `also` runs, since its
    // writes would replace it.
    if (sqlite3_changes(repository.db->handle()) != 1) {
        return Failure{SKERRY_ERROR_REJECTED, "commit rejected: branch " + branch + " moved"};
    }
    // Bookkeeping that has to match the new head, such as emptying the staging table, joins the
    // same transaction, so both take effect or neither does.
    if (also) {
        if (auto failure = also()) return failure;
    }
    if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    return std::nullopt;
}

// Without USER in the environment the author is empty text, which the NOT NULL author columns
// accept.
std::string author_name() {
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

// Names are at most 255 bytes long. Slashes are not in the allowed set, so "feature/x" fails while
// "feature-x" passes. The spelled-out ranges keep the result independent of the locale.
bool valid_branch_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.front() == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

std::optional<Failure> write_text(const fs::path& target, const std::string& text) {
    const auto written =
        tovel::write_file_atomically(target, {reinterpret_cast<const std::byte*>(text.data()), text.size()});
    if (!written.ok()) return Failure{SKERRY_ERROR_IO, "could not write " + target.string() + ": " + written.error.message()};
    return std::nullopt;
}

// A new, empty repository: its folder, database and a "main" branch without
// revisions. The configuration is written last: its presence marks a
// repository whose creation finished.
std::optional<Failure> create_repository_folder(const fs::path& root, std::uint64_t timeout, const std::string& config,
                                                const std::string& objects) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return Failure{SKERRY_ERROR_IO, "could not create " + root.string() + ": " + ec.message()};
    const auto skerry = root / ".skerry";
    // create_directory answers false for an existing folder: of two
    // processes creating the same repository exactly one wins.
    if (!fs::create_directory(skerry, ec)) {
        if (ec) return Failure{SKERRY_ERROR_IO, "could not create " + skerry.string() + ": " + ec.message()};
        return Failure{SKERRY_ERROR_ALREADY_EXISTS, "Repository already exists: " + root.string()};
    }
    // `objects` is the root of a shared store, and "objects" is appended to it just as it is when
    // a clone fills in its `Repository`. An empty text means that the repository keeps its own
    // objects.
    fs::create_directories(objects.empty() ? skerry / "objects" : fs::path(objects) / "objects", ec);
    std::string error;
    auto db = Database::open(skerry, timeout, error);
    if (!db) return Failure{SKERRY_ERROR_DATABASE, error};
    // The branch row exists from the start, with an empty head, because `require_branch` has to
    // find it before the first commit can be made.
    if (!upsert_branch(*db, BranchRow{"main", "", "", author_name(), now_milliseconds(), false}, error) ||
        !set_state(*db, "branch", "main", error)) {
        return Failure{SKERRY_ERROR_DATABASE, error};
    }
    return write_text(skerry / "config.toml", config);
}

std::string config_text(std::string_view name, std::string_view description, std::string_view remote_url,
                        std::string_view shared_store) {
    // Keys without a value are left out instead of being written empty. The shared store has to
    // come last: in TOML each key after a table header belongs to that table, so a `remote_url`
    // placed below it would no longer be a top-level key.
    std::string text = "format = 1\nname = " + quoted_toml(name) + "\ndescription = " + quoted_toml(description) + "\n";
    if (!remote_url.empty()) text += "remote_url = " + quoted_toml(remote_url) + "\n";
    if (!shared_store.empty()) {
        text += "\n[shared_store_to_use]\nuse_shared_store = true\npath = " + quoted_toml(shared_store) + "\n";
    }
    return text;
}

}  // namespace

extern "C" {

int32_t skerry_repository_create(const skerry_globals_t* globals, const skerry_repository_create_request_t* request,
                                 uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_repository_create needs globals and a request");
    }
    const auto root = to_std(globals->repository_path);
    if (root.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");
    const auto name = to_std(request->name);
    const auto description = to_std(request->description);
    // A "file://" name is the repository's remote: it is created when missing
    // (unless the call is kept offline) and the new repository starts from
    // whatever history it already holds.
    const bool names_remote = std::string_view(name).starts_with(kFileScheme);
    // The URL is checked before anything is created, so a malformed one leaves no half-made
    // repository behind.
    if (names_remote) {
        fs::path folder;
        if (auto failure = folder_of_url(name, folder)) return reporter.fail(failure->status, failure->text);
    }
    // A remote's URL is stored twice, as the name and as `remote_url`. A plain name gives a
    // repository without a remote.
    if (auto failure = create_repository_folder(root, timeout_of(globals),
                                                config_text(name, description, names_remote ? name : "", ""), "")) {
        return reporter.fail(failure->status, failure->text);
    }
    // Offline, the new repository still remembers its remote in the configuration, but the remote
    // is neither created nor read.
    if (!names_remote || globals->offline != 0) return reporter.finish(SKERRY_OK);
    fs::path folder;
    // The result is dropped because the same text was accepted above; this call only fills
    // `folder`.
    folder_of_url(name, folder);
    std::error_code ec;
    if (!fs::exists(folder / ".skerry" / "config.toml", ec)) {
        if (auto failure = create_repository_folder(folder, timeout_of(globals), config_text(name, description, "", ""), "")) {
            // Another process may create the remote between the check and this point. That is not
            // treated as an error, and the folder is opened below like one that was there before.
            if (failure->status != SKERRY_ERROR_ALREADY_EXISTS) return reporter.fail(failure->status, failure->text);
        }
    }
    Repository local;
    Repository remote;
    if (auto failure = open_repository(root, timeout_of(globals), local)) return reporter.fail(failure->status, failure->text);
    if (auto failure = open_repository(folder, timeout_of(globals), remote)) {
        return reporter.fail(failure->status, failure->text);
    }
    // A remote that was made just now holds only an empty "main", so this step matters when the
    // remote already had revisions.
    if (auto failure = fetch_from(local, remote)) return reporter.fail(failure->status, failure->text);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_repository_status(const skerry_globals_t* globals, const skerry_repository_status_request_t* request,
                                 uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_repository_status", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        const auto branch_name = current_branch(*repository.db);
        const auto branch = find_branch(*repository.db, branch_name);
        // A missing branch row is treated like a branch without revisions: the event then carries
        // the zero hash and number 0, and the comparison below runs against an empty tree.
        const std::string head = branch ? branch->head : std::string();
        skerry_event_t event{};
        event.repository_status.kind = SKERRY_EVENT_REPOSITORY_STATUS;
        event.repository_status.branch = view_of(branch_name);
        event.repository_status.head = hash_of_hex(head);
        event.repository_status.head_number = number_of(*repository.db, head);
        std::optional<Repository> remote;
        // Unlike `refresh`, this reads the remote's branch row without fetching from it, so the
        // event can show how far the two sides differ, for example a local head number of 7 beside
        // a remote one of 9. A remote that does not exist leaves the remote fields unset, unless
        // the globals require it.
        if (auto failure = open_remote(repository, globals, false, remote)) {
            if (failure->status != SKERRY_ERROR_NOT_FOUND || globals->remote_required != 0) return failure;
        }
        if (remote) {
            const auto remote_branch = find_branch(*remote->db, branch_name);
            if (remote_branch && !remote_branch->head.empty()) {
                event.repository_status.remote_head = hash_of_hex(remote_branch->head);
                event.repository_status.remote_head_number = number_of(*remote->db, remote_branch->head);
            }
        }
        reporter.send(event);
        // The status event goes out first and is the whole answer unless changes were asked for,
        // which spares the walk over the working folder.
        if (request->changes == 0) return std::nullopt;
        Tree tree;
        if (auto failure = tree_of_revision(repository, head, tree)) return failure;
        Tree working;
        // The working folder is compared with the committed tree and not with the staging table,
        // so staged and unstaged edits look alike here. A committed file that is no longer on disk
        // comes out as 2, and a visible file that the tree lacks as 1.
        for (const auto& path : visible_files(repository.root)) {
            std::uint64_t size = 0;
            if (auto hash = working_hash(*repository.db, repository.root, path, &size)) working[path] = {*hash, size};
        }
        // Sizes come from the file system; compare by hash alone.
        for (auto& [path, entry] : working) {
            const auto found = tree.find(path);
            // `tree_changes` compares whole entries, so taking over the committed size makes an
            // entry with the same hash equal. The loop edits `working` in place and needs the
            // non-const reference for it.
            if (found != tree.end() && found->second.hash == entry.hash) entry.size = found->second.size;
        }
        for (const auto& [path, change] : tree_changes(tree, working)) {
            // `absolute` has to live until `send` returns, because the event only points into it.
            // A receiver that wants to keep the text must copy it during the callback.
            const auto absolute = (repository.root / path).string();
            skerry_event_t changed{};
            changed.changed_file.kind = SKERRY_EVENT_CHANGED_FILE;
            changed.changed_file.change = change;
            changed.changed_file.path = view_of(absolute);
            reporter.send(changed);
        }
        return std::nullopt;
    });
}

int32_t skerry_repository_clone(const skerry_globals_t* globals, const skerry_repository_clone_request_t* request,
                                uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr || (request->path_count > 0 && request->paths == nullptr)) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_repository_clone needs globals and a request");
    }
    const auto root = to_std(globals->repository_path);
    if (root.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");
    const auto url = to_std(request->source_url);
    fs::path folder;
    if (auto failure = folder_of_url(url, folder)) return reporter.fail(failure->status, failure->text);
    // The remote is opened before the local folder is touched, so a wrong URL changes nothing on
    // disk. Whatever the reason for a failure to open it, the caller gets NOT_FOUND.
    Repository remote;
    if (auto failure = open_repository(folder, timeout_of(globals), remote)) {
        return reporter.fail(SKERRY_ERROR_NOT_FOUND, "Not found: repository " + url);
    }
    const auto store = request->use_shared_store != 0 ? to_std(request->shared_store_path) : std::string();
    if (request->use_shared_store != 0 && store.empty()) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "a clone on a shared store needs the store's path");
    }
    std::error_code ec;
    const fs::path skerry = fs::path(root) / ".skerry";
    // A folder with a config.toml counts as a finished checkout and is left alone. Without that
    // file, the `.skerry` folder has to be cleared first, because `create_repository_folder`
    // refuses one that exists.
    if (fs::exists(skerry / "config.toml", ec)) {
        return reporter.fail(SKERRY_ERROR_ALREADY_EXISTS, "Repository already exists: " + root);
    }
    fs::remove_all(skerry, ec);  // an unfinished clone
    // The configuration goes in last; until then the folder is no checkout.
    const auto config = config_text(url, "", url, store);
    if (auto failure = create_repository_folder(root, timeout_of(globals), "", store)) {
        return reporter.fail(failure->status, failure->text);
    }
    // The helper ends by writing a config.toml, empty in this case. It is taken away again because
    // its presence marks a finished checkout, and the files are still to come.
    fs::remove(skerry / "config.toml", ec);
    // Assembled by hand, as there is no configuration to read yet. `objects` must be derived in
    // the same way as in `create_repository_folder`, or objects would go to a folder other than
    // the one made there.
    Repository local;
    local.root = fs::path(root).lexically_normal();
    local.skerry = local.root / ".skerry";
    local.remote_url = url;
    local.objects = store.empty() ? local.skerry / "objects" : fs::path(store) / "objects";
    std::string error;
    local.db = Database::open(local.skerry, timeout_of(globals), error);
    if (!local.db) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    if (auto failure = fetch_from(local, remote)) return reporter.fail(failure->status, failure->text);
    // Always the whole tree of the head: a checkout missing files would
    // commit them as deleted.
    const auto main = find_branch(*local.db, "main");
    const std::string head = main ? main->head : std::string();
    Tree tree;
    std::string tree_key;
    // `lay_out_tree` takes an optional remote, so the open one is moved into it. `remote` must not
    // be used after this line.
    std::optional<Repository> source(std::move(remote));
    if (auto failure = tree_of_revision(local, head, tree, &tree_key)) return reporter.fail(failure->status, failure->text);
    if (auto failure = lay_out_tree(local, source, tree, tree_key, head)) return reporter.fail(failure->status, failure->text);
    // Reached only when the fetch and the layout have succeeded. If one of them fails, config.toml
    // is still absent, and the next clone to the same path clears the remains and starts over.
    if (auto failure = write_text(local.skerry / "config.toml", config)) return reporter.fail(failure->status, failure->text);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_shared_store_create(const skerry_globals_t* globals,
                                   const skerry_shared_store_create_request_t* request, uint64_t user_data,
                                   skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_shared_store_create needs globals and a request");
    }
    const auto store = to_std(request->store_path);
    if (store.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no shared store path");
    std::error_code ec;
    // Folders that already exist are not an error, so the call can be repeated on a store: its
    // objects stay, and store.toml is written anew with the given remote URL.
    fs::create_directories(fs::path(store) / "objects", ec);
    if (ec) return reporter.fail(SKERRY_ERROR_IO, "could not create shared store " + store + ": " + ec.message());
    const auto text = "format = 1\nremote_url = " + quoted_toml(to_std(request->remote_url)) + "\n";
    if (auto failure = write_text(fs::path(store) / "store.toml", text)) return reporter.fail(failure->status, failure->text);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_branch_create(const skerry_globals_t* globals, const skerry_branch_create_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_create", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        const auto name = to_std(request->branch);
        if (!valid_branch_name(name)) return Failure{SKERRY_ERROR_INVALID_ARGUMENT, "invalid branch name: " + name};
        std::optional<Repository> remote;
        // The remote's branches are brought in before the duplicate check, so a name that was
        // published from another checkout is refused as well.
        if (auto failure = refresh(repository, globals, remote)) return failure;
        if (find_branch(*repository.db, name) || (remote && find_branch(*remote->db, name))) {
            return Failure{SKERRY_ERROR_ALREADY_EXISTS, "Branch already exists: " + name};
        }
        // The new branch starts at the head of the current branch and has none if nothing was
        // committed there yet. Only a row is written, and only in the local database. The current
        // branch stays selected; `skerry_branch_switch` changes that.
        const auto from = find_branch(*repository.db, current_branch(*repository.db));
        const std::string head = from ? from->head : std::string();
        std::string error;
        if (!upsert_branch(*repository.db,
                           BranchRow{name, head, to_std(request->description), author_name(), now_milliseconds(), false},
                           error)) {
            return Failure{SKERRY_ERROR_DATABASE, error};
        }
        send_head(reporter, SKERRY_EVENT_HEAD_CREATED, *repository.db, head);
        return std::nullopt;
    });
}

int32_t skerry_branch_switch(const skerry_globals_t* globals, const skerry_branch_switch_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_switch", globals, request, user_data, callback,
                    [&](const Reporter&, Repository& repository) -> std::optional<Failure> {
        auto name = to_std(request->branch);
        if (name.empty()) name = "main";
        std::optional<Repository> remote;
        // Runs before the lookup so that a branch known only to the remote can be selected too.
        if (auto failure = refresh(repository, globals, remote)) return failure;
        BranchRow branch;
        if (auto failure = require_branch(*repository.db, name, branch)) return failure;
        std::string error;
        // Only the selection changes here. The working files stay as they are until
        // `skerry_revision_sync` lays out the head of the new branch, and a commit made before
        // that applies the staged changes to the new branch.
        if (!set_state(*repository.db, "branch", name, error)) return Failure{SKERRY_ERROR_DATABASE, error};
        return std::nullopt;
    });
}

int32_t skerry_branch_list(const skerry_globals_t* globals, const skerry_branch_list_request_t* request,
                           uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_list", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        const auto current = current_branch(*repository.db);
        for (const auto& branch : all_branches(*repository.db)) {
            // Archiving only sets a flag on the row, so an archived branch is still there to be
            // listed on request.
            if (branch.archived && request->include_archived == 0) continue;
            skerry_event_t event{};
            event.branch.kind = SKERRY_EVENT_BRANCH;
            event.branch.name = view_of(branch.name);
            event.branch.description = view_of(branch.description);
            event.branch.head = hash_of_hex(branch.head);
            event.branch.head_number = number_of(*repository.db, branch.head);
            event.branch.author = view_of(branch.author);
            event.branch.created_at = static_cast<std::uint64_t>(branch.created_at);
            event.branch.current = branch.name == current ? 1 : 0;
            event.branch.archived = branch.archived ? 1 : 0;
            reporter.send(event);
        }
        return std::nullopt;
    });
}

int32_t skerry_branch_metadata_get(const skerry_globals_t* globals,
                                   const skerry_branch_metadata_get_request_t* request, uint64_t user_data,
                                   skerry_callback_t callback) {
    return run_call("skerry_branch_metadata_get", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        // An empty name is not replaced by the current branch here, unlike in push and history.
        const auto name = to_std(request->branch);
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        BranchRow branch;
        if (auto failure = require_branch(*repository.db, name, branch)) return failure;
        Statement statement(*repository.db, "SELECT key, type, value FROM metadata WHERE branch = ?1 ORDER BY key");
        statement.bind(1, name);
        while (statement.step() == SQLITE_ROW) {
            // `text` returns copies, which is needed because SQLite's own column buffers end with
            // the next step. The views in the event point into these copies until `send` returns.
            const auto key = statement.text(0);
            const auto type = statement.integer(1);
            const auto value = statement.text(2);
            skerry_event_t event{};
            event.metadata.kind = SKERRY_EVENT_METADATA;
            event.metadata.key = view_of(key);
            // The stored type number selects the field to fill: 1 the boolean, 5 the number. A row
            // with another type is passed on as text under type 6.
            if (type == 1) {
                event.metadata.value_type = 1;
                event.metadata.value.boolean = value == "1" ? 1 : 0;
            } else if (type == 5) {
                event.metadata.value_type = 5;
                // Parsing stops at the first character that does not fit, so "42 files" gives 42.
                // A value that does not start with a number leaves the field as the event was
                // initialised.
                std::from_chars(value.data(), value.data() + value.size(), event.metadata.value.number);
            } else {
                event.metadata.value_type = 6;
                event.metadata.value.text = view_of(value);
            }
            reporter.send(event);
        }
        return std::nullopt;
    });
}

int32_t skerry_branch_metadata_set(const skerry_globals_t* globals,
                                   const skerry_branch_metadata_set_request_t* request, uint64_t user_data,
                                   skerry_callback_t callback) {
    // `run_call` checks only that the request itself exists, so the arrays are checked here. A
    // null request passes this test and gets its message from `run_call`. With a count of 0 the
    // arrays may be null.
    if (request != nullptr && request->count > 0 &&
        (request->keys == nullptr || request->values == nullptr || request->value_types == nullptr)) {
        return Reporter{callback, user_data}.fail(SKERRY_ERROR_INVALID_ARGUMENT,
                                                  "skerry_branch_metadata_set needs keys, values and types");
    }
    return run_call("skerry_branch_metadata_set", globals, request, user_data, callback,
                    [&](const Reporter&, Repository& repository) -> std::optional<Failure> {
        const auto name = to_std(request->branch);
        BranchRow branch;
        if (auto failure = require_branch(*repository.db, name, branch)) return failure;
        // The pairs of one request are stored together or not at all: an empty key in third place
        // returns without a commit, and the two pairs before it are rolled back.
        Transaction transaction(*repository.db);
        if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
        for (std::uint64_t i = 0; i < request->count; ++i) {
            const auto key = to_std(request->keys[i]);
            if (key.empty()) return Failure{SKERRY_ERROR_INVALID_ARGUMENT, "empty metadata key"};
            auto value = to_std(request->values[i]);
            const std::int32_t type = request->value_types[i];
            // Booleans are stored as "1" or "0" because the reader tests for exactly "1". Only
            // "true" and "1" count as true; a text such as "True" or "yes" is stored as false.
            if (type == 1) value = (value == "true" || value == "1") ? "1" : "0";
            // Writing an existing key replaces its type as well as its value. A key given twice in
            // one request keeps the later pair.
            Statement statement(*repository.db,
                                "INSERT INTO metadata(branch, key, type, value) VALUES(?1, ?2, ?3, ?4) "
                                "ON CONFLICT(branch, key) DO UPDATE SET type = ?3, value = ?4");
            statement.bind(1, name).bind(2, key).bind(3, std::int64_t{type}).bind(4, value);
            if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
        }
        if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
        return std::nullopt;
    });
}

int32_t skerry_branch_push(const skerry_globals_t* globals, const skerry_branch_push_request_t* request,
                           uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_push", globals, request, user_data, callback,
                    [&](const Reporter&, Repository& repository) -> std::optional<Failure> {
        auto name = to_std(request->branch);
        if (name.empty()) name = current_branch(*repository.db);
        // Both conditions are tested before the remote is opened, so each of them gets its own
        // message instead of a general failure to open.
        if (repository.remote_url.empty()) {
            return Failure{SKERRY_ERROR_REMOTE, "no remote configured for " + repository.root.string()};
        }
        if (globals->offline != 0) return Failure{SKERRY_ERROR_REMOTE, "a push needs the remote, and the call is offline"};
        std::optional<Repository> remote;
        auto opened = open_remote(repository, globals, false, remote);
        // Only a remote that does not exist is made here, and only with `push_option` set. Another
        // failure stays in `opened` and is returned below.
        if (opened && opened->status == SKERRY_ERROR_NOT_FOUND && globals->push_option != 0) {
            // First publication of a project: its remote repository is made now.
            fs::path folder;
            if (auto failure = folder_of_url(repository.remote_url, folder)) return failure;
            // The new remote gets no `remote_url` of its own. If another process made it in the
            // meantime, ALREADY_EXISTS is passed over and the second `open_remote` decides the
            // outcome.
            auto created = create_repository_folder(folder, timeout_of(globals),
                                                    config_text(repository.remote_url, "", "", ""), "");
            if (created && created->status != SKERRY_ERROR_ALREADY_EXISTS) return created;
            opened = open_remote(repository, globals, false, remote);
        }
        if (opened) return opened;
        return push_to(repository, *remote, name);
    });
}

int32_t skerry_branch_archive(const skerry_globals_t* globals, const skerry_branch_archive_request_t* request,
                              uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_archive", globals, request, user_data, callback,
                    [&](const Reporter&, Repository& repository) -> std::optional<Failure> {
        const auto name = to_std(request->branch);
        std::optional<Repository> remote;
        // There is no fallback to local data as in `refresh`: a remote that is reported as missing
        // or cannot be opened ends the call before a flag is set.
        if (auto failure = open_remote(repository, globals, false, remote)) return failure;
        bool found = false;
        // A null pointer stands for an absent remote, so one loop body serves both databases.
        for (Repository* target : {&repository, remote ? &*remote : nullptr}) {
            if (target == nullptr) continue;
            Statement statement(*target->db, "UPDATE branches SET archived = 1 WHERE name = ?1");
            statement.bind(1, name);
            if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
            // SQLite counts the rows that match, even if the value stays the same, so archiving a
            // branch twice succeeds. One match is enough, since a branch that was never pushed
            // exists only locally.
            found = found || sqlite3_changes(target->db->handle()) > 0;
        }
        if (!found) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: branch " + name};
        return std::nullopt;
    });
}

int32_t skerry_branch_diff(const skerry_globals_t* globals, const skerry_branch_diff_request_t* request,
                           uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_diff", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        BranchRow base;
        BranchRow compared;
        if (auto failure = require_branch(*repository.db, to_std(request->base_branch), base)) return failure;
        if (auto failure = require_branch(*repository.db, to_std(request->compared_branch), compared)) return failure;
        // The two heads are compared directly and not through a common ancestor. The base branch
        // is the `before` side: a file found only on the compared branch is reported as 1, one
        // found only on the base branch as 2, and a change made only on the base branch shows up
        // too.
        Tree before;
        Tree after;
        if (auto failure = tree_of_revision(repository, base.head, before)) return failure;
        if (auto failure = tree_of_revision(repository, compared.head, after)) return failure;
        for (const auto& [path, change] : tree_changes(before, after)) {
            skerry_event_t event{};
            event.branch_change.kind = SKERRY_EVENT_BRANCH_CHANGE;
            event.branch_change.change = change;
            event.branch_change.path = view_of(path);
            reporter.send(event);
        }
        return std::nullopt;
    });
}

int32_t skerry_branch_merge_into(const skerry_globals_t* globals, const skerry_branch_merge_into_request_t* request,
                                 uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_branch_merge_into", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        // The current branch is the source, and the request names the target. Only the target's
        // head moves; the selected branch and the staging table are left alone.
        BranchRow source;
        BranchRow target;
        if (auto failure = require_branch(*repository.db, current_branch(*repository.db), source)) return failure;
        if (auto failure = require_branch(*repository.db, to_std(request->target_branch), target)) return failure;
        // A source without revisions, or one whose head the target already contains, ends here
        // with the target's unchanged head. There is no shortcut for the opposite case: if the
        // target is merely behind the source, a merge revision with both parents is still written.
        if (source.head.empty() || is_ancestor(*repository.db, source.head, target.head)) {
            send_head(reporter, SKERRY_EVENT_HEAD_MOVED, *repository.db, target.head);  // nothing to bring in
            return std::nullopt;
        }
        // The nearest common ancestor: the highest-numbered revision reachable
        // from both heads.
        std::set<std::string> target_side;
        // Collects the revisions reachable from the target's head through both parents. The
        // explicit stack avoids deep recursion on a long history, and the test on
        // `insert(...).second` skips a revision that was reached by another path before, so shared
        // history is walked once.
        std::vector<std::string> stack;
        if (!target.head.empty()) stack.push_back(target.head);
        while (!stack.empty()) {
            const auto key = stack.back();
            stack.pop_back();
            if (!target_side.insert(key).second) continue;
            const auto row = find_revision(*repository.db, key);
            if (!row) continue;
            if (!row->parent.empty()) stack.push_back(row->parent);
            if (!row->second_parent.empty()) stack.push_back(row->second_parent);
        }
        std::string base;
        std::uint64_t base_number = 0;
        std::set<std::string> seen;
        // Walks back from the source and stops each line at the first shared revision, as what
        // lies behind it is shared too. With the target at 1-2-3 and the source at 1-2-4, the walk
        // visits 4 and then 2, which is on the target's side. So 2 becomes the base and 1 is not
        // looked at.
        stack = {source.head};
        while (!stack.empty()) {
            const auto key = stack.back();
            stack.pop_back();
            if (!seen.insert(key).second) continue;
            const auto row = find_revision(*repository.db, key);
            if (!row) continue;
            if (target_side.contains(key)) {
                // Earlier merges can give several meeting points, and the highest number wins: of
                // 5 and 8, the base is 8 whichever is found first.
                if (row->number > base_number) {
                    base = key;
                    base_number = row->number;
                }
                continue;
            }
            if (!row->parent.empty()) stack.push_back(row->parent);
            if (!row->second_parent.empty()) stack.push_back(row->second_parent);
        }
        Tree base_tree;
        Tree ours;
        Tree theirs;
        // Without a common revision `base` is still empty and yields an empty tree. A path that
        // both sides hold with different content is then a conflict, while a path held by one side
        // only is taken over.
        if (auto failure = tree_of_revision(repository, base, base_tree)) return failure;
        if (auto failure = tree_of_revision(repository, target.head, ours)) return failure;
        if (auto failure = tree_of_revision(repository, source.head, theirs)) return failure;
        // The union of all three path sets, so that a file deleted on one side or added on the
        // other is looked at too. The ordered set also makes conflicts come out in path order.
        std::set<std::string> paths;
        for (const auto* tree : {&base_tree, &ours, &theirs}) {
            for (const auto& [path, entry] : *tree) paths.insert(path);
        }
        Tree merged;
        std::vector<std::string> conflicts;
        // An absent file is `nullopt`, which equals another `nullopt`. Additions and deletions
        // therefore go through the same comparisons as edits.
        auto find = [](const Tree& tree, const std::string& path) -> std::optional<TreeEntry> {
            const auto it = tree.find(path);
            if (it == tree.end()) return std::nullopt;
            return it->second;
        };
        for (const auto& path : paths) {
            const auto b = find(base_tree, path);
            const auto o = find(ours, path);
            const auto t = find(theirs, path);
            std::optional<TreeEntry> result;
            // Decides each path by three entries: b from the base, o from the target and t from
            // the source. If both sides agree or the source left the file alone, the target's
            // entry stands; if only the source changed it, the source's is taken. Base x1, target
            // x1, source x2 gives x2, whereas x1, x2, x3 is a conflict. Files are taken whole and
            // not merged line by line.
            if (o == t || t == b) {
                result = o;
            } else if (o == b) {
                result = t;
            } else {
                conflicts.push_back(path);
                continue;
            }
            // An empty result means that a deletion stands, so the path is left out of the merged
            // tree.
            if (result) merged[path] = *result;
        }
        if (!conflicts.empty()) {
            // Reported, nothing committed; the call itself succeeds.
            for (const auto& path : conflicts) {
                skerry_event_t event{};
                event.path.kind = SKERRY_EVENT_MERGE_CONFLICT;
                event.path.path = view_of(path);
                reporter.send(event);
            }
            return std::nullopt;
        }
        auto message = to_std(request->message);
        if (message.empty()) message = "Merge " + source.name + " into " + target.name;
        RevisionRow row;
        // The target's head is passed as the first parent and the source's as the second.
        // `skerry_revision_info` compares with the first parent, so it shows what the merge
        // brought into the target.
        if (auto failure = write_revision(repository, merged, target.head, source.head, message, *repository.db, row)) {
            return failure;
        }
        // `target.head` is the value the merge was worked out from. If the branch has moved since
        // it was read, the merge is rejected and has to be worked out again from the new head.
        if (auto failure = move_head(repository, target.name, target.head, row)) return failure;
        send_head(reporter, SKERRY_EVENT_HEAD_MOVED, *repository.db, row.key);
        return std::nullopt;
    });
}

int32_t skerry_file_info(const skerry_globals_t* globals, const skerry_file_info_request_t* request,
                         uint64_t user_data, skerry_callback_t callback) {
    if (request != nullptr && request->count > 0 && request->paths == nullptr) {
        return Reporter{callback, user_data}.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_file_info needs its paths");
    }
    return run_call("skerry_file_info", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        // Files are judged against the head of the current branch as this database knows it; the
        // remote is not consulted.
        const auto branch = find_branch(*repository.db, current_branch(*repository.db));
        Tree tree;
        if (auto failure = tree_of_revision(repository, branch ? branch->head : std::string(), tree)) return failure;
        for (std::uint64_t i = 0; i < request->count; ++i) {
            const auto text = to_std(request->paths[i]);
            const auto relative = tracked_relative(repository, text);
            const auto entry = tree.find(relative);
            // A path that is outside the repository, hidden or not in the tree gets no event and
            // causes no error. The caller notices it by the missing answer.
            if (relative.empty() || entry == tree.end()) continue;
            const auto hash = working_hash(*repository.db, repository.root, relative);
            if (!hash || *hash != entry->second.hash) continue;  // not the committed bytes
            skerry_event_t event{};
            event.file_identity.kind = SKERRY_EVENT_FILE_IDENTITY;
            // The path goes back exactly as the caller wrote it, not in its relative form, so that
            // answers can be matched with the request.
            event.file_identity.path = view_of(text);
            event.file_identity.hash = hash_of_hex(*hash);
            event.file_identity.present = 1;
            event.file_identity.size = entry->second.size;
            reporter.send(event);
        }
        return std::nullopt;
    });
}

int32_t skerry_file_stage(const skerry_globals_t* globals, const skerry_file_stage_request_t* request,
                          uint64_t user_data, skerry_callback_t callback) {
    if (request != nullptr && request->count > 0 && request->paths == nullptr) {
        return Reporter{callback, user_data}.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_file_stage needs its paths");
    }
    return run_call("skerry_file_stage", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        struct Staged {
            std::string path;
            std::string hash;  // empty: the file is gone
            std::uint64_t size = 0;
            std::int64_t mtime = 0;
        };
        std::vector<Staged> staged;
        // This loop reads the files and stores their objects, and the transaction further down
        // only writes rows. The write lock is therefore not held while files are hashed, and an
        // unusable path fails the call before a row is written.
        for (std::uint64_t i = 0; i < request->count; ++i) {
            const auto text = to_std(request->paths[i]);
            const auto relative = tracked_relative(repository, text);
            if (relative.empty() || relative.find('\n') != std::string::npos) {
                return Failure{SKERRY_ERROR_INVALID_ARGUMENT, "path outside the repository or hidden: " + text};
            }
            const fs::path file = repository.root / relative;
            struct stat info {};
            if (::stat(file.c_str(), &info) != 0) {
                // The empty hash is stored as NULL below, and the commit then erases the path from
                // the tree.
                staged.push_back({relative, "", 0, 0});
                continue;
            }
            if (!S_ISREG(info.st_mode)) return Failure{SKERRY_ERROR_INVALID_ARGUMENT, "not a regular file: " + text};
            // The time is kept as one count of nanoseconds: 2 s and 5 ns give 2,000,000,005. It is
            // read before the content, so a write that lands during hashing can be told by a file
            // time that differs from the recorded one.
            Staged entry{relative, "", 0, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
            const auto known = working_hash(*repository.db, repository.root, relative, &entry.size);
            // Knowing the hash is not enough, because a commit requires the object itself to be in
            // the store. The file is installed unless both are there.
            if (known && has_object(repository.objects, *known)) {
                entry.hash = *known;
            } else if (auto failure = install_file(repository.objects, file, entry.hash, entry.size)) {
                return failure;
            }
            staged.push_back(entry);
        }
        Transaction transaction(*repository.db);
        if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
        for (const auto& entry : staged) {
            // Staging a path again replaces its row, so the state at the last staging is what gets
            // committed. An edit made after that has to be staged again.
            Statement statement(*repository.db,
                                "INSERT INTO staging(path, hash, size, mtime) VALUES(?1, ?2, ?3, ?4) "
                                "ON CONFLICT(path) DO UPDATE SET hash = ?2, size = ?3, mtime = ?4");
            statement.bind(1, entry.path);
            if (entry.hash.empty()) {
                statement.bind_null(2);
            } else {
                statement.bind(2, entry.hash);
            }
            statement.bind(3, static_cast<std::int64_t>(entry.size)).bind(4, entry.mtime);
            if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
        }
        if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
        // Staging makes no revision, so the event repeats the head as it is.
        const auto branch = find_branch(*repository.db, current_branch(*repository.db));
        send_head(reporter, SKERRY_EVENT_HEAD_STAGED, *repository.db, branch ? branch->head : std::string());
        return std::nullopt;
    });
}

int32_t skerry_revision_commit(const skerry_globals_t* globals, const skerry_revision_commit_request_t* request,
                               uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_revision_commit", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        BranchRow branch;
        // The commit builds on the local head and does not contact the remote; publishing it is
        // left to `skerry_branch_push`.
        if (auto failure = require_branch(*repository.db, current_branch(*repository.db), branch)) return failure;
        Tree tree;
        std::string tree_key;
        if (auto failure = tree_of_revision(repository, branch.head, tree, &tree_key)) return failure;
        // Kept to find out whether the staged rows change anything, since staging a file with its
        // committed content leaves a row too.
        const Tree before = tree;
        struct Staged {
            std::string path, hash;
            std::int64_t size, mtime;
        };
        std::vector<Staged> staged;
        {
            // The inner block finalizes the SELECT, so that no read of the table is still open on
            // this connection when it is emptied and the transaction begins.
            Statement statement(*repository.db, "SELECT path, hash, size, mtime FROM staging");
            while (statement.step() == SQLITE_ROW) {
                staged.push_back({statement.text(0), statement.is_null(1) ? std::string() : statement.text(1),
                                  statement.integer(2), statement.integer(3)});
            }
        }
        // The rows are applied on top of the head's tree, so files that were not staged carry over
        // as committed. The tree {a, b} with a staged deletion of a and a staged new file c
        // becomes {b, c}.
        for (const auto& entry : staged) {
            if (entry.hash.empty()) {
                tree.erase(entry.path);
            } else {
                tree[entry.path] = {entry.hash, static_cast<std::uint64_t>(entry.size)};
            }
        }
        // Rows that add up to no change are cleared and reported like an empty staging table. On a
        // branch without revisions this test does not apply, and the first commit counts as empty
        // only when there are no rows at all.
        if (tree == before && !branch.head.empty()) {
            std::string error;
            repository.db->exec("DELETE FROM staging", error);
            return Failure{SKERRY_ERROR_NOTHING_STAGED, "Nothing staged for commit"};
        }
        if (staged.empty()) return Failure{SKERRY_ERROR_NOTHING_STAGED, "Nothing staged for commit"};
        // Checked before the revision is written, because a head that names an absent object could
        // not be laid out again from this store.
        for (const auto& entry : staged) {
            if (!entry.hash.empty() && !has_object(repository.objects, entry.hash)) {
                return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + entry.hash};
            }
        }
        RevisionRow row;
        if (auto failure = write_revision(repository, tree, branch.head, "", to_std(request->message), *repository.db,
                                          row)) {
            return failure;
        }
        // Runs inside the transaction of `move_head`, after the head has been swapped. The staged
        // files become the recorded state of the working folder, and deleted ones lose their row.
        // If the branch has moved this does not run, and the staged rows are still there for
        // another attempt.
        auto record_working = [&]() -> std::optional<Failure> {
            for (const auto& entry : staged) {
                Statement statement(*repository.db,
                                    entry.hash.empty()
                                        ? "DELETE FROM worktree WHERE path = ?1"
                                        : "INSERT INTO worktree(path, hash, size, mtime) VALUES(?1, ?2, ?3, ?4) "
                                          "ON CONFLICT(path) DO UPDATE SET hash = ?2, size = ?3, mtime = ?4");
                statement.bind(1, entry.path);
                // Parameters 2 to 4 occur only in the INSERT; the DELETE has just the path to
                // bind.
                if (!entry.hash.empty()) statement.bind(2, entry.hash).bind(3, entry.size).bind(4, trusted_mtime(entry.mtime));
                if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
            }
            std::string error;
            // The two `synced_` values must change together with the head:
            // `skerry_revision_restore` takes `synced_tree` as the content of the revision it
            // writes.
            if (!repository.db->exec("DELETE FROM staging", error) ||
                !set_state(*repository.db, "synced_tree", row.tree, error) ||
                !set_state(*repository.db, "synced_revision", row.key, error)) {
                return Failure{SKERRY_ERROR_DATABASE, error};
            }
            return std::nullopt;
        };
        if (auto failure = move_head(repository, branch.name, branch.head, row, record_working)) return failure;
        send_head(reporter, SKERRY_EVENT_HEAD_CREATED, *repository.db, row.key);
        return std::nullopt;
    });
}

int32_t skerry_revision_sync(const skerry_globals_t* globals, const skerry_revision_sync_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    if (request != nullptr && request->path_count > 0 && request->paths == nullptr) {
        return Reporter{callback, user_data}.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_revision_sync needs its paths");
    }
    return run_call("skerry_revision_sync", globals, request, user_data, callback,
                    [&](const Reporter&, Repository& repository) -> std::optional<Failure> {
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        // `refresh` can succeed and still leave `remote` empty. The second attempt is optional: a
        // failure to open is not reported, as the layout may get by with the objects that are
        // already here.
        if (!remote) {
            // Objects the checkout lacks may still be on the remote.
            std::optional<Repository> reachable;
            if (!open_remote(repository, globals, false, reachable)) remote = std::move(reachable);
        }
        std::string revision;
        // A zero hash in the request asks for the head of the current branch; a branch without
        // revisions then leads to the empty tree. An explicit revision is looked up after the
        // refresh, so one that was just fetched can be named. No branch head is moved here, even
        // when an older revision is laid out.
        if (!is_zero(request->revision)) {
            revision = hex_of(request->revision);
            if (!find_revision(*repository.db, revision)) {
                return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + revision};
            }
        } else {
            const auto branch = find_branch(*repository.db, current_branch(*repository.db));
            if (branch) revision = branch->head;
        }
        Tree tree;
        std::string tree_key;
        if (auto failure = tree_of_revision(repository, revision, tree, &tree_key)) return failure;
        return lay_out_tree(repository, remote, tree, tree_key, revision);
    });
}

int32_t skerry_revision_history(const skerry_globals_t* globals, const skerry_revision_history_request_t* request,
                                uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_revision_history", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        std::optional<Repository> remote;
        if (auto failure = refresh(repository, globals, remote)) return failure;
        auto name = to_std(request->branch);
        if (name.empty()) name = current_branch(*repository.db);
        BranchRow branch;
        if (auto failure = require_branch(*repository.db, name, branch)) return failure;
        // Newest first: highest number, then key, across both parents.
        using Item = std::pair<std::uint64_t, std::string>;
        // The largest pair is on top: the number decides first and the key breaks ties, so the
        // order is the same on each run. If 5 has the parents 4 and 3, and 4 also descends from 3,
        // the result is 5, 4, 3; `queued` keeps 3 from being sent twice.
        std::priority_queue<Item> queue;
        std::set<std::string> queued;
        if (!branch.head.empty()) {
            queue.emplace(number_of(*repository.db, branch.head), branch.head);
            queued.insert(branch.head);
        }
        std::uint64_t sent = 0;
        // A limit of 0 means no limit. Parents are queued only after their child was sent, so a
        // small limit reads only a small part of a long history.
        while (!queue.empty() && (request->limit == 0 || sent < request->limit)) {
            const auto key = queue.top().second;
            queue.pop();
            const auto row = find_revision(*repository.db, key);
            if (!row) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + key};
            skerry_event_t event{};
            event.history.kind = SKERRY_EVENT_HISTORY;
            event.history.revision = hash_of_hex(row->key);
            event.history.number = row->number;
            event.history.parent = hash_of_hex(row->parent);
            event.history.second_parent = hash_of_hex(row->second_parent);
            event.history.created_at = static_cast<std::uint64_t>(row->created_at);
            event.history.author = view_of(row->author);
            event.history.message = view_of(row->message);
            reporter.send(event);
            ++sent;
            for (const auto* parent : {&row->parent, &row->second_parent}) {
                if (parent->empty() || !queued.insert(*parent).second) continue;
                queue.emplace(number_of(*repository.db, *parent), *parent);
            }
        }
        return std::nullopt;
    });
}

int32_t skerry_revision_info(const skerry_globals_t* globals, const skerry_revision_info_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_revision_info", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        const auto key = hex_of(request->revision);
        // The remote is contacted only for a revision that this database lacks. The row is then
        // looked up again, as the refresh may have brought it in.
        if (!find_revision(*repository.db, key)) {
            std::optional<Repository> remote;
            if (auto failure = refresh(repository, globals, remote)) return failure;
        }
        const auto row = find_revision(*repository.db, key);
        if (!row) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + key};
        skerry_event_t event{};
        event.revision.kind = SKERRY_EVENT_REVISION;
        event.revision.revision = request->revision;
        event.revision.number = row->number;
        reporter.send(event);
        Tree before;
        Tree after;
        // The comparison is with the first parent only, also for a merge. A revision without a
        // parent is compared with the empty tree, so its files all come out as added.
        if (auto failure = tree_of_revision(repository, row->parent, before)) return failure;
        if (auto failure = load_tree(repository, row->tree, after)) return failure;
        for (const auto& [path, change] : tree_changes(before, after)) {
            skerry_event_t changed{};
            changed.revision_change.kind = SKERRY_EVENT_REVISION_CHANGE;
            changed.revision_change.path = view_of(path);
            changed.revision_change.change = change;
            reporter.send(changed);
        }
        return std::nullopt;
    });
}

int32_t skerry_revision_diff(const skerry_globals_t* globals, const skerry_revision_diff_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_revision_diff", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        const auto first = hex_of(request->first);
        const auto second = hex_of(request->second);
        // One unknown key is enough to refresh. If it is still unknown afterwards,
        // `tree_of_revision` below ends the call with NOT_FOUND.
        if (!find_revision(*repository.db, first) || !find_revision(*repository.db, second)) {
            std::optional<Repository> remote;
            if (auto failure = refresh(repository, globals, remote)) return failure;
        }
        Tree a;
        Tree b;
        if (auto failure = tree_of_revision(repository, first, a)) return failure;
        if (auto failure = tree_of_revision(repository, second, b)) return failure;
        for (const auto& [path, change] : tree_changes(a, b)) {
            // Only the path is sent, not the kind of change that `tree_changes` found. Swapping
            // the two revisions therefore gives the same events.
            skerry_event_t event{};
            event.path.kind = SKERRY_EVENT_REVISION_DIFF_PATH;
            event.path.path = view_of(path);
            reporter.send(event);
        }
        return std::nullopt;
    });
}

int32_t skerry_revision_restore(const skerry_globals_t* globals, const skerry_revision_restore_request_t* request,
                                uint64_t user_data, skerry_callback_t callback) {
    return run_call("skerry_revision_restore", globals, request, user_data, callback,
                    [&](const Reporter& reporter, Repository& repository) -> std::optional<Failure> {
        BranchRow branch;
        if (auto failure = require_branch(*repository.db, current_branch(*repository.db), branch)) return failure;
        // The content comes from the tree recorded as synced, and the parent is the head of the
        // branch. With the branch at A-B-C and the checkout synced to A, the new revision holds
        // A's files and follows C, so B and C stay in the history.
        const auto synced = state_value(*repository.db, "synced_tree");
        if (synced.empty()) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: the checkout has no synced revision"};
        Tree tree;
        if (auto failure = load_tree(repository, synced, tree)) return failure;
        RevisionRow row;
        if (auto failure = write_revision(repository, tree, branch.head, "", to_std(request->message), *repository.db,
                                          row)) {
            return failure;
        }
        // `synced_tree` already names the tree that was just committed, so only the revision has
        // to follow. It is written in the transaction that moves the head, and the staging table
        // is left as it is.
        auto record = [&]() -> std::optional<Failure> {
            std::string error;
            if (!set_state(*repository.db, "synced_revision", row.key, error)) return Failure{SKERRY_ERROR_DATABASE, error};
            return std::nullopt;
        };
        if (auto failure = move_head(repository, branch.name, branch.head, row, record)) return failure;
        send_head(reporter, SKERRY_EVENT_HEAD_MOVED, *repository.db, row.key);
        return std::nullopt;
    });
}

}  // extern "C"

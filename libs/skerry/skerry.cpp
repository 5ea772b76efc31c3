// The storage calls of the version-control store over SQLite (WAL) and
// content-addressed object files:
//
//   <repository>/.skerry/config.toml     name and description
//   <repository>/.skerry/storage.db      one row per (partition, hash, context)
//   <repository>/.skerry/objects/<h1h2>/<sha256 hex>   the bytes, shared by rows
//
// A "file://" remote is laid out the same way, so a remote folder is itself a
// repository that can be opened directly.
//
// Invariant: an object file is complete and synced before any row names it, so
// a row never points at a partial object; a crash between the two leaves at
// most an unnamed object, which the next put of the same bytes reuses.
#include "libs/skerry/skerry.h"
#include "libs/skerry/skerry_common.hpp"
#include "libs/skerry/skerry_objects.hpp"

#include "libs/base/atomic_file.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using namespace skerry;

namespace {

// Rows of the storage calls: one per (partition, hash, context).
struct ItemRow {
    // These three fields form the key of a row, so one object can be named by many rows, for
    // example the same bytes put under two partitions.
    skerry_id_t partition;
    skerry_hash_t hash;
    skerry_id_t context;
    std::uint64_t size;
};

// Reads a fixed-size key column into `out`. The stored length must equal `size` exactly, so a
// short, long or NULL value (length 0) returns false and leaves `out` untouched.
bool copy_blob(sqlite3_stmt* statement, int column, std::uint8_t* out, int size) {
    if (sqlite3_column_bytes(statement, column) != size) return false;
    std::memcpy(out, sqlite3_column_blob(statement, column), static_cast<std::size_t>(size));
    return true;
}

// Binds the key as parameters ?1 to ?3, so each statement that uses it must number partition, hash
// and context in that order. SQLITE_STATIC makes SQLite keep the pointers and not copy the bytes,
// so the three arguments must outlive the last step of the statement.
void bind_key(sqlite3_stmt* statement, const skerry_id_t& partition, const skerry_hash_t& hash,
              const skerry_id_t& context) {
    sqlite3_bind_blob(statement, 1, partition.bytes, 16, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, hash.bytes, 32, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 3, context.bytes, 16, SQLITE_STATIC);
}

// Records an item; a second put of the same item only widens `publish`.
bool insert_item(Database& db, const skerry_id_t& partition, const skerry_hash_t& hash, const skerry_id_t& context,
                 std::uint64_t size, bool publish, bool published, std::string& error) {
    // Both flags can only go from 0 to 1. A put with publish 0 after one with publish 1 leaves 1,
    // so a pending upload is not cancelled. A row that get recorded as (publish 0, published 1)
    // becomes (1, 1) after a put that asks to publish, and flush skips it because the remote
    // already has the item. The size is not updated, since equal hashes mean equal bytes.
    static constexpr const char* kSql =
        "INSERT INTO items(partition, hash, context, size, publish, published) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(partition, hash, context) DO UPDATE SET publish = max(publish, excluded.publish), "
        "published = max(published, excluded.published)";
    sqlite3_stmt* statement = db.prepare(kSql, error);
    if (statement == nullptr) return false;
    bind_key(statement, partition, hash, context);
    sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(size));
    sqlite3_bind_int(statement, 5, publish ? 1 : 0);
    sqlite3_bind_int(statement, 6, published ? 1 : 0);
    return db.step_done(statement, error);
}

// 1 when the item is recorded, 0 when not, -1 on error.
int contains_item(Database& db, const skerry_id_t& partition, const skerry_hash_t& hash, const skerry_id_t& context,
                  std::string& error) {
    // Looks up the whole key, so an object stored for another partition or context does not count
    // as known here.
    sqlite3_stmt* statement =
        db.prepare("SELECT 1 FROM items WHERE partition = ?1 AND hash = ?2 AND context = ?3", error);
    if (statement == nullptr) return -1;
    bind_key(statement, partition, hash, context);
    const int rc = db.step(statement);
    sqlite3_finalize(statement);
    if (rc == SQLITE_ROW) return 1;
    if (rc == SQLITE_DONE) return 0;
    error = db.last_error();
    return -1;
}

// Collects the rows that still have to go to the remote. They are read into memory in full so that
// flush can release the local mutex before it copies objects. On an error `rows` may hold a part
// of the result, and flush then uses none of it.
bool unpublished_items(Database& db, std::vector<ItemRow>& rows, std::string& error) {
    sqlite3_stmt* statement =
        db.prepare("SELECT partition, hash, context, size FROM items WHERE publish = 1 AND published = 0", error);
    if (statement == nullptr) return false;
    int rc;
    // `rc` is kept after the loop because the loop ends both at the end of the rows and on an
    // error; only SQLITE_DONE means that the list is complete.
    while ((rc = db.step(statement)) == SQLITE_ROW) {
        ItemRow row{};
        if (!copy_blob(statement, 0, row.partition.bytes, 16) || !copy_blob(statement, 1, row.hash.bytes, 32) ||
            !copy_blob(statement, 2, row.context.bytes, 16)) {
            continue;  // a row written by something else; not ours to publish
        }
        row.size = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 3));
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        error = db.last_error();
        return false;
    }
    return true;
}

// Takes a row out of the set that unpublished_items returns. Flush calls it last, once the remote
// holds both the object and its row; an earlier mark would make the next flush skip an item that
// never arrived.
bool mark_published(Database& db, const ItemRow& row, std::string& error) {
    sqlite3_stmt* statement =
        db.prepare("UPDATE items SET published = 1 WHERE partition = ?1 AND hash = ?2 AND context = ?3", error);
    if (statement == nullptr) return false;
    bind_key(statement, row.partition, row.hash, row.context);
    return db.step_done(statement, error);
}

// A database shared by the threads of one handle.
struct GuardedDatabase {
    // Must be held while `database` is used, and for the remote also while it is being opened,
    // because remote_database tests and sets the pointer.
    std::mutex mutex;
    std::unique_ptr<Database> database;
};

// The state behind one open handle. The folders and the timeout are set in skerry_storage_open
// before the handle becomes visible and do not change afterwards, so calls read them without a
// lock. The two databases have separate mutexes, and no call holds both at once, which rules out a
// deadlock between them.
struct Storage {
    fs::path skerry_folder;
    std::uint64_t timeout_seconds = kDefaultTimeoutSeconds;
    GuardedDatabase local;
    // Empty when the storage was opened without a remote; get then answers from local rows alone
    // and flush has nothing to do.
    std::optional<fs::path> remote_folder;  // the remote's ".skerry" folder
    GuardedDatabase remote;                 // opened on first use

    // Opens the remote's database on first use, creating the remote folder.
    Database* remote_database(std::string& error) {
        // The caller must hold `remote.mutex` and `remote_folder` must be set. A failed open
        // leaves the pointer null, so the next call that needs the remote tries again.
        if (remote.database) return remote.database.get();
        std::error_code ec;
        // An existing folder is not an error here, and missing parents are created too. A get that
        // reaches the remote can therefore create it.
        fs::create_directories(*remote_folder, ec);
        if (ec) {
            error = "could not create remote folder " + remote_folder->string() + ": " + ec.message();
            return nullptr;
        }
        remote.database = Database::open(*remote_folder, timeout_seconds, error);
        return remote.database.get();
    }
};

// Guards the `handles` map only, not the storages in it. It is held for short map operations and
// never while a callback runs.
std::mutex handles_mutex;
std::unordered_map<std::uint64_t, std::shared_ptr<Storage>> handles;
// Starts at 1 and only counts up, so a closed handle's number is not given to a later storage and
// a stale handle is reported as unknown.
std::atomic<std::uint64_t> next_handle{1};

// Returns a copy of the shared pointer made under the lock, so the storage stays alive for the
// caller even if another thread closes the handle right after.
std::shared_ptr<Storage> find_storage(std::uint64_t handle) {
    std::lock_guard lock(handles_mutex);
    const auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second;
}

fs::path objects_of(const fs::path& skerry_folder) { return skerry_folder / "objects"; }

// Checks the arguments of a call on an open storage and finds the storage.
// On failure the failure has been reported and `failed` holds its status.
template <typename Request>
std::shared_ptr<Storage> storage_for_call(const Reporter& reporter, const skerry_globals_t* globals,
                                          const Request* request, const char* call, std::int32_t& failed) {
    // The null checks come first and the later test is joined with &&, so a null request is never
    // read.
    bool valid = globals != nullptr && request != nullptr;
    // Compiled in only for requests that have `items`, which are put and get; the handle request
    // of flush has none. A null `items` is accepted when `count` is 0, and such a call succeeds
    // without doing anything.
    if constexpr (requires { request->items; }) valid = valid && (request->count == 0 || request->items != nullptr);
    if (!valid) {
        failed = reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, std::string(call) + " needs globals and a whole request");
        return nullptr;
    }
    auto storage = find_storage(request->handle);
    if (!storage) failed = reporter.fail(SKERRY_ERROR_NOT_FOUND, "unknown storage handle");
    return storage;
}

}  // namespace

extern "C" {

int32_t skerry_storage_open(const skerry_globals_t* globals, const skerry_storage_open_request_t* request,
                            uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_storage_open needs globals and a request");
    }
    std::string repository = to_std(request->repository_path);
    // The path in the request wins; the one in the globals is the fallback.
    if (repository.empty()) repository = to_std(globals->repository_path);
    if (repository.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");

    auto storage = std::make_shared<Storage>();
    storage->skerry_folder = fs::path(repository) / ".skerry";
    storage->timeout_seconds = timeout_of(globals);
    std::error_code ec;
    // A path that cannot be examined also gives false here, so it is reported as not being a
    // repository. Open never creates the local folder.
    if (!fs::is_directory(storage->skerry_folder, ec)) {
        return reporter.fail(SKERRY_ERROR_NOT_FOUND, "not a skerry repository: " + repository);
    }
    const auto remote_url = to_std(request->remote_url);
    // Both the flag and a URL are needed. A URL with `use_remote` 0 is ignored, and the flag with
    // an empty URL opens the storage without a remote.
    if (request->use_remote != 0 && !remote_url.empty()) {
        // The second test rejects a URL that consists of the scheme alone and so names no folder.
        if (!remote_url.starts_with(kFileScheme) || remote_url.size() == kFileScheme.size()) {
            return reporter.fail(SKERRY_ERROR_NOT_SUPPORTED,
                                 "remote URL is not supported yet (only file:// folders): " + remote_url);
        }
        fs::path remote_root(remote_url.substr(kFileScheme.size()));
        if (!remote_root.is_absolute()) {
            return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "a file:// remote must name an absolute folder: " +
                                                                    remote_url);
        }
        // Normalising works on the text alone: /srv/a/../store becomes /srv/store without looking
        // at the disk. The remote is not touched during open, so an unreachable one shows up only
        // at the first get or flush that needs it.
        storage->remote_folder = remote_root.lexically_normal() / ".skerry";
    }
    std::string error;
    storage->local.database = Database::open(storage->skerry_folder, storage->timeout_seconds, error);
    if (!storage->local.database) return reporter.fail(SKERRY_ERROR_DATABASE, error);

    const std::uint64_t handle = next_handle.fetch_add(1);
    {
        // The lock ends with this block, before the event is sent, so the callback may itself make
        // storage calls. The handle is already registered by then and can be used from inside the
        // callback.
        std::lock_guard lock(handles_mutex);
        handles.emplace(handle, std::move(storage));
    }
    skerry_event_t event{};
    event.store_handle.kind = SKERRY_EVENT_STORE_HANDLE;
    event.store_handle.handle = handle;
    reporter.send(event);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_put(const skerry_globals_t* globals, const skerry_storage_put_request_t* request,
                           uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    std::int32_t failed = SKERRY_OK;
    const auto storage = storage_for_call(reporter, globals, request, "skerry_storage_put", failed);
    if (!storage) return failed;

    std::int32_t call_status = SKERRY_OK;
    std::string call_message;
    // Every object is written first and made durable with one file-system
    // sync; only then do rows name them.
    struct Installed {
        skerry_hash_t hash{};
        std::int32_t status = SKERRY_OK;
        std::string error;
    };
    // Holds the outcome of the first pass at the same index as the request's items, so the second
    // pass can report each item in request order.
    std::vector<Installed> installed(request->count);
    for (std::uint64_t i = 0; i < request->count; ++i) {
        const auto& item = request->items[i];
        if (item.size > 0 && item.data == nullptr) {
            // A rejected item keeps an all-zero hash and does not stop the others.
            installed[i] = {{}, SKERRY_ERROR_INVALID_ARGUMENT, "put item without bytes"};
            continue;
        }
        std::string hex;
        const auto failure = install_bytes(objects_of(storage->skerry_folder),
                                           {static_cast<const std::byte*>(item.data), static_cast<std::size_t>(item.size)},
                                           hex);
        installed[i].hash = hash_of_hex(hex);
        // The hash set just above is carried over, so the result event of a failed item still
        // shows it.
        if (failure) installed[i] = {installed[i].hash, failure->status, failure->text};
    }
    // Must stay between the two loops. One sync covers the whole batch, and inserting rows before
    // it could leave a row naming an object that a power loss has taken away.
    if (request->count > 0) sync_folder(storage->skerry_folder);
    // Sends one result per item, including the failed ones, and records rows only for objects that
    // were installed.
    for (std::uint64_t i = 0; i < request->count; ++i) {
        const auto& item = request->items[i];
        skerry_event_t event{};
        event.put_result.kind = SKERRY_EVENT_PUT_RESULT;
        event.put_result.item_index = i;
        event.put_result.context_id = item.context;
        event.put_result.content_hash = installed[i].hash;
        std::int32_t status = installed[i].status;
        std::string error = installed[i].error;
        if (status == SKERRY_OK) {
            // Released at the end of this block, before the callback runs, so a callback that
            // calls back into the same handle does not block on this mutex.
            std::lock_guard lock(storage->local.mutex);
            if (!insert_item(*storage->local.database, item.partition, installed[i].hash, item.context, item.size,
                             item.publish != 0, false, error)) {
                status = SKERRY_ERROR_DATABASE;
            }
        }
        event.put_result.status = status;
        reporter.send(event);
        // The call returns the first failure, but the items after it are still handled. If the
        // second of three items has no bytes, the first and third are stored, three results are
        // sent and the call returns SKERRY_ERROR_INVALID_ARGUMENT.
        if (status != SKERRY_OK && call_status == SKERRY_OK) {
            call_status = status;
            call_message = error;
        }
    }
    if (call_status != SKERRY_OK) return reporter.fail(call_status, call_message);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_get(const skerry_globals_t* globals, const skerry_storage_get_request_t* request,
                           uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    std::int32_t failed = SKERRY_OK;
    const auto storage = storage_for_call(reporter, globals, request, "skerry_storage_get", failed);
    if (!storage) return failed;

    for (std::uint64_t i = 0; i < request->count; ++i) {
        const auto& item = request->items[i];
        // One record serves all events of an item. The index, hash and context set here stay the
        // same, while kind, value, data and length change from event to event.
        skerry_event_t event{};
        event.get.item_index = i;
        event.get.content_hash = item.content_hash;
        event.get.context_id = item.context;

        std::string error;
        // Remains the answer when neither side has a row for the item, or when the remote may not
        // be asked.
        std::int32_t status = SKERRY_ERROR_NOT_FOUND;
        const auto hex = hex_of(item.content_hash);
        std::optional<fs::path> source;  // the objects folder that holds the item
        int known;
        {
            // Held for the lookup only. Streaming needs no lock because the object files are
            // immutable.
            std::lock_guard lock(storage->local.mutex);
            known = contains_item(*storage->local.database, item.partition, item.content_hash, item.context, error);
        }
        if (known < 0) {
            status = SKERRY_ERROR_DATABASE;
        } else if (known == 1) {
            source = objects_of(storage->skerry_folder);
        } else if (storage->remote_folder && item.local_only == 0 && globals->offline == 0) {
            int remote_known;
            {
                // The remote mutex covers the first opening as well as the lookup. A remote that
                // cannot be opened counts as -1, the same as a failed query.
                std::lock_guard lock(storage->remote.mutex);
                Database* remote = storage->remote_database(error);
                remote_known =
                    remote ? contains_item(*remote, item.partition, item.content_hash, item.context, error) : -1;
            }
            if (remote_known < 0) {
                status = SKERRY_ERROR_REMOTE;
            } else if (remote_known == 1) {
                // Keep a local copy so the next get needs no remote; the copy
                // is verified on the way, and a damaged remote object is no
                // answer.
                const auto copied = copy_object(objects_of(*storage->remote_folder), objects_of(storage->skerry_folder), hex);
                if (copied && copied->status == SKERRY_ERROR_CORRUPT) {
                    status = SKERRY_ERROR_CORRUPT;
                } else if (!copied) {
                    std::lock_guard lock(storage->local.mutex);
                    std::uint64_t size = 0;
                    std::error_code ec;
                    size = fs::file_size(object_path(objects_of(storage->skerry_folder), hex), ec);
                    // Recorded with publish 0 and published 1: the item came from the remote, so a
                    // flush must not send it back.
                    insert_item(*storage->local.database, item.partition, item.content_hash, item.context, size, false,
                                true, error);
                    source = objects_of(storage->skerry_folder);
                } else {
                    // The local copy failed for a reason other than damage, for example a full
                    // disk. The bytes are then streamed straight from the remote, and no local row
                    // is written, so the next get asks the remote again.
                    source = objects_of(*storage->remote_folder);
                }
            }
        }

        // Empty when the lookup failed, found nothing or met a damaged object; the item then gets
        // its status event without any size or chunk.
        if (source) {
            const auto streamed = stream_object(
                *source, hex,
                [&](std::uint64_t size) {
                    event.get.kind = SKERRY_EVENT_GET_SIZE;
                    event.get.value = size;
                    reporter.send(event);
                },
                [&](std::uint64_t offset, std::span<const std::byte> bytes) {
                    event.get.kind = SKERRY_EVENT_GET_CHUNK;
                    event.get.value = offset;
                    // Points into the buffer of stream_object, so the callback must copy the bytes
                    // it wants to keep.
                    event.get.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
                    event.get.length = bytes.size();
                    reporter.send(event);
                });
            status = streamed ? streamed->status : SKERRY_OK;
            // A row led to this object, so a missing file means a damaged store. Passing on "not
            // found" would wrongly tell the caller that the item was never stored.
            if (streamed && streamed->status == SKERRY_ERROR_NOT_FOUND) status = SKERRY_ERROR_CORRUPT;
            // Clears the chunk's pointer and length so that the status event does not carry a
            // reference to a buffer that is no longer valid.
            event.get.data = nullptr;
            event.get.length = 0;
        }
        // Sent last for every item, whether it was found or not, so a caller can take it as the
        // end of that item.
        event.get.kind = SKERRY_EVENT_GET_STATUS;
        event.get.value = static_cast<std::uint32_t>(status);
        reporter.send(event);
    }
    // Unlike put, the call itself ends with SKERRY_OK even when items failed; their failures are
    // found only in the item status events.
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_flush(const skerry_globals_t* globals, const skerry_storage_handle_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    std::int32_t failed = SKERRY_OK;
    const auto storage = storage_for_call(reporter, globals, request, "skerry_storage_flush", failed);
    if (!storage) return failed;
    if (!storage->remote_folder) return reporter.finish(SKERRY_OK);  // nothing to publish to

    std::string error;
    std::vector<ItemRow> rows;
    {
        // Covers only the reading of the list, so other threads can put and get while the objects
        // are copied. Items put after this point wait for the next flush.
        std::lock_guard lock(storage->local.mutex);
        if (!unpublished_items(*storage->local.database, rows, error)) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    }
    // Stops at the first failure. Rows already handled stay marked, so the next flush goes on with
    // those that are left.
    for (const auto& row : rows) {
        // Object first (verified while it is copied), then the remote's row,
        // then the local mark: a crash anywhere in between only repeats work
        // on the next flush.
        const auto hex = hex_of(row.hash);
        if (auto failure = copy_object(objects_of(storage->skerry_folder), objects_of(*storage->remote_folder), hex)) {
            // A local row names this object, so its absence is treated as damage. The statuses are
            // then folded into two: "not found" (2) and "corrupt" (7) are both returned as 7, and
            // anything else, such as an I/O error (3), is returned as SKERRY_ERROR_REMOTE (6).
            if (failure->status == SKERRY_ERROR_NOT_FOUND) failure->status = SKERRY_ERROR_CORRUPT;
            return reporter.fail(failure->status == SKERRY_ERROR_CORRUPT ? SKERRY_ERROR_CORRUPT : SKERRY_ERROR_REMOTE,
                                 failure->status == SKERRY_ERROR_CORRUPT ? "object missing or damaged: " + hex
                                                                         : failure->text);
        }
        {
            std::lock_guard lock(storage->remote.mutex);
            Database* remote = storage->remote_database(error);
            // The remote's row gets publish 0 and published 1, so if that folder is later opened
            // as a repository of its own, its flush does not try to pass the item on. Repeating
            // the insert after an interrupted flush changes nothing.
            if (remote == nullptr || !insert_item(*remote, row.partition, row.hash, row.context, row.size, false, true, error)) {
                return reporter.fail(SKERRY_ERROR_REMOTE, error);
            }
        }
        // Taken only after the block above has released the remote mutex, and held until the end
        // of this pass of the loop.
        std::lock_guard lock(storage->local.mutex);
        if (!mark_published(*storage->local.database, row, error)) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    }
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_close(const skerry_globals_t* globals, const skerry_storage_handle_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_storage_close needs globals and a request");
    }
    // Declared outside the locked block so that the storage, and with it the databases, is not
    // destroyed while `handles_mutex` is held; closing a database can take time and would hold up
    // the calls on all other handles.
    std::shared_ptr<Storage> closing;
    {
        std::lock_guard lock(handles_mutex);
        const auto it = handles.find(request->handle);
        // Closing the same handle a second time ends here, because the first close erased its
        // entry.
        if (it == handles.end()) return reporter.fail(SKERRY_ERROR_NOT_FOUND, "unknown storage handle");
        closing = std::move(it->second);
        // From here on new calls with this handle are refused. Close does not flush: items still
        // waiting keep their rows in the local database, and a flush after a later open with a
        // remote publishes them.
        handles.erase(it);
    }
    // Calls still running on this handle hold their own reference; the
    // databases close when the last of them ends.
    closing.reset();
    return reporter.finish(SKERRY_OK);
}

}  // extern "C"

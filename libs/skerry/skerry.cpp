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

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"

#include <sqlite3.h>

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

namespace {

constexpr std::uint64_t kChunkSize = 1u << 20;
constexpr std::uint64_t kDefaultTimeoutSeconds = 60;
constexpr std::string_view kFileScheme = "file://";

// One call's way back to its caller.
struct Reporter {
    skerry_callback_t callback;
    std::uint64_t user_data;

    void send(const skerry_event_t& event) const {
        if (callback != nullptr) callback(&event, user_data);
    }
    void message(std::string_view text) const {
        skerry_event_t event{};
        event.message.kind = SKERRY_EVENT_MESSAGE;
        event.message.text = {text.empty() ? nullptr : text.data(), text.size()};
        send(event);
    }
    std::int32_t finish(std::int32_t status) const {
        skerry_event_t event{};
        event.status.kind = SKERRY_EVENT_STATUS;
        event.status.status = status;
        send(event);
        return status;
    }
    std::int32_t fail(std::int32_t status, std::string_view text) const {
        message(text);
        return finish(status);
    }
};

std::string to_std(const skerry_string_t& text) {
    if (text.ptr == nullptr || text.len == 0) return {};
    return std::string(text.ptr, text.len);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string to_hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xf];
    }
    return out;
}

skerry_hash_t sha256_of(const void* data, std::uint64_t size) {
    const auto hex = tovel::sha256_hex({static_cast<const std::byte*>(data), static_cast<std::size_t>(size)});
    skerry_hash_t hash{};
    for (std::size_t i = 0; i < 32; ++i) {
        hash.bytes[i] = static_cast<std::uint8_t>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
    }
    return hash;
}

fs::path object_path(const fs::path& skerry_folder, const skerry_hash_t& hash) {
    const auto hex = to_hex(hash.bytes, 32);
    return skerry_folder / "objects" / hex.substr(0, 2) / hex;
}

// One SQLite connection with its statements; not thread-safe on its own.
class Database {
public:
    ~Database() {
        if (db_ != nullptr) sqlite3_close_v2(db_);
    }

    // Opens (creating when needed) the storage database of a ".skerry" folder.
    static std::unique_ptr<Database> open(const fs::path& skerry_folder, std::uint64_t timeout_seconds,
                                          std::string& error) {
        auto database = std::unique_ptr<Database>(new Database());
        const auto path = (skerry_folder / "storage.db").string();
        if (sqlite3_open_v2(path.c_str(), &database->db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            error = "could not open storage database " + path + ": " +
                    (database->db_ ? sqlite3_errmsg(database->db_) : "out of memory");
            return nullptr;
        }
        database->timeout_ = std::chrono::seconds(std::min<std::uint64_t>(timeout_seconds, 3600));
        sqlite3_busy_timeout(database->db_, static_cast<int>(database->timeout_.count() * 1000));
        static constexpr const char* kSetup =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS items("
            " partition BLOB NOT NULL, hash BLOB NOT NULL, context BLOB NOT NULL,"
            " size INTEGER NOT NULL, publish INTEGER NOT NULL, published INTEGER NOT NULL,"
            " PRIMARY KEY(partition, hash, context)) WITHOUT ROWID;";
        if (!database->exec(kSetup, error)) return nullptr;
        return database;
    }

    bool exec(const char* sql, std::string& error) {
        char* message = nullptr;
        int rc;
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while ((rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message)) != SQLITE_OK && is_busy(rc) &&
               std::chrono::steady_clock::now() < deadline) {
            sqlite3_free(message);
            message = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (rc != SQLITE_OK) {
            error = std::string("storage database: ") + (message ? message : sqlite3_errmsg(db_));
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // Records an item; a second put of the same item only widens `publish`.
    bool insert(const skerry_id_t& partition, const skerry_hash_t& hash, const skerry_id_t& context,
                std::uint64_t size, bool publish, bool published, std::string& error) {
        static constexpr const char* kSql =
            "INSERT INTO items(partition, hash, context, size, publish, published) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT(partition, hash, context) DO UPDATE SET publish = max(publish, excluded.publish), "
            "published = max(published, excluded.published)";
        sqlite3_stmt* statement = prepare(kSql, error);
        if (statement == nullptr) return false;
        sqlite3_bind_blob(statement, 1, partition.bytes, 16, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, hash.bytes, 32, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, context.bytes, 16, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(size));
        sqlite3_bind_int(statement, 5, publish ? 1 : 0);
        sqlite3_bind_int(statement, 6, published ? 1 : 0);
        return step_done(statement, error);
    }

    // 1 when the item is recorded, 0 when not, -1 on error.
    int contains(const skerry_id_t& partition, const skerry_hash_t& hash, const skerry_id_t& context,
                 std::string& error) {
        sqlite3_stmt* statement =
            prepare("SELECT 1 FROM items WHERE partition = ?1 AND hash = ?2 AND context = ?3", error);
        if (statement == nullptr) return -1;
        sqlite3_bind_blob(statement, 1, partition.bytes, 16, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, hash.bytes, 32, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, context.bytes, 16, SQLITE_STATIC);
        const int rc = step(statement);
        sqlite3_finalize(statement);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) return 0;
        error = std::string("storage database: ") + sqlite3_errmsg(db_);
        return -1;
    }

    struct Row {
        skerry_id_t partition;
        skerry_hash_t hash;
        skerry_id_t context;
        std::uint64_t size;
    };

    bool unpublished(std::vector<Row>& rows, std::string& error) {
        sqlite3_stmt* statement =
            prepare("SELECT partition, hash, context, size FROM items WHERE publish = 1 AND published = 0", error);
        if (statement == nullptr) return false;
        int rc;
        while ((rc = step(statement)) == SQLITE_ROW) {
            Row row{};
            if (!copy_blob(statement, 0, row.partition.bytes, 16) || !copy_blob(statement, 1, row.hash.bytes, 32) ||
                !copy_blob(statement, 2, row.context.bytes, 16)) {
                continue;  // a row written by something else; not ours to publish
            }
            row.size = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 3));
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            error = std::string("storage database: ") + sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    bool mark_published(const Row& row, std::string& error) {
        sqlite3_stmt* statement = prepare(
            "UPDATE items SET published = 1 WHERE partition = ?1 AND hash = ?2 AND context = ?3", error);
        if (statement == nullptr) return false;
        sqlite3_bind_blob(statement, 1, row.partition.bytes, 16, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, row.hash.bytes, 32, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, row.context.bytes, 16, SQLITE_STATIC);
        return step_done(statement, error);
    }

private:
    Database() = default;

    sqlite3_stmt* prepare(const char* sql, std::string& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            error = std::string("storage database: ") + sqlite3_errmsg(db_);
            return nullptr;
        }
        return statement;
    }

    static bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

    // The busy handler does not cover every wait between processes (WAL
    // recovery, a checkpoint in progress); those are retried here until the
    // repository's timeout. A statement that already returned rows is never
    // restarted, so no row is seen twice.
    int step(sqlite3_stmt* statement) {
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        bool produced = false;
        while (true) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) produced = true;
            if (!is_busy(rc) || produced || std::chrono::steady_clock::now() >= deadline) return rc;
            sqlite3_reset(statement);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool step_done(sqlite3_stmt* statement, std::string& error) {
        const int rc = step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            error = std::string("storage database: ") + sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    static bool copy_blob(sqlite3_stmt* statement, int column, std::uint8_t* out, int size) {
        if (sqlite3_column_bytes(statement, column) != size) return false;
        std::memcpy(out, sqlite3_column_blob(statement, column), static_cast<std::size_t>(size));
        return true;
    }

    sqlite3* db_ = nullptr;
    std::chrono::seconds timeout_{kDefaultTimeoutSeconds};
};

// A database shared by the threads of one handle.
struct GuardedDatabase {
    std::mutex mutex;
    std::unique_ptr<Database> database;
};

struct Storage {
    fs::path skerry_folder;
    std::uint64_t timeout_seconds = kDefaultTimeoutSeconds;
    GuardedDatabase local;
    std::optional<fs::path> remote_folder;  // the remote's ".skerry" folder
    GuardedDatabase remote;                 // opened on first use

    // Opens the remote's database on first use, creating the remote folder.
    Database* remote_database(std::string& error) {
        if (remote.database) return remote.database.get();
        std::error_code ec;
        fs::create_directories(*remote_folder, ec);
        if (ec) {
            error = "could not create remote folder " + remote_folder->string() + ": " + ec.message();
            return nullptr;
        }
        remote.database = Database::open(*remote_folder, timeout_seconds, error);
        return remote.database.get();
    }
};

std::mutex handles_mutex;
std::unordered_map<std::uint64_t, std::shared_ptr<Storage>> handles;
std::atomic<std::uint64_t> next_handle{1};

std::shared_ptr<Storage> find_storage(std::uint64_t handle) {
    std::lock_guard lock(handles_mutex);
    const auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second;
}

std::uint64_t timeout_of(const skerry_globals_t* globals) {
    return globals->timeout_seconds == 0 ? kDefaultTimeoutSeconds : globals->timeout_seconds;
}

// Installs `bytes` as the object of `hash`, unless a complete one is there.
bool install_object(const fs::path& skerry_folder, const skerry_hash_t& hash, const void* data, std::uint64_t size,
                    std::string& error) {
    const auto path = object_path(skerry_folder, hash);
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == size && !ec) return true;
    const auto result = tovel::write_file_atomically(
        path, {static_cast<const std::byte*>(data), static_cast<std::size_t>(size)},
        {.create_parent_folders = true, .existing_target_counts_as_installed = true});
    if (!result.ok()) {
        error = "could not write object " + path.string() + ": " + result.error.message();
        return false;
    }
    return true;
}

// Reads an object and checks it against its name; a damaged object is no answer.
std::optional<std::vector<std::byte>> read_verified_object(const fs::path& skerry_folder,
                                                           const skerry_hash_t& hash) {
    auto bytes = tovel::read_file_bytes(object_path(skerry_folder, hash));
    if (!bytes) return std::nullopt;
    const auto actual = sha256_of(bytes->data(), bytes->size());
    if (std::memcmp(actual.bytes, hash.bytes, 32) != 0) return std::nullopt;
    return bytes;
}

// Checks the arguments of a call on an open storage and finds the storage.
// On failure the failure has been reported and `failed` holds its status.
template <typename Request>
std::shared_ptr<Storage> storage_for_call(const Reporter& reporter, const skerry_globals_t* globals,
                                          const Request* request, const char* call, std::int32_t& failed) {
    bool valid = globals != nullptr && request != nullptr;
    if constexpr (requires { request->items; }) valid = valid && (request->count == 0 || request->items != nullptr);
    if (!valid) {
        failed = reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, std::string(call) + " needs globals and a whole request");
        return nullptr;
    }
    auto storage = find_storage(request->handle);
    if (!storage) failed = reporter.fail(SKERRY_ERROR_NOT_FOUND, "unknown storage handle");
    return storage;
}

std::int32_t not_supported(const char* name, uint64_t user_data, skerry_callback_t callback) {
    return Reporter{callback, user_data}.fail(SKERRY_ERROR_NOT_SUPPORTED, std::string(name) + " is not supported yet");
}

}  // namespace

extern "C" {

int32_t skerry_repository_create(const skerry_globals_t* globals, const skerry_repository_create_request_t* request,
                                 uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_repository_create needs globals and a request");
    }
    const auto repository = to_std(globals->repository_path);
    if (repository.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");
    const fs::path skerry_folder = fs::path(repository) / ".skerry";
    std::error_code ec;
    fs::create_directories(repository, ec);
    if (ec) return reporter.fail(SKERRY_ERROR_IO, "could not create " + repository + ": " + ec.message());
    // create_directory answers false for an existing folder: of two processes
    // creating the same repository exactly one wins.
    if (!fs::create_directory(skerry_folder, ec)) {
        if (ec) return reporter.fail(SKERRY_ERROR_IO, "could not create " + skerry_folder.string() + ": " + ec.message());
        return reporter.fail(SKERRY_ERROR_ALREADY_EXISTS, "Repository already exists: " + repository);
    }
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    };
    const std::string config = "format = 1\nname = " + quoted(to_std(request->name)) +
                               "\ndescription = " + quoted(to_std(request->description)) + "\n";
    const auto written = tovel::write_file_atomically(
        skerry_folder / "config.toml", {reinterpret_cast<const std::byte*>(config.data()), config.size()});
    if (!written.ok()) return reporter.fail(SKERRY_ERROR_IO, "could not write config.toml: " + written.error.message());
    std::string error;
    if (!Database::open(skerry_folder, timeout_of(globals), error)) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_open(const skerry_globals_t* globals, const skerry_storage_open_request_t* request,
                            uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_storage_open needs globals and a request");
    }
    std::string repository = to_std(request->repository_path);
    if (repository.empty()) repository = to_std(globals->repository_path);
    if (repository.empty()) return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "no repository path");

    auto storage = std::make_shared<Storage>();
    storage->skerry_folder = fs::path(repository) / ".skerry";
    storage->timeout_seconds = timeout_of(globals);
    std::error_code ec;
    if (!fs::is_directory(storage->skerry_folder, ec)) {
        return reporter.fail(SKERRY_ERROR_NOT_FOUND, "not a skerry repository: " + repository);
    }
    const auto remote_url = to_std(request->remote_url);
    if (request->use_remote != 0 && !remote_url.empty()) {
        if (!remote_url.starts_with(kFileScheme) || remote_url.size() == kFileScheme.size()) {
            return reporter.fail(SKERRY_ERROR_NOT_SUPPORTED,
                                 "remote URL is not supported yet (only file:// folders): " + remote_url);
        }
        fs::path remote_root(remote_url.substr(kFileScheme.size()));
        if (!remote_root.is_absolute()) {
            return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "a file:// remote must name an absolute folder: " +
                                                                    remote_url);
        }
        storage->remote_folder = remote_root.lexically_normal() / ".skerry";
    }
    std::string error;
    storage->local.database = Database::open(storage->skerry_folder, storage->timeout_seconds, error);
    if (!storage->local.database) return reporter.fail(SKERRY_ERROR_DATABASE, error);

    const std::uint64_t handle = next_handle.fetch_add(1);
    {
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
    for (std::uint64_t i = 0; i < request->count; ++i) {
        const auto& item = request->items[i];
        skerry_event_t event{};
        event.put_result.kind = SKERRY_EVENT_PUT_RESULT;
        event.put_result.item_index = i;
        event.put_result.context_id = item.context;
        std::string error;
        std::int32_t status = SKERRY_OK;
        if (item.size > 0 && item.data == nullptr) {
            status = SKERRY_ERROR_INVALID_ARGUMENT;
            error = "put item without bytes";
        } else {
            const auto hash = sha256_of(item.data, item.size);
            event.put_result.content_hash = hash;
            if (!install_object(storage->skerry_folder, hash, item.data, item.size, error)) {
                status = SKERRY_ERROR_IO;
            } else {
                std::lock_guard lock(storage->local.mutex);
                if (!storage->local.database->insert(item.partition, hash, item.context, item.size, item.publish != 0,
                                                     false, error)) {
                    status = SKERRY_ERROR_DATABASE;
                }
            }
        }
        event.put_result.status = status;
        reporter.send(event);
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
        skerry_event_t event{};
        event.get.item_index = i;
        event.get.content_hash = item.content_hash;
        event.get.context_id = item.context;

        std::string error;
        std::int32_t status = SKERRY_ERROR_NOT_FOUND;
        std::optional<std::vector<std::byte>> bytes;
        int known;
        {
            std::lock_guard lock(storage->local.mutex);
            known = storage->local.database->contains(item.partition, item.content_hash, item.context, error);
        }
        if (known < 0) {
            status = SKERRY_ERROR_DATABASE;
        } else if (known == 1) {
            bytes = read_verified_object(storage->skerry_folder, item.content_hash);
            status = bytes ? SKERRY_OK : SKERRY_ERROR_CORRUPT;
        } else if (storage->remote_folder && item.local_only == 0 && globals->offline == 0) {
            int remote_known;
            {
                std::lock_guard lock(storage->remote.mutex);
                Database* remote = storage->remote_database(error);
                remote_known = remote ? remote->contains(item.partition, item.content_hash, item.context, error) : -1;
            }
            if (remote_known < 0) {
                status = SKERRY_ERROR_REMOTE;
            } else if (remote_known == 1) {
                bytes = read_verified_object(*storage->remote_folder, item.content_hash);
                status = bytes ? SKERRY_OK : SKERRY_ERROR_CORRUPT;
                // Keep a local copy so the next get needs no remote; a failure
                // here costs only that.
                if (bytes && install_object(storage->skerry_folder, item.content_hash, bytes->data(), bytes->size(),
                                            error)) {
                    std::lock_guard lock(storage->local.mutex);
                    storage->local.database->insert(item.partition, item.content_hash, item.context, bytes->size(),
                                                    false, true, error);
                }
            }
        }

        if (bytes) {
            event.get.kind = SKERRY_EVENT_GET_SIZE;
            event.get.value = bytes->size();
            reporter.send(event);
            for (std::uint64_t offset = 0; offset < bytes->size(); offset += kChunkSize) {
                event.get.kind = SKERRY_EVENT_GET_CHUNK;
                event.get.value = offset;
                event.get.data = reinterpret_cast<const std::uint8_t*>(bytes->data()) + offset;
                event.get.length = std::min<std::uint64_t>(kChunkSize, bytes->size() - offset);
                reporter.send(event);
            }
            event.get.data = nullptr;
            event.get.length = 0;
        }
        event.get.kind = SKERRY_EVENT_GET_STATUS;
        event.get.value = static_cast<std::uint32_t>(status);
        reporter.send(event);
    }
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
    std::vector<Database::Row> rows;
    {
        std::lock_guard lock(storage->local.mutex);
        if (!storage->local.database->unpublished(rows, error)) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    }
    for (const auto& row : rows) {
        auto bytes = read_verified_object(storage->skerry_folder, row.hash);
        if (!bytes) {
            return reporter.fail(SKERRY_ERROR_CORRUPT, "object missing or damaged: " + to_hex(row.hash.bytes, 32));
        }
        // Object first, then the remote's row, then the local mark: a crash
        // anywhere in between only repeats work on the next flush.
        if (!install_object(*storage->remote_folder, row.hash, bytes->data(), bytes->size(), error)) {
            return reporter.fail(SKERRY_ERROR_REMOTE, error);
        }
        {
            std::lock_guard lock(storage->remote.mutex);
            Database* remote = storage->remote_database(error);
            if (remote == nullptr || !remote->insert(row.partition, row.hash, row.context, row.size, false, true, error)) {
                return reporter.fail(SKERRY_ERROR_REMOTE, error);
            }
        }
        std::lock_guard lock(storage->local.mutex);
        if (!storage->local.database->mark_published(row, error)) return reporter.fail(SKERRY_ERROR_DATABASE, error);
    }
    return reporter.finish(SKERRY_OK);
}

int32_t skerry_storage_close(const skerry_globals_t* globals, const skerry_storage_handle_request_t* request,
                             uint64_t user_data, skerry_callback_t callback) {
    const Reporter reporter{callback, user_data};
    if (globals == nullptr || request == nullptr) {
        return reporter.fail(SKERRY_ERROR_INVALID_ARGUMENT, "skerry_storage_close needs globals and a request");
    }
    std::shared_ptr<Storage> closing;
    {
        std::lock_guard lock(handles_mutex);
        const auto it = handles.find(request->handle);
        if (it == handles.end()) return reporter.fail(SKERRY_ERROR_NOT_FOUND, "unknown storage handle");
        closing = std::move(it->second);
        handles.erase(it);
    }
    // Calls still running on this handle hold their own reference; the
    // databases close when the last of them ends.
    closing.reset();
    return reporter.finish(SKERRY_OK);
}

#define SKERRY_NOT_SUPPORTED(name, request_type)                                                      \
    int32_t name(const skerry_globals_t*, const request_type*, uint64_t user_data, skerry_callback_t callback) { \
        return not_supported(#name, user_data, callback);                                              \
    }

SKERRY_NOT_SUPPORTED(skerry_repository_status, skerry_repository_status_request_t)
SKERRY_NOT_SUPPORTED(skerry_repository_clone, skerry_repository_clone_request_t)
SKERRY_NOT_SUPPORTED(skerry_shared_store_create, skerry_shared_store_create_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_create, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_switch, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_list, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_metadata_get, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_metadata_set, skerry_branch_metadata_set_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_push, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_archive, skerry_branch_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_diff, skerry_branch_pair_request_t)
SKERRY_NOT_SUPPORTED(skerry_branch_merge_into, skerry_branch_pair_request_t)
SKERRY_NOT_SUPPORTED(skerry_file_info, skerry_file_request_t)
SKERRY_NOT_SUPPORTED(skerry_file_stage, skerry_file_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_commit, skerry_revision_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_sync, skerry_revision_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_history, skerry_revision_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_info, skerry_revision_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_diff, skerry_revision_request_t)
SKERRY_NOT_SUPPORTED(skerry_revision_restore, skerry_revision_request_t)

#undef SKERRY_NOT_SUPPORTED

}  // extern "C"

/*
 * Carries each call's results back through a callback, converts between hashes and hex text, and
 * wraps one SQLite connection for the store. `Database::open` creates the tables and returns the
 * connection; `Statement` and `Transaction` borrow it by reference, so they must be gone before
 * the `Database` is. Waiting for other processes happens at two levels: SQLite's own busy handler,
 * and retry loops in `exec` and `step` that run up to the same timeout. Database errors travel as
 * text in a string, not as exceptions.
 */
#include "libs/skerry/skerry_common.hpp"

#include "libs/base/sha256.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

namespace skerry {

void Reporter::message(std::string_view text) const {
    skerry_event_t event{};
    event.message.kind = SKERRY_EVENT_MESSAGE;
    event.message.text = view_of(text);
    send(event);
}

// Hands the status back after sending it, so an entry point can end with `return
// reporter.finish(...)` and its return value matches the event.
std::int32_t Reporter::finish(std::int32_t status) const {
    skerry_event_t event{};
    event.status.kind = SKERRY_EVENT_STATUS;
    event.status.status = status;
    send(event);
    return status;
}

// Copies the text, so the result outlives the caller's buffer. A null pointer gives an empty
// string whatever the length says.
std::string to_std(const skerry_string_t& text) {
    if (text.ptr == nullptr || text.len == 0) return {};
    return std::string(text.ptr, text.len);
}

// Writes two digits per byte, high half first: 0x3f becomes "3f".
std::string to_hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xf];
    }
    return out;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Two digits make one byte: "a7" gives 10 << 4 | 7 = 167. Upper-case digits are accepted too. An
// empty head or parent text becomes the zero hash, which is how events show that there is none.
skerry_hash_t hash_of_hex(std::string_view hex) {
    skerry_hash_t hash{};
    if (hex.size() != 64) return hash;
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value(hex[2 * i]);
        const int low = hex_value(hex[2 * i + 1]);
        if (high < 0 || low < 0) return skerry_hash_t{};
        hash.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return hash;
}

bool is_zero(const skerry_hash_t& hash) {
    return std::all_of(std::begin(hash.bytes), std::end(hash.bytes), [](std::uint8_t b) { return b == 0; });
}

skerry_hash_t sha256_of(const void* data, std::uint64_t size) {
    return hash_of_hex(tovel::sha256_hex({static_cast<const std::byte*>(data), static_cast<std::size_t>(size)}));
}

std::uint64_t timeout_of(const skerry_globals_t* globals) {
    return globals->timeout_seconds == 0 ? kDefaultTimeoutSeconds : globals->timeout_seconds;
}

std::int64_t now_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// `sqlite3_close_v2` accepts a connection that still has unfinalized statements and postpones the
// real close until they are gone.
Database::~Database() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& skerry_folder, std::uint64_t timeout_seconds,
                                         std::string& error) {
    auto database = std::unique_ptr<Database>(new Database());
    const auto path = (skerry_folder / "storage.db").string();
    // SQLite usually hands back a handle even when opening fails. It is already stored in `db_`,
    // so the destructor closes it on the early return.
    if (sqlite3_open_v2(path.c_str(), &database->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = "could not open storage database " + path + ": " +
                (database->db_ ? sqlite3_errmsg(database->db_) : "out of memory");
        return nullptr;
    }
    // The cap of one hour keeps the millisecond count below within an `int`: 3600 * 1000 =
    // 3,600,000.
    database->timeout_ = std::chrono::seconds(std::min<std::uint64_t>(timeout_seconds, 3600));
    sqlite3_busy_timeout(database->db_, static_cast<int>(database->timeout_.count() * 1000));
    // Hashes are kept as 64 lowercase hex digits. A branch's head is NULL
    // until its first revision. `worktree` records what the working folder
    // held when it was last laid out or committed, so unchanged files need no
    // hashing; `staging` holds what the next commit changes (NULL hash: delete).
    static constexpr const char* kSetup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS items("
        " partition BLOB NOT NULL, hash BLOB NOT NULL, context BLOB NOT NULL,"
        " size INTEGER NOT NULL, publish INTEGER NOT NULL, published INTEGER NOT NULL,"
        " PRIMARY KEY(partition, hash, context)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS branches(name TEXT PRIMARY KEY, head TEXT, description TEXT NOT NULL,"
        " author TEXT NOT NULL, created_at INTEGER NOT NULL, archived INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS revisions(key TEXT PRIMARY KEY, number INTEGER NOT NULL, parent TEXT,"
        " second_parent TEXT, tree TEXT NOT NULL, author TEXT NOT NULL, created_at INTEGER NOT NULL,"
        " message TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS metadata(branch TEXT NOT NULL, key TEXT NOT NULL, type INTEGER NOT NULL,"
        " value TEXT NOT NULL, PRIMARY KEY(branch, key));"
        "CREATE TABLE IF NOT EXISTS staging(path TEXT PRIMARY KEY, hash TEXT, size INTEGER NOT NULL,"
        " mtime INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS worktree(path TEXT PRIMARY KEY, hash TEXT NOT NULL, size INTEGER NOT NULL,"
        " mtime INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    // A retry inside `exec` starts the whole script again, which works because tables are created
    // only if absent.
    if (!database->exec(kSetup, error)) return nullptr;
    return database;
}

// The SQL runs at least once, as the deadline is checked only after a busy answer.
bool Database::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    int rc;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while ((rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message)) != SQLITE_OK && is_busy(rc) &&
           std::chrono::steady_clock::now() < deadline) {
        // Each failed attempt may allocate its own message; without this free the next attempt
        // would overwrite the pointer and leak it.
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

sqlite3_stmt* Database::prepare(const char* sql, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        error = last_error();
        return nullptr;
    }
    return statement;
}

// The busy handler does not cover every wait between processes (WAL recovery,
// a checkpoint in progress); those are retried here.
int Database::step(sqlite3_stmt* statement) {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    bool produced = false;
    while (true) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) produced = true;
        if (!is_busy(rc) || produced || std::chrono::steady_clock::now() >= deadline) return rc;
        // The statement has to be reset before it can run again. Bindings survive a reset, so the
        // caller need not bind twice.
        sqlite3_reset(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Takes ownership of the statement: it is finalized on success and failure alike, and the caller
// must not touch it afterwards.
bool Database::step_done(sqlite3_stmt* statement, std::string& error) {
    const int rc = step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        error = last_error();
        return false;
    }
    return true;
}

std::string Database::last_error() const { return std::string("storage database: ") + sqlite3_errmsg(db_); }

// A failed prepare leaves `statement_` null and the reason in `error_`. The binds then do nothing
// and `step` returns SQLITE_MISUSE, so callers can chain binds and check only the final result.
Statement::Statement(Database& database, const char* sql) : database_(database) {
    statement_ = database.prepare(sql, error_);
}

Statement::~Statement() {
    if (statement_ != nullptr) sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::string_view text) {
    if (statement_ != nullptr) {
        // A null pointer would bind SQL NULL, so such a view is bound as empty text.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which lets a temporary be passed.
        sqlite3_bind_text(statement_, index, text.data() == nullptr ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (statement_ != nullptr) sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (statement_ != nullptr) sqlite3_bind_null(statement_, index);
    return *this;
}

int Statement::step() {
    if (statement_ == nullptr) return SQLITE_MISUSE;
    const int rc = database_.step(statement_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = database_.last_error();
    return rc;
}

// Rows are stepped over and dropped, so this suits statements that are run for their effect.
bool Statement::run() {
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE && error_.empty()) error_ = database_.last_error();
    return rc == SQLITE_DONE;
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length.
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// IMMEDIATE takes the write lock at the start, so no other writer can change what is read inside
// the transaction before it commits.
Transaction::Transaction(Database& database) : database_(database) { ok_ = database_.exec("BEGIN IMMEDIATE", error_); }

Transaction::~Transaction() {
    if (ok_ && !done_) {
        std::string ignored;
        database_.exec("ROLLBACK", ignored);
    }
}

// A failed COMMIT leaves `done_` false, so the destructor still rolls back. A second call after a
// success returns false.
bool Transaction::commit() {
    if (!ok_ || done_) return false;
    done_ = database_.exec("COMMIT", error_);
    return done_;
}

}  // namespace skerry

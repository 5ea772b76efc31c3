// Pieces every call of the store shares: the way back to the caller, the
// SQLite connection with its busy retry, and hash texts. Private to libs/skerry.
#pragma once

#include "libs/skerry/skerry.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace skerry {

inline constexpr std::uint64_t kDefaultTimeoutSeconds = 60;
inline constexpr std::uint64_t kChunkSize = 1u << 20;
inline constexpr std::string_view kFileScheme = "file://";

// One call's way back to its caller.
struct Reporter {
    skerry_callback_t callback;
    std::uint64_t user_data;

    void send(const skerry_event_t& event) const {
        if (callback != nullptr) callback(&event, user_data);
    }
    void message(std::string_view text) const;
    std::int32_t finish(std::int32_t status) const;
    std::int32_t fail(std::int32_t status, std::string_view text) const {
        message(text);
        return finish(status);
    }
};

// A failure on its way to the caller: the status and the message text.
struct Failure {
    std::int32_t status;
    std::string text;
};

std::string to_std(const skerry_string_t& text);
inline skerry_string_t view_of(std::string_view text) { return {text.empty() ? nullptr : text.data(), text.size()}; }
std::string to_hex(const std::uint8_t* bytes, std::size_t count);
inline std::string hex_of(const skerry_hash_t& hash) { return to_hex(hash.bytes, 32); }
// 64 hex digits to a hash; all zero for any other text.
skerry_hash_t hash_of_hex(std::string_view hex);
bool is_zero(const skerry_hash_t& hash);
// SHA-256 of bytes as a hash record.
skerry_hash_t sha256_of(const void* data, std::uint64_t size);

std::uint64_t timeout_of(const skerry_globals_t* globals);
std::int64_t now_milliseconds();

// One SQLite connection; not thread-safe on its own.
class Database {
public:
    ~Database();

    // Opens (creating when needed) the database of a ".skerry" folder with
    // every table of the store.
    static std::unique_ptr<Database> open(const std::filesystem::path& skerry_folder, std::uint64_t timeout_seconds,
                                          std::string& error);

    bool exec(const char* sql, std::string& error);
    sqlite3_stmt* prepare(const char* sql, std::string& error);
    // Steps with retries while another process holds the database, until the
    // repository's timeout; a statement that already returned rows is never
    // restarted, so no row is seen twice.
    int step(sqlite3_stmt* statement);
    bool step_done(sqlite3_stmt* statement, std::string& error);
    std::string last_error() const;
    sqlite3* handle() const { return db_; }

private:
    Database() = default;
    static bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

    sqlite3* db_ = nullptr;
    std::chrono::seconds timeout_{kDefaultTimeoutSeconds};
};

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(Database& database, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    const std::string& error() const { return error_; }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind_null(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    bool run();  // steps to the end; false with error() on failure
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool is_null(int column) const;

private:
    Database& database_;
    sqlite3_stmt* statement_ = nullptr;
    std::string error_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    bool commit();

private:
    Database& database_;
    bool ok_ = false;
    bool done_ = false;
    std::string error_;
};

}  // namespace skerry

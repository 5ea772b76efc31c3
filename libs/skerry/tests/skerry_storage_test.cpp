#include "libs/skerry/skerry.h"

#include "libs/base/sha256.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

extern "C" int skerry_header_check_c(void);

namespace {

TEST(SkerryHeader, UsableFromC) { EXPECT_EQ(skerry_header_check_c(), 0); }

// Everything one call reported, in order.
struct Recorded {
    std::vector<int> kinds;
    int status = -1;
    std::string message;
    std::uint64_t handle = 0;
    skerry_hash_t put_hash{};
    int put_status = -1;
    int get_status = -1;
    std::vector<std::uint8_t> bytes;
};

void record(const skerry_event_t* event, uint64_t user_data) {
    auto& r = *reinterpret_cast<Recorded*>(user_data);
    r.kinds.push_back(event->kind);
    switch (event->kind) {
        case SKERRY_EVENT_MESSAGE: r.message.assign(event->message.text.ptr, event->message.text.len); break;
        case SKERRY_EVENT_STATUS: r.status = event->status.status; break;
        case SKERRY_EVENT_STORE_HANDLE: r.handle = event->store_handle.handle; break;
        case SKERRY_EVENT_PUT_RESULT:
            r.put_hash = event->put_result.content_hash;
            r.put_status = event->put_result.status;
            break;
        case SKERRY_EVENT_GET_SIZE: r.bytes.assign(event->get.value, 0); break;
        case SKERRY_EVENT_GET_CHUNK:
            if (r.bytes.size() < event->get.value + event->get.length) r.bytes.resize(event->get.value + event->get.length);
            std::memcpy(r.bytes.data() + event->get.value, event->get.data, event->get.length);
            break;
        case SKERRY_EVENT_GET_STATUS: r.get_status = static_cast<std::int32_t>(event->get.value); break;
        default: break;
    }
}

uint64_t user(Recorded& r) { return reinterpret_cast<uint64_t>(&r); }

skerry_string_t view(const std::string& text) { return {text.empty() ? nullptr : text.data(), text.size()}; }

skerry_id_t id_of(std::uint8_t seed) {
    skerry_id_t id{};
    std::memset(id.bytes, seed, sizeof id.bytes);
    return id;
}

std::string hex_of(const skerry_hash_t& hash) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : hash.bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    }
    return out;
}

class Repository {
public:
    Repository(fs::path folder, std::string remote = {}) : folder_(std::move(folder)), text_(folder_.string()),
                                                           remote_(std::move(remote)) {
        globals_.repository_path = view(text_);
        globals_.offline = remote_.empty() ? 1 : 0;
        globals_.storage_caller = 1;
        globals_.timeout_seconds = 60;
        globals_.events_enabled = 1;
    }

    Recorded create() {
        Recorded r;
        const std::string name = "test", description = "test repository";
        skerry_repository_create_request_t request{};
        request.name = view(name);
        request.description = view(description);
        EXPECT_EQ(skerry_repository_create(&globals_, &request, user(r), record), r.status);
        return r;
    }

    Recorded open() {
        Recorded r;
        skerry_storage_open_request_t request{};
        request.repository_path = view(text_);
        if (!remote_.empty()) {
            request.remote_url = view(remote_);
            request.use_remote = 1;
        }
        EXPECT_EQ(skerry_storage_open(&globals_, &request, user(r), record), r.status);
        handle_ = r.handle;
        return r;
    }

    Recorded put(const std::string& bytes, skerry_id_t context = id_of(2)) {
        Recorded r;
        skerry_storage_put_item_t item{};
        item.version = 1;
        item.partition = id_of(1);
        item.context = context;
        item.data = bytes.empty() ? nullptr : bytes.data();
        item.size = bytes.size();
        item.publish = remote_.empty() ? 0 : 1;
        item.keep_local = 1;
        skerry_storage_put_request_t request{handle_, &item, 1};
        EXPECT_EQ(skerry_storage_put(&globals_, &request, user(r), record), r.status);
        return r;
    }

    Recorded get(const skerry_hash_t& hash, skerry_id_t context = id_of(2)) {
        Recorded r;
        skerry_storage_get_item_t item{};
        item.version = 1;
        item.partition = id_of(1);
        item.content_hash = hash;
        item.context = context;
        item.verify = 1;
        skerry_storage_get_request_t request{handle_, &item, 1};
        EXPECT_EQ(skerry_storage_get(&globals_, &request, user(r), record), r.status);
        return r;
    }

    Recorded flush() {
        Recorded r;
        skerry_storage_handle_request_t request{handle_};
        EXPECT_EQ(skerry_storage_flush(&globals_, &request, user(r), record), r.status);
        return r;
    }

    Recorded close() {
        Recorded r;
        skerry_storage_handle_request_t request{handle_};
        EXPECT_EQ(skerry_storage_close(&globals_, &request, user(r), record), r.status);
        return r;
    }

    const skerry_globals_t& globals() const { return globals_; }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    std::string text_;
    std::string remote_;
    skerry_globals_t globals_{};
    std::uint64_t handle_ = 0;
};

skerry_hash_t sha256_hash(const std::string& text) {
    const auto hex = tovel::sha256_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
    skerry_hash_t hash{};
    for (int i = 0; i < 32; ++i) hash.bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return hash;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class SkerryStorage : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("skerry-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(SkerryStorage, EventSequencesOfEachCall) {
    Repository repo(root_ / "repo");
    EXPECT_EQ(repo.create().kinds, (std::vector<int>{SKERRY_EVENT_STATUS}));
    const auto opened = repo.open();
    EXPECT_EQ(opened.kinds, (std::vector<int>{SKERRY_EVENT_STORE_HANDLE, SKERRY_EVENT_STATUS}));
    EXPECT_NE(opened.handle, 0u);

    const auto put = repo.put("hello");
    EXPECT_EQ(put.kinds, (std::vector<int>{SKERRY_EVENT_PUT_RESULT, SKERRY_EVENT_STATUS}));
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(put.put_status, 0);
    EXPECT_EQ(hex_of(put.put_hash), tovel::sha256_hex({reinterpret_cast<const std::byte*>("hello"), 5}));

    const auto got = repo.get(put.put_hash);
    EXPECT_EQ(got.kinds, (std::vector<int>{SKERRY_EVENT_GET_SIZE, SKERRY_EVENT_GET_CHUNK, SKERRY_EVENT_GET_STATUS,
                                           SKERRY_EVENT_STATUS}));
    EXPECT_EQ(got.get_status, 0);
    EXPECT_EQ(as_text(got.bytes), "hello");

    EXPECT_EQ(repo.flush().kinds, (std::vector<int>{SKERRY_EVENT_STATUS}));
    EXPECT_EQ(repo.close().kinds, (std::vector<int>{SKERRY_EVENT_STATUS}));

    // A failure names itself before its status.
    const auto again = repo.close();
    EXPECT_EQ(again.kinds, (std::vector<int>{SKERRY_EVENT_MESSAGE, SKERRY_EVENT_STATUS}));
    EXPECT_NE(again.status, 0);
}

TEST_F(SkerryStorage, CreatingAnExistingRepositoryReportsAlreadyExists) {
    Repository repo(root_ / "repo");
    EXPECT_EQ(repo.create().status, 0);
    const auto second = repo.create();
    EXPECT_EQ(second.status, SKERRY_ERROR_ALREADY_EXISTS);
    EXPECT_NE(second.message.find("already exists"), std::string::npos) << second.message;
}

TEST_F(SkerryStorage, OpenRefusesFoldersWithoutRepositoryAndUnsupportedRemotes) {
    Repository missing(root_ / "nothing");
    EXPECT_EQ(missing.open().status, SKERRY_ERROR_NOT_FOUND);

    Repository https(root_ / "repo", "https://example.invalid/r");
    https.create();
    const auto opened = https.open();
    EXPECT_EQ(opened.status, SKERRY_ERROR_NOT_SUPPORTED);
    EXPECT_NE(opened.message.find("https://example.invalid/r"), std::string::npos);
}

TEST_F(SkerryStorage, EmptyLargeAndMissingItems) {
    Repository repo(root_ / "repo");
    repo.create();
    repo.open();

    const auto empty = repo.put("");
    ASSERT_EQ(empty.status, 0);
    const auto got_empty = repo.get(empty.put_hash);
    EXPECT_EQ(got_empty.get_status, 0);
    EXPECT_TRUE(got_empty.bytes.empty());

    std::string large(3 * (1u << 20) + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
    const auto put = repo.put(large);
    const auto got = repo.get(put.put_hash);
    EXPECT_EQ(got.get_status, 0);
    EXPECT_EQ(as_text(got.bytes), large);

    // Same bytes under another context are another item.
    EXPECT_NE(repo.get(put.put_hash, id_of(9)).get_status, 0);
    const auto missing = repo.get(sha256_hash("never stored"));
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.get_status, 0);
    EXPECT_TRUE(missing.bytes.empty());
}

TEST_F(SkerryStorage, DamagedObjectIsNotReturned) {
    Repository repo(root_ / "repo");
    repo.create();
    repo.open();
    const auto put = repo.put("original bytes");
    const auto hex = hex_of(put.put_hash);
    std::ofstream(root_ / "repo" / ".skerry" / "objects" / hex.substr(0, 2) / hex, std::ios::trunc) << "tampered";
    const auto got = repo.get(put.put_hash);
    EXPECT_EQ(got.get_status, SKERRY_ERROR_CORRUPT);
    EXPECT_TRUE(got.bytes.empty());
}

TEST_F(SkerryStorage, ConcurrentPutsAndGetsOnOneHandle) {
    Repository repo(root_ / "repo");
    repo.create();
    repo.open();
    constexpr int kThreads = 8, kItems = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kItems; ++i) {
                // Half the items are shared by all threads, half are their own.
                const std::string bytes = (i % 2 ? "shared " : "own " + std::to_string(t) + " ") + std::to_string(i);
                const auto put = repo.put(bytes);
                const auto got = repo.get(put.put_hash);
                if (put.status != 0 || got.get_status != 0 || as_text(got.bytes) != bytes) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(SkerryStorage, TwoProcessesShareOneRepository) {
    Repository creator(root_ / "repo");
    ASSERT_EQ(creator.create().status, 0);

    constexpr int kItems = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each process opens its own handle; nothing SQLite holds crosses the fork.
            Repository repo(root_ / "repo");
            const auto opened = repo.open();
            int bad = opened.status != 0;
            if (bad) std::fprintf(stderr, "child %d open: %s\n", p, opened.message.c_str());
            for (int i = 0; i < kItems; ++i) {
                const std::string bytes = "item " + std::to_string(i) + (i % 3 ? " of " + std::to_string(p) : "");
                const auto put = repo.put(bytes);
                const auto got = repo.get(put.put_hash);
                if (put.status != 0 || got.get_status != 0 || as_text(got.bytes) != bytes) {
                    ++bad;
                    std::fprintf(stderr, "child %d item %d: put %d '%s', get %d '%s'\n", p, i, put.status,
                                 put.message.c_str(), got.get_status, got.message.c_str());
                }
            }
            repo.close();
            ::_exit(bad == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    creator.open();
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kItems; ++i) {
            const std::string bytes = "item " + std::to_string(i) + (i % 3 ? " of " + std::to_string(p) : "");
            EXPECT_EQ(as_text(creator.get(sha256_hash(bytes)).bytes), bytes);
        }
    }
}

TEST_F(SkerryStorage, FlushPublishesToFileRemoteForAFreshRepository) {
    const std::string remote = "file://" + (root_ / "remote").string();
    Repository writer(root_ / "writer", remote);
    writer.create();
    writer.open();
    const auto published = writer.put("published bytes");
    const auto kept = writer.put("never flushed");
    ASSERT_EQ(published.status, 0);

    Repository reader(root_ / "reader", remote);
    reader.create();
    reader.open();
    EXPECT_NE(reader.get(published.put_hash).get_status, 0) << "nothing is on the remote before a flush";

    EXPECT_EQ(writer.flush().status, 0);
    writer.close();
    const auto got = reader.get(published.put_hash);
    EXPECT_EQ(got.get_status, 0);
    EXPECT_EQ(as_text(got.bytes), "published bytes");

    // The fetched item is now local: it survives the remote going away.
    fs::remove_all(root_ / "remote");
    EXPECT_EQ(as_text(reader.get(published.put_hash).bytes), "published bytes");
    EXPECT_NE(reader.get(kept.put_hash).get_status, 0);
}


}  // namespace

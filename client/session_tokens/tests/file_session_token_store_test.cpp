/*
 * Tests the file store against real files in a temporary folder, and the helpers that save and
 * load by server. The fixture gives each test its own path and removes it afterwards; the folder
 * itself is left for the store to create. The cases cover replacing and deleting, permissions,
 * escaping, malformed files, concurrent writers and the default path.
 */
#include "client/session_tokens/file_session_token_store.hpp"
#include "client/session_tokens/session_tokens.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovel::client {
namespace {

namespace fs = std::filesystem;

class FileSessionTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's folders.
        root_ = fs::temp_directory_path() /
                ("tovel-session-tokens-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(root_);
        file_ = root_ / "vorn" / "session-tokens.json";
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string read_text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // Keeps the permission bits alone, without the file type.
        return info.st_mode & 0777;
    }

    fs::path root_;
    fs::path file_;
};

TEST_F(FileSessionTokenStoreTest, SaveLoadReplaceAndDeletePerAccount) {
    FileSessionTokenStore store(file_);
    EXPECT_EQ(store.load("https://a"), "");
    ASSERT_TRUE(store.save("https://a", "token-a"));
    ASSERT_TRUE(store.save("http://b:8080", "token-b"));
    ASSERT_TRUE(store.save("https://a", "token-a2"));
    EXPECT_EQ(store.load("https://a"), "token-a2");
    EXPECT_EQ(store.load("http://b:8080"), "token-b");

    ASSERT_TRUE(store.save("https://a", ""));
    EXPECT_EQ(store.load("https://a"), "");
    EXPECT_EQ(store.load("http://b:8080"), "token-b");
    // Deleting an account that was never stored succeeds.
    EXPECT_TRUE(store.save("https://never-stored", ""));

    // Reads the file itself, so a deleted account must be gone from disk and not merely hidden by
    // load.
    const auto document = nlohmann::json::parse(read_text(file_));
    EXPECT_EQ(document, nlohmann::json({{"http://b:8080", "token-b"}}));
}

TEST_F(FileSessionTokenStoreTest, FolderAndFileAreReadableOnlyByTheUser) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // would leave the test on failure.
    const mode_t previous = ::umask(0);  // even a permissive umask must not widen them
    FileSessionTokenStore store(file_);
    const bool saved = store.save("https://a", "secret");
    ::umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode_of(file_.parent_path()), 0700u);
    EXPECT_EQ(mode_of(file_), 0600u);
    // The second save puts a new file in place of the first, so the mode has to be right again.
    ASSERT_TRUE(store.save("https://b", "secret-b"));
    EXPECT_EQ(mode_of(file_), 0600u);
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "session-tokens.json");  // no temporary left behind
    }
}

TEST_F(FileSessionTokenStoreTest, TokensWithQuotesAndControlBytesRoundTrip) {
    FileSessionTokenStore store(file_);
    // A hex escape takes in all hex digits that follow, so \x01f is the single byte 0x1F; \xc3\xa9
    // is one two-byte UTF-8 character.
    const std::string token = "a\"b\\c\nd\te\x01f\xc3\xa9";
    ASSERT_TRUE(store.save("https://a\"quoted", token));
    EXPECT_EQ(store.load("https://a\"quoted"), token);
    EXPECT_TRUE(nlohmann::json::accept(read_text(file_)));
}

TEST_F(FileSessionTokenStoreTest, UnreadableFileReadsAsSignedOutAndIsKeptAsideOnSave) {
    // Four ways to be unreadable: broken syntax, an array instead of an object, a value that is no
    // string, and an empty file.
    const char* broken[] = {"{not json", "[\"a\"]", "{\"https://a\": 5}", ""};
    for (const char* text : broken) {
        // Starting afresh each round makes sure the file found aside comes from this case and not
        // the one before.
        fs::remove_all(root_);
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << text;
        FileSessionTokenStore store(file_);
        EXPECT_EQ(store.load("https://a"), "") << text;
        ASSERT_TRUE(store.save("https://b", "token-b")) << text;
        EXPECT_EQ(store.load("https://b"), "token-b") << text;
        auto kept = file_;
        kept += ".unreadable";
        // The bytes set aside must match the original exactly.
        EXPECT_EQ(read_text(kept), text);
    }
}

// Every save rewrites the whole file, so two overlapping saves without the lock could drop an
// account. Eight writers, each saving its own account 25 times, give such overlaps many chances.
TEST_F(FileSessionTokenStoreTest, ConcurrentSavesFromManyWritersLoseNoAccount) {
    constexpr int kWriters = 8;
    constexpr int kRounds = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([this, writer] {
            // Each writer has its own store object, as separate programs would.
            FileSessionTokenStore store(file_);
            for (int round = 0; round < kRounds; ++round) {
                (void)store.save("https://host-" + std::to_string(writer),
                                 "token-" + std::to_string(writer) + "-" + std::to_string(round));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    FileSessionTokenStore store(file_);
    for (int writer = 0; writer < kWriters; ++writer) {
        // Each account must hold its writer's last round, for example "token-3-24" for writer 3.
        EXPECT_EQ(store.load("https://host-" + std::to_string(writer)),
                  "token-" + std::to_string(writer) + "-" + std::to_string(kRounds - 1));
    }
}

TEST_F(FileSessionTokenStoreTest, SaveByServerUsesTheAccountRule) {
    FileSessionTokenStore store(file_);
    save_vorn_session_token(store, "t1", "grpcs://node:443/x", "https://default");
    EXPECT_EQ(load_vorn_session_token(store, "https://node:443", "https://default"), "t1");
    EXPECT_EQ(load_vorn_session_token(store, "https://node", "https://default"), "");
    save_vorn_session_token(store, "t-default", "", "https://default/");
    EXPECT_EQ(store.load("https://default"), "t-default");
    // The empty token deletes the default server's entry; the other account must survive.
    save_vorn_session_token(store, "", "", "https://default");
    EXPECT_EQ(store.load("https://default"), "");
    EXPECT_EQ(store.load("https://node:443"), "t1");
}

TEST(FileSessionTokenStorePath, FollowsXdgConfigHome) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    // Later the pointer is just compared with null.
    const std::string previous = saved_xdg ? saved_xdg : "";
    const char* saved_home = std::getenv("HOME");
    const std::string previous_home = saved_home ? saved_home : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ(FileSessionTokenStore::default_path(), fs::path("/tmp/xdg-config/vorn/session-tokens.json"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    // The relative XDG_CONFIG_HOME is ignored, so the path comes from HOME with .config added.
    EXPECT_EQ(FileSessionTokenStore::default_path(), fs::path("/home/someone/.config/vorn/session-tokens.json"));
    if (saved_xdg) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    if (saved_home) ::setenv("HOME", previous_home.c_str(), 1);
}

}  // namespace
}  // namespace tovel::client

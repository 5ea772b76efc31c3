#include "client/session_tokens/layered_session_token_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace tovel::client {
namespace {

// A store in memory that can be told to refuse every change, as a locked
// keyring or an unwritable folder does.
class MemoryStore final : public SessionTokenStore {
public:
    std::string load(std::string_view account) override {
        const auto found = tokens.find(std::string(account));
        return found == tokens.end() ? std::string() : found->second;
    }
    bool save(std::string_view account, std::string_view token) override {
        ++saves;
        if (refuses) return false;
        if (token.empty()) tokens.erase(std::string(account));
        else tokens[std::string(account)] = std::string(token);
        return true;
    }

    std::map<std::string, std::string> tokens;
    bool refuses = false;
    int saves = 0;
};

class LayeredSessionTokenStoreTest : public ::testing::Test {
protected:
    LayeredSessionTokenStoreTest()
        : first_(new MemoryStore), behind_(new MemoryStore),
          store_(std::unique_ptr<SessionTokenStore>(first_), std::unique_ptr<SessionTokenStore>(behind_)) {}

    MemoryStore* first_;
    MemoryStore* behind_;
    LayeredSessionTokenStore store_;
};

TEST_F(LayeredSessionTokenStoreTest, ReadsTheFirstStoreAndFallsBackToTheOneBehind) {
    behind_->tokens = {{"https://a", "file-a"}, {"https://b", "file-b"}};
    first_->tokens = {{"https://a", "keyring-a"}};
    EXPECT_EQ(store_.load("https://a"), "keyring-a");
    EXPECT_EQ(store_.load("https://b"), "file-b");
    EXPECT_EQ(store_.load("https://c"), "");
}

TEST_F(LayeredSessionTokenStoreTest, ANewTokenGoesToTheFirstStoreAndItsCopyBehindGoes) {
    behind_->tokens = {{"https://a", "old-a"}, {"https://b", "file-b"}};
    ASSERT_TRUE(store_.save("https://a", "new-a"));
    EXPECT_EQ(first_->tokens, (std::map<std::string, std::string>{{"https://a", "new-a"}}));
    EXPECT_EQ(behind_->tokens, (std::map<std::string, std::string>{{"https://b", "file-b"}}));
    // Nothing behind for the account: that store is not touched at all.
    behind_->saves = 0;
    ASSERT_TRUE(store_.save("https://c", "new-c"));
    EXPECT_EQ(behind_->saves, 0);
}

TEST_F(LayeredSessionTokenStoreTest, ATokenTheFirstStoreRefusesLeavesTheOneBehindAsItWas) {
    behind_->tokens = {{"https://a", "old-a"}};
    first_->refuses = true;
    EXPECT_FALSE(store_.save("https://a", "new-a"));
    EXPECT_EQ(behind_->tokens, (std::map<std::string, std::string>{{"https://a", "old-a"}}));
}

TEST_F(LayeredSessionTokenStoreTest, ADeleteDeletesInBothAndFailsWhenEitherRefuses) {
    struct Case {
        const char* name;
        bool firstRefuses;
        bool behindRefuses;
        bool deleted;
    };
    const Case cases[] = {
        {"both delete", false, false, true},
        {"the first refuses", true, false, false},
        {"the one behind refuses", false, true, false},
    };
    for (const Case& c : cases) {
        first_->tokens = {{"https://a", "keyring-a"}, {"https://b", "keyring-b"}};
        behind_->tokens = {{"https://a", "file-a"}};
        first_->refuses = c.firstRefuses;
        behind_->refuses = c.behindRefuses;
        EXPECT_EQ(store_.save("https://a", ""), c.deleted) << c.name;
        // Each store that could delete did, whatever the other did.
        EXPECT_EQ(first_->tokens.count("https://a"), c.firstRefuses ? 1u : 0u) << c.name;
        EXPECT_EQ(behind_->tokens.count("https://a"), c.behindRefuses ? 1u : 0u) << c.name;
        EXPECT_EQ(first_->tokens.at("https://b"), "keyring-b") << c.name;
    }
}

}  // namespace
}  // namespace tovel::client

#include "libs/usd/tf/token.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/usd/sdf/path.hpp"

namespace tovel::usd {
namespace {

// Makes the library's own lazily created tokens and paths (the roots, the
// names it keeps for good) exist before a test counts the tables, so a run
// of one test alone counts the same as the whole suite.
void create_lasting_entries() {
    SdfPath path = SdfPath("/Warm/Up.p").GetPrimPath().AppendChild(TfToken("x"));
    (void)path.GetName();
    (void)path.GetString();
    (void)SdfPath::ReflexiveRelativePath();
}

TEST(TfToken, EqualTextsShareOneEntryThatGoesWithTheLastToken) {
    create_lasting_entries();
    std::string text = "token_test_unique_name";
    std::size_t before = TfToken::InternedCount();
    {
        TfToken a(text);
        TfToken b{std::string_view(text)};
        TfToken c = a;
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.Hash(), b.Hash());
        EXPECT_EQ(&a.GetString(), &c.GetString());
        EXPECT_EQ(TfToken::InternedCount(), before + 1);
        TfToken moved = std::move(c);
        EXPECT_TRUE(c.IsEmpty());
        EXPECT_EQ(moved, a);
    }
    EXPECT_EQ(TfToken::InternedCount(), before);
    EXPECT_TRUE(TfToken("").IsEmpty());
    EXPECT_LT(TfToken("apple"), TfToken("banana"));
}

TEST(TfToken, DroppingManyDistinctNamesShrinksTheTablesBack) {
    create_lasting_entries();
    std::size_t tokens_before = TfToken::InternedCount();
    std::size_t nodes_before = SdfPath::NodeCount();
    {
        std::vector<SdfPath> paths;
        paths.reserve(100000);
        SdfPath parent("/ManyNames");
        for (int i = 0; i < 100000; ++i) paths.push_back(parent.AppendChild(TfToken("n" + std::to_string(i))));
        EXPECT_GE(TfToken::InternedCount(), tokens_before + 100000);
        EXPECT_GE(SdfPath::NodeCount(), nodes_before + 100000);
        EXPECT_EQ(paths[12345].GetString(), "/ManyNames/n12345");
    }
    EXPECT_EQ(TfToken::InternedCount(), tokens_before);
    EXPECT_EQ(SdfPath::NodeCount(), nodes_before);
}

TEST(TfToken, ThreadsInterningAndDroppingTheSameNamesAgree) {
    // Every thread makes and drops the same few names over and over: a
    // count that rose from zero while another thread freed the entry would
    // show as a crash or a mismatch here (and in the sanitized build).
    create_lasting_entries();
    std::size_t before = TfToken::InternedCount();
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &mismatches] {
            for (int round = 0; round < 2000; ++round) {
                std::string name = "shared" + std::to_string(round % 7);
                TfToken token(name);
                SdfPath path = SdfPath("/Race").AppendChild(token);
                if (token.GetString() != name || path.GetName() != name) ++mismatches[std::size_t(t)];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    EXPECT_EQ(TfToken::InternedCount(), before);
}

TEST(TfToken, ThreadsMakingAndDroppingManyNamesLeaveTheTableAsItWas) {
    // Entries live in their shard's pool and are freed by whichever thread
    // drops the last token: names unique to a thread, names every thread
    // shares, texts that fit the string's inline room and texts that do not.
    create_lasting_entries();
    const std::size_t before = TfToken::InternedCount();
    const std::string long_tail(40, 'x');
    std::vector<int> mismatches(8, 0);
    std::vector<TfToken> survivors(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                std::vector<std::pair<TfToken, std::string>> held;
                for (int i = 0; i < 3000; ++i) {
                    std::string text = i % 2 ? "mine" + std::to_string(t) + "_" + std::to_string(i)
                                             : "ours" + std::to_string(i);
                    if (i % 3 == 0) text += long_tail;
                    held.emplace_back(TfToken(text), text);
                }
                for (const auto& [token, text] : held)
                    if (token.GetString() != text || TfToken(text) != token) ++mismatches[std::size_t(t)];
                // One token made on this thread outlives it, to be dropped on another.
                if (round == 2) survivors[std::size_t(t)] = held[std::size_t(t)].first;
            }
        });
    for (auto& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    EXPECT_GT(TfToken::InternedCount(), before);
    EXPECT_EQ(survivors[1].GetString(), "mine1_1");
    survivors.clear();
    EXPECT_EQ(TfToken::InternedCount(), before);
}

}  // namespace
}  // namespace tovel::usd

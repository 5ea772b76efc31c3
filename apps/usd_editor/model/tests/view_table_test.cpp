// The flat table the client document keeps its prims and tree nodes in,
// against a standard map fed the same assignments and erasures.

#include <deque>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/document/shared_view_table.hpp"
#include "apps/usd_editor/model/document/view_table.hpp"

namespace tovel::editor {
namespace {

// One row drives both parameterised tests below. `assignments` counts steps, erasures included, so
// with `eraseEvery` at 2 only about half of the steps assign. `name` becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct Case {
    const char* name;
    std::size_t reserved;
    std::size_t keys;
    std::size_t assignments;
    // One step in this many erases a key instead (0: never).
    std::size_t eraseEvery = 0;
};

class ViewTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(ViewTableTest, HoldsWhatAMapFedTheSameAssignmentsHolds) {
    const Case& c = GetParam();
    // With a fixed seed mt19937 gives the same sequence on every run, so a row that fails will
    // fail again with the same keys and steps.
    std::mt19937 random(7);
    std::deque<std::string> texts;  // the keys' texts, which never move
    for (std::size_t i = 0; i < c.keys; ++i) texts.push_back("/World/Crowd/Prim" + std::to_string(random()));
    ViewTable<std::size_t> table(c.reserved);
    std::map<std::string, std::size_t> expected;
    for (std::size_t i = 0; i < c.assignments; ++i) {
        const std::string& key = texts[random() % texts.size()];
        // With `eraseEvery` at 0 the condition stops before the modulo, which would otherwise
        // divide by zero.
        if (c.eraseEvery != 0 && random() % c.eraseEvery == 0) {
            // Keys that are not held get erased too: the map then returns 0, and the table has to
            // answer false.
            EXPECT_EQ(table.erase(key), expected.erase(key) == 1) << key;
            continue;
        }
        // The step number serves as the value, so an entry left over from an earlier assignment
        // shows up in the comparison below.
        table.assign(key, i);
        expected[key] = i;  // a repeated key takes the later value
    }
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_EQ(table.empty(), expected.empty());
    for (const auto& [key, value] : expected) {
        const auto* found = table.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->second, value) << key;
        EXPECT_EQ(table.count(key), 1u);
    }
    // Lookups by the map's keys cannot reveal an extra entry in the table. Walking it does, and a
    // failed emplace means the walk met one key twice.
    std::map<std::string, std::size_t> walked;
    for (const auto& [key, value] : table) EXPECT_TRUE(walked.emplace(std::string(key), value).second) << key;
    EXPECT_EQ(walked, expected);
    // "/World/Crowd/Prim" begins all the keys but is none of them, since at least one digit
    // follows it. A match on the prefix alone would be caught here.
    for (const std::string missing : {"", "/World", "/World/Crowd/Prim", "/Elsewhere"}) {
        EXPECT_EQ(table.find(missing), nullptr) << missing;
        EXPECT_EQ(table.count(missing), 0u);
    }
}

// `OneKey` assigns its single key at steps 0, 1 and 2, so it must end with size 1 and value 2.
// `ReservedTooLittle` asks for room for 10 and then draws from 3000 keys, so the table has to grow
// past its reservation.
INSTANTIATE_TEST_SUITE_P(Sizes, ViewTableTest,
                         ::testing::Values(Case{"Empty", 0, 1, 0}, Case{"OneKey", 0, 1, 3},
                                           Case{"GrowsFromNothing", 0, 5000, 20000},
                                           Case{"ReservedAhead", 5000, 5000, 5000},
                                           Case{"ReservedTooLittle", 10, 3000, 9000},
                                           // Few keys in a table kept full by erasures: long runs that
                                           // wrap around the end, with gaps closed inside them.
                                           Case{"ErasesAmongFewKeys", 0, 12, 4000, 2},
                                           Case{"ErasesAsItGrows", 0, 4000, 30000, 3},
                                           Case{"ErasesHalfTheTime", 0, 50, 200000, 2},
                                           // Many shards in the shared table, erasures in each.
                                           Case{"ErasesAcrossShards", 5000, 5000, 30000, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Duplicates are reported with EXPECT because a fatal ASSERT returns without a value, which a
// function with a result cannot do.
template <class Table>
std::map<std::string, std::size_t> contentsOf(const Table& table) {
    std::map<std::string, std::size_t> walked;
    for (const auto& [key, value] : table) EXPECT_TRUE(walked.emplace(std::string(key), value).second) << key;
    return walked;
}

// The shared table, copied now and then while it changes: each copy keeps
// what the table held when it was taken, and the table goes on as a map fed
// the same changes would.
TEST_P(ViewTableTest, ASharedTableAndItsCopiesHoldWhatMapsFedTheSameChangesHold) {
    const Case& c = GetParam();
    std::mt19937 random(11);
    std::deque<std::string> texts;
    for (std::size_t i = 0; i < c.keys; ++i) texts.push_back("/World/Crowd/Prim" + std::to_string(random()));
    SharedViewTable<std::size_t> table;
    table.reserve(c.reserved);
    std::map<std::string, std::size_t> expected;
    // Each copy is stored beside a copy of the map from the same step. The vector is not reserved,
    // so the stored tables are themselves moved or copied as it grows.
    std::vector<std::pair<SharedViewTable<std::size_t>, std::map<std::string, std::size_t>>> copies;
    for (std::size_t i = 0; i < c.assignments; ++i) {
        const std::string& key = texts[random() % texts.size()];
        if (c.eraseEvery != 0 && random() % c.eraseEvery == 0) {
            EXPECT_EQ(table.erase(key), expected.erase(key) == 1) << key;
        } else {
            table.replace(key, i);
            expected[key] = i;
        }
        // The draw comes before the size check, so the random sequence stays the same once eight
        // copies exist. In a row of 30,000 steps about thirty qualify, so the table usually goes
        // on changing long after the last copy was taken.
        if (random() % 997 == 0 && copies.size() < 8) copies.emplace_back(table, expected);
    }
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_EQ(contentsOf(table), expected);
    for (const auto& [key, value] : expected) {
        ASSERT_NE(table.find(key), nullptr) << key;
        EXPECT_EQ(table.find(key)->second, value);
    }
    // The copies are compared only after all the changes, so a later write to the table that
    // reached storage shared with a copy would show here.
    for (const auto& [copy, held] : copies) {
        EXPECT_EQ(copy.size(), held.size());
        EXPECT_EQ(contentsOf(copy), held);
    }
    EXPECT_EQ(table.find("/Elsewhere"), nullptr);
}

TEST(ViewTable, ACopyIsATableOfItsOwn) {
    const std::string a = "/World/A";
    const std::string b = "/World/B";
    ViewTable<int> table;
    table.assign(a, 1);
    // The copy then gains `b` and loses `a`, while the original must keep `a` and never see `b`.
    // This covers an insertion and an erasure.
    ViewTable<int> copy = table;
    copy.assign(b, 2);
    copy.erase(a);
    EXPECT_EQ(table.size(), 1u);
    ASSERT_NE(table.find(a), nullptr);
    EXPECT_EQ(table.find(b), nullptr);
    EXPECT_EQ(copy.find(a), nullptr);
    ASSERT_NE(copy.find(b), nullptr);
}

// Two equal strings with buffers of their own: comparing `data()` tells which of them the stored
// key points into. After `replace` it is the second, so the first no longer has to outlive the
// entry.
TEST(ViewTable, AReplacedKeyViewsTheTextLastGiven) {
    const std::string first = "/World/A";
    const std::string second = "/World/A";
    ViewTable<int> table;
    table.assign(first, 1);
    table.replace(second, 2);
    ASSERT_NE(table.find("/World/A"), nullptr);
    EXPECT_EQ(table.find("/World/A")->first.data(), second.data());
    EXPECT_EQ(table.find("/World/A")->second, 2);
    EXPECT_EQ(table.size(), 1u);
}

// `assign` on a held key changes the value but leaves the key viewing the old text, so that first
// string must live as long as the entry does.
TEST(ViewTable, AKeyViewsTheTextFirstGivenForIt) {
    const std::string first = "/World/A";
    const std::string second = "/World/A";
    ViewTable<int> table;
    table.assign(first, 1);
    table.assign(second, 2);
    ASSERT_NE(table.find("/World/A"), nullptr);
    EXPECT_EQ(table.find("/World/A")->first.data(), first.data());
    EXPECT_EQ(table.find("/World/A")->second, 2);
}

}  // namespace
}  // namespace tovel::editor

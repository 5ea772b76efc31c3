#include "apps/usd_editor/model/document/sharded_path_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tovel::editor {
namespace {

using Plain = std::set<std::string>;

Plain plain(const ShardedPathSet& set) { return {set.begin(), set.end()}; }

// What compare reports, as the two sets it tells apart.
std::pair<Plain, Plain> difference(const ShardedPathSet& before, const ShardedPathSet& after) {
    std::pair<Plain, Plain> found;
    ShardedPathSet::compare(
        before, after, [&](const std::string& path) { EXPECT_TRUE(found.first.insert(path).second) << path; },
        [&](const std::string& path) { EXPECT_TRUE(found.second.insert(path).second) << path; });
    return found;
}

std::pair<Plain, Plain> plainDifference(const Plain& before, const Plain& after) {
    std::pair<Plain, Plain> found;
    for (const std::string& path : before) {
        if (after.count(path) == 0) found.first.insert(path);
    }
    for (const std::string& path : after) {
        if (before.count(path) == 0) found.second.insert(path);
    }
    return found;
}

// A chain of copies, each changed by a few inserts and erases (and now and
// then by thousands, so the set outgrows its shards and is made again):
// each copy must hold what a plain set changed alike holds, leave the one
// it was copied from as it was, and tell the difference from it exactly.
TEST(ShardedPathSet, CopiesChangedApartHoldAndTellWhatChanged) {
    struct Case {
        const char* what;
        std::size_t reserved;
        std::size_t first;
        int changes;
    };
    const Case cases[] = {
        {"empty, never reserved", 0, 0, 6},
        {"a few, reserved for them", 40, 40, 6},
        {"thousands, reserved for them", 11000, 11000, 6},
        {"thousands into shards made for few", 10, 3000, 6},
        {"growing through several sizes", 0, 50, 8000},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::mt19937 random(7);
        const auto path = [&random] { return "/World/P" + std::to_string(random() % 20000); };
        ShardedPathSet set;
        set.reserve(test.reserved);
        Plain expected;
        for (std::size_t i = 0; i < test.first; ++i) {
            const std::string made = path();
            EXPECT_EQ(set.insert(made), expected.insert(made).second);
        }
        for (int step = 0; step < 40; ++step) {
            const ShardedPathSet before = set;
            const Plain plainBefore = expected;
            const int changes = step % 10 == 9 ? test.changes : 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                if (random() % 3 == 0 && !expected.empty()) {
                    const std::string gone = *std::next(expected.begin(), static_cast<long>(random() % expected.size()));
                    ASSERT_TRUE(set.erase(gone));
                    expected.erase(gone);
                }
                const std::string made = path();
                ASSERT_EQ(set.insert(made), expected.insert(made).second);
                ASSERT_FALSE(set.erase("/Nowhere"));
            }
            ASSERT_EQ(set.size(), expected.size());
            ASSERT_EQ(plain(set), expected);
            ASSERT_EQ(plain(before), plainBefore) << "a copy changed what it was copied from";
            for (const std::string& held : expected) ASSERT_TRUE(set.contains(held)) << held;
            ASSERT_EQ(difference(before, set), plainDifference(plainBefore, expected)) << "step " << step;
            ASSERT_EQ(difference(set, before), plainDifference(expected, plainBefore)) << "step " << step;
            ASSERT_EQ(before == set, plainBefore == expected);
        }
    }
}

// Sets of the same paths are equal however they were made; sets that differ
// by one path are not, whichever shard it lies in.
TEST(ShardedPathSet, EqualityIsBySetNotByHowItWasMade) {
    ShardedPathSet many;
    many.reserve(5000);
    ShardedPathSet few;
    for (int i = 0; i < 300; ++i) {
        many.insert("/A/" + std::to_string(i));
        few.insert("/A/" + std::to_string(299 - i));
    }
    EXPECT_EQ(many, few);
    EXPECT_EQ(difference(many, few), (std::pair<Plain, Plain>{}));
    ShardedPathSet fewer = few;
    fewer.erase("/A/17");
    EXPECT_FALSE(many == fewer);
    EXPECT_EQ(difference(many, fewer), (std::pair<Plain, Plain>{{"/A/17"}, {}}));
    fewer.insert("/A/x");
    EXPECT_FALSE(many == fewer);
    EXPECT_EQ(difference(fewer, many), (std::pair<Plain, Plain>{{"/A/x"}, {"/A/17"}}));
    EXPECT_EQ(ShardedPathSet{}, ShardedPathSet(std::unordered_set<std::string>{}));
    EXPECT_EQ(ShardedPathSet({"/B", "/A"}), ShardedPathSet(std::unordered_set<std::string>{"/A", "/B"}));
}

}  // namespace
}  // namespace tovel::editor

/*
 * Checks the membership rules beneath the component storage, without a registry: handles are built
 * directly with `make_entity`, so a test can pick any index and version. A lookup has to match
 * both parts of the handle, and removing or clearing must leave the slot ready for use again.
 */
#include "libs/ecs/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::ecs {
namespace {

struct Marker {};

std::vector<entity> dense_of(const sparse_set& set) {
    return std::vector<entity>(set.data(), set.data() + set.size());
}

TEST(SparseSet, FindsOnlyTheExactHandle) {
    storage<Marker> set;
    const entity e = make_entity(7, 3);
    set.emplace(e);
    EXPECT_TRUE(set.contains(e));
    EXPECT_FALSE(set.contains(make_entity(7, 2)));  // older version of the slot
    EXPECT_FALSE(set.contains(make_entity(7, 4)));
    EXPECT_FALSE(set.contains(make_entity(8, 3)));
    EXPECT_FALSE(set.contains(null));
    // `npos` is the "not found" answer, given here even though slot 7 is occupied by another
    // version.
    EXPECT_EQ(set.find(make_entity(7, 2)), sparse_set::npos);
}

TEST(SparseSet, HandlesIndicesAcrossFarApartPages) {
    storage<int> set;
    const std::vector<entity> members = {make_entity(0, 0), make_entity(4095, 0), make_entity(4096, 0),
                                         make_entity(4'000'000, 1)};
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The stored value is the insertion position, so a mix-up between pages shows as a wrong
        // number: index 4096 must give back 2.
        set.emplace(members[i], static_cast<int>(i));
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        ASSERT_TRUE(set.contains(members[i]));
        EXPECT_EQ(set.get(members[i]), static_cast<int>(i));
    }
    // These two are direct neighbours of members, so they probe entries close to used ones.
    EXPECT_FALSE(set.contains(make_entity(4097, 0)));
    EXPECT_FALSE(set.contains(make_entity(3'999'999, 1)));
}

TEST(SparseSet, RemovingTheLastOrOnlyMemberLeavesNoTrace) {
    storage<int> set;
    const entity a = make_entity(1, 0);
    const entity b = make_entity(2, 0);
    set.emplace(a, 1);
    set.emplace(b, 2);
    // `b` is last in the dense array, so no other member has to move into its place. Removing `a`
    // next covers the case where the last member is also the only one.
    EXPECT_TRUE(set.remove(b));
    EXPECT_FALSE(set.contains(b));
    EXPECT_EQ(dense_of(set), std::vector<entity>{a});
    EXPECT_TRUE(set.remove(a));
    EXPECT_FALSE(set.contains(a));
    EXPECT_TRUE(set.empty());
    // The result tells whether something was removed; a repeated remove is harmless and returns
    // false.
    EXPECT_FALSE(set.remove(a));
    // The slots are reusable afterwards.
    set.emplace(b, 5);
    EXPECT_EQ(set.get(b), 5);
}

TEST(SparseSet, NullEntityIsRefused) {
    storage<int> set;
    EXPECT_THROW(set.emplace(null, 1), std::invalid_argument);
    EXPECT_TRUE(set.empty());
}

TEST(SparseSet, ClearForgetsMembersAndAcceptsThemAgain) {
    storage<std::string> set;
    const entity a = make_entity(1, 0);
    set.emplace(a, "one");
    set.clear();
    EXPECT_FALSE(set.contains(a));
    EXPECT_EQ(set.size(), 0u);
    // `emplace` throws for a member already present, so this call also proves that the lookup
    // entry was cleared along with the dense array.
    set.emplace(a, "again");
    EXPECT_EQ(set.get(a), "again");
}

}  // namespace
}  // namespace tovel::ecs

/*
 * Checks how a storage keeps its component values in step with the dense array of entities.
 * Table-driven cases run short lists of operations and compare the resulting order, then confirm
 * that each value travelled with its entity. The remaining tests cover stable addresses, access to
 * missing components, object lifetimes counted by a helper type, and types without data.
 */
#include "libs/ecs/storage.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovel::ecs {
namespace {

std::vector<entity> dense_of(const sparse_set& set) {
    return std::vector<entity>(set.data(), set.data() + set.size());
}

// Version 0 throughout: these tests vary only the index.
entity e(std::uint32_t index) { return make_entity(index, 0); }

// Dense order after each operation: emplace appends, remove moves the last
// member into the hole, replace keeps the place.
struct OrderCase {
    const char* name;
    std::vector<std::pair<char, std::uint32_t>> steps;  // 'a'dd, 'r'emove, 'p' replace
    std::vector<std::uint32_t> dense;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class DenseOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DenseOrder, FollowsTheSparseSetRules) {
    storage<std::string> set;
    for (const auto& [op, index] : GetParam().steps) {
        // The value records the operation and the index, such as "a3" or "p1". Dropping the first
        // character later yields the index, whichever operation wrote the value.
        const std::string value = std::string(1, op) + std::to_string(index);
        switch (op) {
            case 'a': set.emplace(e(index), value); break;
            case 'r': set.remove(e(index)); break;
            case 'p': set.emplace_or_replace(e(index), value); break;
        }
    }
    std::vector<entity> expected;
    for (std::uint32_t index : GetParam().dense) {
        expected.push_back(e(index));
    }
    EXPECT_EQ(dense_of(set), expected);
    // Every member still finds its own component after the moves.
    for (std::size_t position = 0; position < set.size(); ++position) {
        // `find` and `at` must be inverses, so a move that updates the dense array but not the
        // lookup entry fails here.
        EXPECT_EQ(set.find(set.at(position)), position);
        const std::string& value = set.element_at(position);
        EXPECT_EQ(value.substr(1), std::to_string(to_index(set.at(position))));
    }
}

// In `readd_after_remove_appends`, removing 1 from {1, 2, 3} moves 3 into its place, giving {3,
// 2}; adding 1 again appends it, giving {3, 2, 1}. The lambda turns each case name into part of a
// test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DenseOrder,
    ::testing::Values(
        OrderCase{"appends", {{'a', 3}, {'a', 1}, {'a', 2}}, {3, 1, 2}},
        OrderCase{"remove_first_takes_last", {{'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'r', 1}}, {4, 2, 3}},
        OrderCase{"remove_middle_takes_last", {{'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'r', 2}}, {1, 4, 3}},
        OrderCase{"remove_last", {{'a', 1}, {'a', 2}, {'a', 3}, {'r', 3}}, {1, 2}},
        OrderCase{"remove_absent_changes_nothing", {{'a', 1}, {'a', 2}, {'r', 9}}, {1, 2}},
        OrderCase{"replace_keeps_place", {{'a', 1}, {'a', 2}, {'a', 3}, {'p', 1}}, {1, 2, 3}},
        OrderCase{"replace_of_absent_appends", {{'a', 1}, {'p', 5}}, {1, 5}},
        OrderCase{"readd_after_remove_appends", {{'a', 1}, {'a', 2}, {'a', 3}, {'r', 1}, {'a', 1}}, {3, 2, 1}},
        OrderCase{"remove_all_then_add", {{'a', 1}, {'a', 2}, {'r', 2}, {'r', 1}, {'a', 2}}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Storage, ReplaceKeepsPlaceAndUpdatesValue) {
    storage<std::string> set;
    set.emplace(e(1), "a");
    set.emplace(e(2), "b");
    set.emplace_or_replace(e(1), "changed");
    EXPECT_EQ(set.get(e(1)), "changed");
    EXPECT_EQ(set.find(e(1)), 0u);
    EXPECT_THROW(set.emplace(e(1), "twice"), std::invalid_argument);
    // The refused `emplace` must leave the existing value alone.
    EXPECT_EQ(set.get(e(1)), "changed");
}

TEST(Storage, AddressesStayWhileOtherEntitiesAreAdded) {
    storage<std::string> set;
    set.emplace(e(0), "first");
    set.emplace(e(1), "second");
    const std::string* first = &set.get(e(0));
    const std::string* second = &set.get(e(1));
    // Enough members to allocate many more pages and grow every internal vector.
    const std::uint32_t count = 20000;
    for (std::uint32_t index = 2; index < count; ++index) {
        set.emplace(e(index), std::to_string(index));
    }
    EXPECT_EQ(&set.get(e(0)), first);
    EXPECT_EQ(&set.get(e(1)), second);
    EXPECT_EQ(*first, "first");
    // Removing some other member only moves the last one.
    set.remove(e(5));
    EXPECT_EQ(&set.get(e(0)), first);
    // Removing index 5 moves the last member, index 19999, into the hole, so its lookup has to
    // follow it to the new place.
    EXPECT_EQ(set.get(e(count - 1)), std::to_string(count - 1));
}

TEST(Storage, GetAndTryGetOfMissingComponent) {
    storage<int> set;
    set.emplace(e(1), 4);
    EXPECT_THROW((void)set.get(e(2)), std::out_of_range);
    EXPECT_EQ(set.try_get(e(2)), nullptr);
    // ASSERT ends the test on a null result, before the next line dereferences it.
    ASSERT_NE(set.try_get(e(1)), nullptr);
    EXPECT_EQ(*set.try_get(e(1)), 4);
}

// Counts live objects: each constructor, copy and move included, adds one and the destructor takes
// one away. A moved-from object still counts until it is destroyed. Assignment creates no object,
// so it leaves the count unchanged.
struct Counted {
    static inline int alive = 0;
    int value = 0;
    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted(Counted&& other) noexcept : value(other.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) noexcept = default;
    ~Counted() { --alive; }
};

TEST(Storage, EveryComponentIsDestroyedExactlyOnce) {
    // The counter is static and outlives a single run of the test, so it starts from zero
    // explicitly.
    Counted::alive = 0;
    {
        storage<Counted> set;
        for (std::uint32_t index = 0; index < 3000; ++index) {
            set.emplace(e(index), static_cast<int>(index));
        }
        // This removes 0, 3, ..., 2997, which is 1000 of 3000. A vacated element left undestroyed
        // after a move would push the count above 2000.
        for (std::uint32_t index = 0; index < 3000; index += 3) {
            set.remove(e(index));
        }
        EXPECT_EQ(Counted::alive, 2000);
        // Index 1 is not a multiple of 3, so it is still present and this takes the replace path.
        set.emplace_or_replace(e(1), 77);
        EXPECT_EQ(Counted::alive, 2000);
        EXPECT_EQ(set.get(e(1)).value, 77);
        set.clear();
        EXPECT_EQ(Counted::alive, 0);
        // Two components stay in place so that the storage's destructor has something to destroy
        // when the scope closes.
        set.emplace(e(4), 4);
        set.emplace(e(5), 5);
    }
    EXPECT_EQ(Counted::alive, 0);
}

struct Tag {};

TEST(Storage, TagsKeepMembershipAndOrder) {
    storage<Tag> set;
    set.emplace(e(2));
    set.emplace(e(1));
    set.emplace_or_replace(e(2));
    EXPECT_EQ(dense_of(set), (std::vector<entity>{e(2), e(1)}));
    // A tag has no value to read, yet the pointer must still be non-null to signal presence.
    EXPECT_NE(set.try_get(e(1)), nullptr);
    EXPECT_EQ(set.try_get(e(3)), nullptr);
    set.remove(e(2));
    EXPECT_EQ(dense_of(set), std::vector<entity>{e(1)});
}

}  // namespace
}  // namespace tovel::ecs

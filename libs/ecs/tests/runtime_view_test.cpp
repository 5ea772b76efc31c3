/*
 * Checks the view whose storages are picked by calls at run time instead of by template arguments.
 * Included storages compete to lead: the smallest wins, the first one added wins a tie, and its
 * members are walked from last to first while the other storages only filter. The fixture
 * therefore adds components in a deliberate order, and the expected lists follow from it.
 */
#include "libs/ecs/registry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovel::ecs {
namespace {

// Empty types are enough here, since the tests look only at membership and order.
struct Base {};
struct A {};
struct B {};
struct Off {};

std::vector<entity> collect(const runtime_view& view) {
    std::vector<entity> out;
    view.each([&](entity e) { out.push_back(e); });
    return out;
}

class RuntimeViewTest : public ::testing::Test {
protected:
    // Base on all five; A on 0, 2, 4 (added in that order); B added on 4, then 2.
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            e.push_back(reg.create());
            reg.emplace<Base>(e[i]);
        }
        reg.emplace<A>(e[0]);
        reg.emplace<A>(e[2]);
        reg.emplace<A>(e[4]);
        // B is filled in the opposite order to A, so the order of a result shows which storage
        // led.
        reg.emplace<B>(e[4]);
        reg.emplace<B>(e[2]);
    }
    registry reg;
    std::vector<entity> e;
};

TEST_F(RuntimeViewTest, IncludesAndExcludesStoragesChosenAtRunTime) {
    runtime_view view;
    view.iterate(reg.storage<Base>()).iterate(reg.storage<A>()).exclude(reg.storage<Off>());
    // A, with 3 members, leads over Base with 5. It was filled as 0, 2, 4, so the walk gives 4, 2,
    // 0.
    EXPECT_EQ(collect(view), (std::vector<entity>{e[4], e[2], e[0]}));
    reg.emplace<Off>(e[2]);
    // The same view object notices the new Off member, because it consults the storages on each
    // walk and keeps no list of matches.
    EXPECT_EQ(collect(view), (std::vector<entity>{e[4], e[0]}));
    EXPECT_FALSE(view.contains(e[2]));
    EXPECT_TRUE(view.contains(e[0]));
    EXPECT_FALSE(view.contains(e[1]));
}

TEST_F(RuntimeViewTest, ASmallerStorageAddedLaterTakesTheLead) {
    // B (2 members) is smaller than A (3): B's order decides, last first.
    runtime_view view;
    view.iterate(reg.storage<Base>()).iterate(reg.storage<A>()).iterate(reg.storage<B>());
    // The hint is the size of the leading storage, so it is an upper bound: filters can still drop
    // some of those members.
    EXPECT_EQ(view.size_hint(), 2u);
    EXPECT_EQ(collect(view), (std::vector<entity>{e[2], e[4]}));
}

TEST_F(RuntimeViewTest, AnEqualSizedStorageDoesNotTakeTheLead) {
    reg.emplace<B>(e[0]);  // B now has 3 members like A: A keeps the lead
    runtime_view view;
    view.iterate(reg.storage<A>()).iterate(reg.storage<B>());
    EXPECT_EQ(collect(view), (std::vector<entity>{e[4], e[2], e[0]}));
    runtime_view reversed;
    reversed.iterate(reg.storage<B>()).iterate(reg.storage<A>());
    EXPECT_EQ(collect(reversed), (std::vector<entity>{e[0], e[2], e[4]}));
}

TEST_F(RuntimeViewTest, AnEmptyViewMatchesNothing) {
    runtime_view view;
    EXPECT_TRUE(collect(view).empty());
    // With no storage to lead, the iterator range must be empty too, not just `each`.
    EXPECT_EQ(view.begin(), view.end());
    EXPECT_FALSE(view.contains(e[0]));
}

TEST_F(RuntimeViewTest, ExcludingTheBaseStorageMatchesNothing) {
    runtime_view view;
    view.iterate(reg.storage<Base>()).exclude(reg.storage<Base>());
    EXPECT_TRUE(collect(view).empty());
}

TEST_F(RuntimeViewTest, VisitorMayAddToOtherStoragesAndRemoveTheVisited) {
    runtime_view view;
    view.iterate(reg.storage<A>());
    std::vector<entity> visited;
    view.each([&](entity en) {
        visited.push_back(en);
        reg.emplace_or_replace<B>(en);
        // On the first visit A is {0, 2, 4}. The new entity lands at position 3, then removing
        // e[4] moves it into position 2, which the walk has already passed. Newcomers are thus
        // never visited, and three added against three removed leaves the size at 3.
        reg.emplace<A>(reg.create());  // grows the leading storage itself
        reg.remove<A>(en);
    });
    EXPECT_EQ(visited, (std::vector<entity>{e[4], e[2], e[0]}));
    EXPECT_EQ(reg.storage<A>().size(), 3u);
    EXPECT_TRUE(reg.all_of<B>(e[0]));
}

TEST_F(RuntimeViewTest, IteratorAgreesWithEach) {
    runtime_view view;
    view.iterate(reg.storage<Base>()).exclude(reg.storage<B>());
    std::vector<entity> iterated(view.begin(), view.end());
    EXPECT_EQ(iterated, collect(view));
    // Base leads with all five members; e[4] and e[2] drop out because they have B.
    EXPECT_EQ(iterated, (std::vector<entity>{e[3], e[1], e[0]}));
}

}  // namespace
}  // namespace tovel::ecs

#include "libs/ecs/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::ecs {
namespace {

struct A {
    int value = 0;
};
struct B {
    int value = 0;
};
struct C {
    int value = 0;
};
struct Skip {};

template <class View>
std::vector<entity> collect(const View& view) {
    std::vector<entity> out;
    view.each([&](entity e, auto&...) { out.push_back(e); });
    return out;
}

class ViewTest : public ::testing::Test {
protected:
    // e[0..5]; A on all, B on 1..4, C on 2, Skip on 3.
    void SetUp() override {
        for (int i = 0; i < 6; ++i) {
            e.push_back(reg.create());
            reg.emplace<A>(e[i], i);
        }
        for (int i = 1; i <= 4; ++i) {
            reg.emplace<B>(e[i], 10 * i);
        }
        reg.emplace<C>(e[2], 200);
        reg.emplace<Skip>(e[3]);
    }
    registry reg;
    std::vector<entity> e;
};

TEST_F(ViewTest, WalksTheSmallestStorageFromItsLastMember) {
    // B is the smaller storage, so its order decides: 4, 3, 2, 1.
    EXPECT_EQ(collect(reg.view<A, B>()), (std::vector<entity>{e[4], e[3], e[2], e[1]}));
    EXPECT_EQ(collect(reg.view<A>()), (std::vector<entity>{e[5], e[4], e[3], e[2], e[1], e[0]}));
    EXPECT_EQ(collect(reg.view<A, C>()), (std::vector<entity>{e[2]}));
}

TEST_F(ViewTest, ExclusionDropsEntitiesWithAnyExcludedComponent) {
    EXPECT_EQ(collect(reg.view<A, B>(exclude<Skip>)), (std::vector<entity>{e[4], e[2], e[1]}));
    EXPECT_EQ(collect(reg.view<A, B>(exclude<Skip, C>)), (std::vector<entity>{e[4], e[1]}));
    EXPECT_EQ(collect(reg.view<B>(exclude<A>)), std::vector<entity>{});
    // A tag can be included like any other component.
    EXPECT_EQ(collect(reg.view<A, Skip>()), std::vector<entity>{e[3]});
    EXPECT_EQ(collect(reg.view<Skip>()), std::vector<entity>{e[3]});
    const auto view = reg.view<A>(exclude<Skip>);
    EXPECT_FALSE(view.contains(e[3]));
    EXPECT_TRUE(view.contains(e[0]));
}

TEST_F(ViewTest, HandsOutTheRightComponents) {
    int visited = 0;
    reg.view<A, B>().each([&](entity en, A& a, B& b) {
        EXPECT_EQ(b.value, 10 * a.value);
        EXPECT_EQ(&a, &reg.get<A>(en));
        ++visited;
    });
    EXPECT_EQ(visited, 4);
    reg.view<A, B>().each([](A& a, B&) { a.value += 100; });
    EXPECT_EQ(reg.get<A>(e[1]).value, 101);
    EXPECT_EQ(reg.get<A>(e[0]).value, 0);
    EXPECT_EQ((reg.view<A, B>().get<B>(e[2]).value), 20);
}

TEST_F(ViewTest, IteratorAgreesWithEach) {
    const auto view = reg.view<A, B>(exclude<C>);
    std::vector<entity> iterated;
    for (entity en : view) {
        iterated.push_back(en);
    }
    EXPECT_EQ(iterated, collect(view));
}

TEST_F(ViewTest, AddingAndReplacingElsewhereDuringEachIsSafe) {
    // Adding C (another storage) to each visited entity, replacing B, and
    // growing B with fresh entities: every original match is visited once and
    // the references handed out stay usable.
    std::vector<entity> visited;
    reg.view<A, B>().each([&](entity en, A& a, B& b) {
        visited.push_back(en);
        reg.emplace_or_replace<C>(en, a.value);
        reg.emplace_or_replace<B>(en, b.value + 1);
        for (int i = 0; i < 3000; ++i) {
            reg.emplace<B>(reg.create(), -1);
        }
        EXPECT_EQ(a.value, reg.get<A>(en).value);
        EXPECT_EQ(&b, &reg.get<B>(en));
    });
    EXPECT_EQ(visited, (std::vector<entity>{e[4], e[3], e[2], e[1]}));
    EXPECT_EQ(reg.get<B>(e[2]).value, 21);
    EXPECT_EQ(reg.get<C>(e[4]).value, 4);
}

TEST_F(ViewTest, RemovingTheVisitedEntityVisitsEveryOtherOnce) {
    std::vector<entity> visited;
    reg.view<A>().each([&](entity en, A&) {
        visited.push_back(en);
        if (en == e[4] || en == e[1]) {
            reg.destroy(en);
        }
    });
    EXPECT_EQ(visited, (std::vector<entity>{e[5], e[4], e[3], e[2], e[1], e[0]}));
    EXPECT_EQ(reg.storage<A>().size(), 4u);
}

// Storages filled in the same order are walked in runs straight from page
// memory; the walk must agree with plain lookups wherever the storages drift
// apart (removals, different insertion orders, pages of different sizes).
TEST(ViewWalk, AgreesWithLookupsOverMixedStorages) {
    struct Big {
        int value;
        char padding[200];
    };
    registry reg;
    std::vector<entity> made;
    for (int i = 0; i < 6000; ++i) {
        const entity en = reg.create();
        made.push_back(en);
        reg.emplace<A>(en, i);
        if (i % 7 != 3) {
            reg.emplace<Big>(en, Big{i, {}});
        }
    }
    for (int i = 0; i < 6000; i += 11) {
        reg.remove<A>(made[i]);
    }
    for (int i = 5999; i >= 0; i -= 13) {
        reg.remove<Big>(made[i]);
        reg.emplace<Big>(made[i], Big{i, {}});  // re-added at the end, out of order
    }
    reg.emplace<Skip>(made[100]);

    const auto view = reg.view<A, const Big>(exclude<Skip>);
    const sparse_set& lead = *view.leading();
    std::vector<entity> expected;
    for (std::size_t position = lead.size(); position-- > 0;) {
        const entity en = lead.at(position);
        if (reg.all_of<A, Big>(en) && !reg.all_of<Skip>(en)) {
            expected.push_back(en);
        }
    }
    std::vector<entity> visited;
    view.each([&](entity en, A& a, const Big& big) {
        visited.push_back(en);
        EXPECT_EQ(&a, &reg.get<A>(en));
        EXPECT_EQ(&big, &reg.get<Big>(en));
        EXPECT_EQ(a.value, big.value);
    });
    EXPECT_EQ(visited, expected);
    EXPECT_GT(visited.size(), 4000u);
}

TEST_F(ViewTest, ConstRegistryViewOfAnUnusedTypeIsEmpty) {
    struct Never {};
    const registry& cr = reg;
    EXPECT_TRUE(collect(cr.view<const A, const Never>()).empty());
    EXPECT_EQ(reg.find_storage<Never>(), nullptr);
    // An excluded type that was never used excludes nothing.
    EXPECT_EQ(collect(cr.view<const C>(exclude<Never>)), (std::vector<entity>{e[2]}));
    int sum = 0;
    cr.view<const A, const B>().each([&](const A& a, const B&) { sum += a.value; });
    EXPECT_EQ(sum, 1 + 2 + 3 + 4);
}

}  // namespace
}  // namespace tovel::ecs

/*
 * Checks the registry as the owner of entity handles and of one storage per component type, using
 * a fresh registry in each test. A handle joins a slot index with a version: destroying an entity
 * frees its slot, and the next user of that slot gets another version, so the old handle stops
 * matching. The tests follow that rule through creation, reuse, component access and clearing.
 * Others pin down what callers may rely on between calls: the dense order, which exception a
 * misuse throws, and component addresses that stay put while the registry grows.
 */
#include "libs/ecs/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::ecs {
namespace {

// The member defaults let `emplace<Position>(a)` work without values and give zeros.
struct Position {
    float x = 0, y = 0;
};
struct Label {
    std::string text;
};
struct Hidden {};

TEST(Registry, StaleHandlesStayInvalidAfterTheSlotIsReused) {
    registry reg;
    const entity first = reg.create();
    reg.emplace<Label>(first, "first");
    reg.destroy(first);
    EXPECT_FALSE(reg.valid(first));

    const entity second = reg.create();
    // Only the version tells the two handles apart, so code that compares bare indices would take
    // them for the same entity.
    EXPECT_EQ(to_index(second), to_index(first));
    EXPECT_NE(second, first);
    EXPECT_TRUE(reg.valid(second));
    EXPECT_FALSE(reg.valid(first));

    // The old handle reaches nothing of the new entity.
    EXPECT_FALSE(reg.all_of<Label>(first));
    EXPECT_EQ(reg.try_get<Label>(first), nullptr);
    EXPECT_THROW(reg.emplace<Label>(first, "stale"), std::invalid_argument);
    reg.emplace<Label>(second, "second");
    reg.destroy(first);  // a stale destroy must not touch the new entity
    EXPECT_TRUE(reg.valid(second));
    EXPECT_EQ(reg.get<Label>(second).text, "second");
}

TEST(Registry, EveryReuseOfASlotUntilTheVersionsWrapIsANewEntity) {
    registry reg;
    const entity original = reg.create();
    entity current = original;
    // Only one slot is ever freed, so each `create` must hand it back with its version raised by
    // one: after the third destroy the version is 3. The loop ends when the version equals
    // `version_mask`, before a further reuse could repeat an earlier handle.
    for (std::uint32_t reuse = 1; reuse <= version_mask; ++reuse) {
        reg.destroy(current);
        current = reg.create();
        ASSERT_EQ(to_index(current), to_index(original));
        ASSERT_EQ(to_version(current), reuse);
        ASSERT_FALSE(reg.valid(original));
    }
    EXPECT_FALSE(reg.valid(null));
}

TEST(Registry, DestroyRemovesEveryComponent) {
    registry reg;
    const entity a = reg.create();
    const entity b = reg.create();
    reg.emplace<Position>(a, 1.0f, 2.0f);
    reg.emplace<Label>(a, "a");
    reg.emplace<Hidden>(a);
    reg.emplace<Position>(b, 3.0f, 4.0f);
    reg.destroy(a);
    // Position held both entities, so the one left must be `b`, with its own value intact; the
    // other two storages held only `a`.
    EXPECT_EQ(reg.storage<Position>().size(), 1u);
    EXPECT_EQ(reg.storage<Label>().size(), 0u);
    EXPECT_EQ(reg.storage<Hidden>().size(), 0u);
    EXPECT_EQ(reg.get<Position>(b).x, 3.0f);
    EXPECT_EQ(reg.alive(), 1u);
}

TEST(Registry, FreedSlotsAreReusedLastFreedFirst) {
    registry reg;
    std::vector<entity> made;
    for (int i = 0; i < 4; ++i) {
        made.push_back(reg.create());
    }
    reg.destroy(made[1]);
    reg.destroy(made[3]);
    // Slot 3 was freed after slot 1, so it comes back first. With both used up, the registry opens
    // a new slot, index 4.
    EXPECT_EQ(to_index(reg.create()), 3u);
    EXPECT_EQ(to_index(reg.create()), 1u);
    EXPECT_EQ(to_index(reg.create()), 4u);
}

TEST(Registry, ClearInvalidatesEveryHandleAndEmptiesStorages) {
    registry reg;
    const entity a = reg.create();
    const entity b = reg.create();
    reg.emplace<Position>(a);
    reg.emplace<Label>(b, "b");
    reg.clear();
    EXPECT_FALSE(reg.valid(a));
    EXPECT_FALSE(reg.valid(b));
    EXPECT_EQ(reg.alive(), 0u);
    EXPECT_TRUE(reg.storage<Position>().empty());
    EXPECT_TRUE(reg.storage<Label>().empty());
    // Slots come back in ascending order with new versions.
    const entity c = reg.create();
    EXPECT_EQ(to_index(c), 0u);
    EXPECT_NE(c, a);
    EXPECT_FALSE(reg.all_of<Position>(c));
}

TEST(Registry, ClearOfOneTypeKeepsEntitiesAndOtherTypes) {
    registry reg;
    const entity a = reg.create();
    reg.emplace<Position>(a);
    reg.emplace<Label>(a, "a");
    reg.clear<Position>();
    EXPECT_TRUE(reg.valid(a));
    EXPECT_FALSE(reg.all_of<Position>(a));
    EXPECT_TRUE(reg.all_of<Label>(a));
    reg.clear<Hidden>();  // a type nothing has used yet
    // `find_storage` only looks. Asking through `storage<Hidden>()` on this non-const registry
    // would create the storage and defeat the check.
    EXPECT_EQ(reg.find_storage<Hidden>(), nullptr);
}

TEST(Registry, RemoveTakesOnlyWhatIsPresent) {
    registry reg;
    const entity a = reg.create();
    reg.emplace<Position>(a);
    reg.emplace<Hidden>(a);
    // Label is absent and simply not counted, hence 2 of the 3 types. The extra parentheses stop
    // the preprocessor from splitting the macro argument at the template's commas.
    EXPECT_EQ((reg.remove<Position, Label, Hidden>(a)), 2u);
    EXPECT_EQ((reg.remove<Position, Label, Hidden>(a)), 0u);
    EXPECT_FALSE((reg.any_of<Position, Label, Hidden>(a)));
    EXPECT_TRUE(reg.valid(a));
}

TEST(Registry, EmplaceOrReplaceKeepsTheDensePlace) {
    registry reg;
    const entity a = reg.create();
    const entity b = reg.create();
    reg.emplace<Label>(a, "a");
    reg.emplace<Label>(b, "b");
    reg.emplace_or_replace<Label>(a, "A");
    // Had the value been swapped by removing and adding again, `a` would now sit at position 1
    // behind `b`.
    EXPECT_EQ(reg.storage<Label>().at(0), a);
    EXPECT_EQ(reg.get<Label>(a).text, "A");
    reg.replace<Label>(b, "B");
    EXPECT_EQ(reg.get<Label>(b).text, "B");
    const entity c = reg.create();
    // The two calls fail in opposite cases: `replace` needs an existing component, while `emplace`
    // refuses one.
    EXPECT_THROW(reg.replace<Label>(c, "C"), std::out_of_range);
    EXPECT_THROW(reg.emplace<Label>(a, "again"), std::invalid_argument);
}

TEST(Registry, QueriesOnAConstRegistryNeverCreateStorages) {
    registry reg;
    const entity a = reg.create();
    // The const reference selects the const overloads, which must report a missing storage as a
    // missing component.
    const registry& view = reg;
    EXPECT_FALSE(view.all_of<Position>(a));
    EXPECT_FALSE(view.any_of<Position>(a));
    EXPECT_EQ(view.try_get<Position>(a), nullptr);
    EXPECT_THROW((void)view.get<Position>(a), std::out_of_range);
    EXPECT_EQ(view.find_storage<Position>(), nullptr);
    // With no types listed there is no condition to fail, so a valid entity passes.
    EXPECT_TRUE(view.all_of<>(a));
}

TEST(Registry, StoragesKeepTheirAddressWhenOtherTypesAppear) {
    registry reg;
    // Taken before any Position exists, so the storages of the three local types below are created
    // after it.
    auto& positions = reg.storage<Position>();
    const entity a = reg.create();
    Position& p = reg.emplace<Position>(a, 5.0f, 6.0f);
    struct T1 {};
    struct T2 {
        int v;
    };
    struct T3 {
        double d;
    };
    reg.emplace<T1>(a);
    reg.emplace<T2>(a, 1);
    reg.emplace<T3>(a, 2.0);
    EXPECT_EQ(&reg.storage<Position>(), &positions);
    EXPECT_EQ(&reg.get<Position>(a), &p);
}

TEST(Registry, ComponentAddressesSurviveManyNewEntities) {
    registry reg;
    const entity a = reg.create();
    Label& label = reg.emplace<Label>(a, "kept");
    Position& position = reg.emplace<Position>(a, 1.0f, 1.0f);
    // Both references are taken before the loop and used after it, so relocating existing
    // components during growth would leave them dangling.
    for (int i = 0; i < 20000; ++i) {
        const entity other = reg.create();
        reg.emplace<Label>(other, std::to_string(i));
        reg.emplace<Position>(other, float(i), 0.0f);
    }
    EXPECT_EQ(&reg.get<Label>(a), &label);
    EXPECT_EQ(&reg.get<Position>(a), &position);
    EXPECT_EQ(label.text, "kept");
}

}  // namespace
}  // namespace tovel::ecs

/*
 * Pins down how list ops edit an ordered list, with strings, tokens, paths and references as
 * items. An op is either explicit, replacing the list, or composable, editing it through deleted,
 * prepended, appended, added and ordered lists. ApplyOperations changes a vector in place, so a
 * stack of ops runs from weakest to strongest. The later tests check that ComposedOver folds two
 * ops into one with the same effect, and that long lists stay workable.
 */
#include "libs/usd/sdf/list_op.hpp"

#include <gtest/gtest.h>

namespace tovel::usd {
namespace {

using Items = std::vector<std::string>;

// Deletes come first here, whereas the Create calls below take prepended items first and deleted
// ones third. Arguments left empty still go through their setters, which leaves the op equal to a
// default one.
SdfStringListOp make(Items deleted, Items prepended, Items appended, Items added = {}, Items ordered = {}) {
    SdfStringListOp op;
    op.SetDeletedItems(deleted);
    op.SetPrependedItems(prepended);
    op.SetAppendedItems(appended);
    op.SetAddedItems(added);
    op.SetOrderedItems(ordered);
    return op;
}

TEST(SdfListOp, AppliesOverAWeakerList) {
    struct Case {
        const char* what;
        SdfStringListOp op;
        Items weaker;
        Items result;
    };
    // Rows that touch one item twice fix the order of the steps. Deleting and prepending "a" over
    // {b, a} must leave {a, b}: if the delete ran last, "a" would be lost. In the reorder row, the
    // unnamed b ends up behind the a it followed.
    const Case cases[] = {
        {"explicit replaces", SdfStringListOp::CreateExplicit({"x", "y"}), {"a", "b"}, {"x", "y"}},
        {"explicit empty clears", SdfStringListOp::CreateExplicit({}), {"a"}, {}},
        {"prepend goes first", make({}, {"p"}, {}), {"a", "b"}, {"p", "a", "b"}},
        {"prepend moves an existing item", make({}, {"b"}, {}), {"a", "b"}, {"b", "a"}},
        {"append goes last", make({}, {}, {"z"}), {"a"}, {"a", "z"}},
        {"append moves an existing item", make({}, {}, {"a"}), {"a", "b"}, {"b", "a"}},
        {"delete removes", make({"a"}, {}, {}), {"a", "b"}, {"b"}},
        {"delete of a missing item is harmless", make({"q"}, {}, {}), {"a"}, {"a"}},
        {"delete then prepend the same item", make({"a"}, {"a"}, {}), {"b", "a"}, {"a", "b"}},
        {"prepend and append together", make({}, {"p1", "p2"}, {"z"}), {"a"}, {"p1", "p2", "a", "z"}},
        {"add keeps existing position", make({}, {}, {}, {"a", "c"}), {"a", "b"}, {"a", "b", "c"}},
        {"reorder", make({}, {}, {}, {}, {"c", "a"}), {"a", "b", "c"}, {"c", "a", "b"}},
        {"reorder ignores unknown items", make({}, {}, {}, {}, {"q", "b", "a"}), {"a", "b"}, {"b", "a"}},
        {"empty op keeps the list", SdfStringListOp(), {"a", "b"}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const and the op edits its argument, so each row works on a copy.
        Items io = c.weaker;
        c.op.ApplyOperations(io);
        EXPECT_EQ(io, c.result);
    }
}

TEST(SdfListOp, ExplicitAndComposableFormsExcludeEachOther) {
    SdfTokenListOp op = SdfTokenListOp::CreateExplicit({TfToken("a")});
    EXPECT_TRUE(op.IsExplicit());
    // Setting any composable list turns an explicit op composable and drops its explicit items;
    // setting explicit items does the reverse.
    op.SetPrependedItems({TfToken("b")});
    EXPECT_FALSE(op.IsExplicit());
    EXPECT_TRUE(op.GetExplicitItems().empty());
    op.SetExplicitItems({TfToken("c")});
    EXPECT_TRUE(op.GetPrependedItems().empty());
    // HasItems therefore can't be read as "some list is non-empty".
    EXPECT_TRUE(SdfTokenListOp::CreateExplicit().HasItems());  // "None" is an opinion
    EXPECT_FALSE(SdfTokenListOp().HasItems());
}

// Equality is by content: the order the lists were set in, and a list set
// and then emptied, make no difference; each list is kept apart.
TEST(SdfListOp, EqualityIgnoresHowTheListsWereSet) {
    SdfStringListOp a = make({"d"}, {"p"}, {"z"});
    SdfStringListOp b;
    b.SetAppendedItems({"z"});
    b.SetOrderedItems({"o"});
    b.SetPrependedItems({"p"});
    b.SetDeletedItems({"d"});
    // Only the ordered list differs at this point, so this shows that it takes part in the
    // comparison.
    EXPECT_FALSE(a == b);
    b.SetOrderedItems({});
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.GetPrependedItems(), Items{"p"});
    EXPECT_EQ(b.GetAppendedItems(), Items{"z"});
    EXPECT_EQ(b.GetDeletedItems(), Items{"d"});
    EXPECT_TRUE(b.GetOrderedItems().empty());
    b.SetPrependedItems({"q"});
    EXPECT_FALSE(a == b);
    // Neither op holds an item, yet one clears a list and the other leaves it alone, so the
    // explicit state must count.
    EXPECT_FALSE(SdfStringListOp::CreateExplicit({}) == SdfStringListOp());
    EXPECT_TRUE(make({}, {}, {}) == SdfStringListOp());
    EXPECT_FALSE(make({}, {}, {}).HasItems());
}

TEST(SdfListOp, DuplicatesKeepTheFirst) {
    SdfPathListOp op;
    // The setter itself drops the repeat, before anything is applied.
    op.SetPrependedItems({SdfPath("/A"), SdfPath("/B"), SdfPath("/A")});
    EXPECT_EQ(op.GetPrependedItems(), (SdfPathVector{SdfPath("/A"), SdfPath("/B")}));
}

TEST(SdfListOp, StrongerOpsApplyAfterWeakerOnes) {
    // The applied references of two layers: weaker first, then the stronger edits it.
    SdfReferenceListOp weak = SdfReferenceListOp::Create({SdfReference("a.usda"), SdfReference("b.usda")});
    SdfReferenceListOp strong = SdfReferenceListOp::Create({SdfReference("c.usda")}, {}, {SdfReference("a.usda")});
    std::vector<SdfReference> result;
    // Over an empty list the weak op gives {a, b}; the strong one then deletes a and prepends c,
    // giving {c, b}. Run the other way round, the result would be {a, b, c}.
    weak.ApplyOperations(result);
    strong.ApplyOperations(result);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].assetPath, "c.usda");
    EXPECT_EQ(result[1].assetPath, "b.usda");
    EXPECT_EQ(strong.GetAppliedItems().size(), 1u);
}

// A stronger op composed over a weaker one edits every list as the two do
// in turn: every pair of a small set of ops, over lists holding the items in
// different orders and some items no op names.
TEST(SdfListOp, ComposedOverAWeakerOpEditsAsBothInTurn) {
    // No op here has added or ordered items, because those forms don't always compose.
    const std::vector<SdfStringListOp> ops = {
        SdfStringListOp(),
        SdfStringListOp::CreateExplicit({"b", "a"}),
        SdfStringListOp::CreateExplicit({}),
        make({"a"}, {}, {}),
        make({}, {"a", "c"}, {}),
        make({}, {}, {"b", "a"}),
        make({"c"}, {"b"}, {"d"}),
        make({"b", "d"}, {"d", "a"}, {"c"}),
        make({"a"}, {"c"}, {"a", "e"}),
    };
    const std::vector<Items> lists = {{}, {"a", "b", "c", "d", "e", "x"}, {"x", "e", "d", "c", "b", "a"}, {"c", "x"}};
    for (std::size_t s = 0; s < ops.size(); ++s)
        for (std::size_t w = 0; w < ops.size(); ++w) {
            auto composed = ops[s].ComposedOver(ops[w]);
            // Composing can yield nothing, so this must stop the test before the result is
            // dereferenced.
            ASSERT_TRUE(composed) << s << " over " << w;
            // A composable op over an explicit one still knows the whole final list, so the
            // outcome is explicit if either side is.
            EXPECT_EQ(composed->IsExplicit(), ops[s].IsExplicit() || ops[w].IsExplicit()) << s << " over " << w;
            for (const Items& list : lists) {
                // For example, appending {b, a} to {c, x} gives {c, x, b, a}; deleting c,
                // prepending b and appending d then gives {b, x, a, d}.
                Items in_turn = list, at_once = list;
                ops[w].ApplyOperations(in_turn);
                ops[s].ApplyOperations(in_turn);
                composed->ApplyOperations(at_once);
                EXPECT_EQ(at_once, in_turn) << s << " over " << w;
            }
        }
    // The legacy forms make no single op unless one side replaces the list.
    EXPECT_FALSE(make({}, {"a"}, {}, {"b"}).ComposedOver(make({"c"}, {}, {})));
    EXPECT_FALSE(make({}, {"a"}, {}).ComposedOver(make({}, {}, {}, {}, {"b", "a"})));
    // An explicit stronger op discards whatever the weaker one did, so even added items there are
    // no obstacle.
    EXPECT_TRUE(SdfStringListOp::CreateExplicit({"a"}).ComposedOver(make({}, {}, {}, {"b"})));
}

// Lists of targets or arcs can be very long (a collection naming every prim
// of a large scene): setting and applying them costs about their length,
// not its square.
TEST(SdfListOp, LongListsSetAndApplyInLinearTime) {
    // No clock is read: n squared is 4e10 here, so a quadratic step would show as a run that drags
    // on.
    const int n = 200000;
    std::vector<SdfPath> paths, half;
    std::vector<SdfReference> refs;
    for (int i = 0; i < n; ++i) {
        paths.push_back(SdfPath("/P" + std::to_string(i)));
        refs.emplace_back("a" + std::to_string(i) + ".usda", SdfPath("/R"));
        if (i % 2) half.push_back(paths.back());
    }
    std::vector<SdfPath> doubled = paths;
    doubled.insert(doubled.end(), paths.begin(), paths.end());
    SdfPathListOp op;
    op.SetPrependedItems(doubled);  // duplicates keep the first
    ASSERT_EQ(op.GetPrependedItems().size(), std::size_t(n));
    // The odd-numbered paths are deleted and then appended again, and the added paths are all
    // present by then, so the count stays n.
    op.SetDeletedItems(half);
    op.SetAppendedItems(std::vector<SdfPath>(half.rbegin(), half.rend()));
    op.SetAddedItems(paths);
    op.SetOrderedItems(std::vector<SdfPath>(paths.rbegin(), paths.rend()));
    std::vector<SdfPath> io = paths;
    op.ApplyOperations(io);
    ASSERT_EQ(io.size(), std::size_t(n));
    EXPECT_EQ(io.front(), paths.back());  // the order list reverses them all
    EXPECT_EQ(io.back(), paths.front());

    SdfReferenceListOp ref_op;
    ref_op.SetPrependedItems(std::vector<SdfReference>(refs.begin() + n / 2, refs.end()));
    ref_op.SetDeletedItems({refs[1]});
    std::vector<SdfReference> composed(refs.begin(), refs.begin() + n / 2);
    ref_op.ApplyOperations(composed);
    // The first half loses refs[1], leaving n/2 - 1 items, and n/2 are prepended. refs[0] thus
    // lands at index n/2 with refs[2] right after it.
    ASSERT_EQ(composed.size(), std::size_t(n - 1));
    EXPECT_EQ(composed.front(), refs[n / 2]);
    EXPECT_EQ(composed[n / 2 + 1], refs[2]);
}

}  // namespace
}  // namespace tovel::usd

/*
 * Checks how a flat item list becomes tree rows, and how raw numbers become destination kinds. The
 * table reduces rows to id, depth and the has-children flag through shape, then compares them with
 * the expected ones in order. Malformed parent links are part of the contract here: such items
 * must still show up as rows.
 */
#include "apps/player/picker/destination_model.hpp"

#include <gtest/gtest.h>

namespace tovel::picker {
namespace {

// An omitted name falls back to the id. It is read from value.id, because the parameter has been
// moved from by then.
VornDestinationItem item(std::string id, std::optional<std::string> parent = std::nullopt, std::string name = {}) {
    VornDestinationItem value;
    value.id = std::move(id);
    value.name = name.empty() ? value.id : std::move(name);
    value.parentId = std::move(parent);
    return value;
}

// Leaves the name out, so rows that differ only by name compare equal; the repeated-id case
// therefore checks the name separately.
struct Expected {
    std::string id;
    std::int64_t depth;
    bool has_children;
};

std::vector<Expected> shape(const std::vector<VornDestinationTreeRow>& rows) {
    std::vector<Expected> out;
    for (const auto& row : rows) out.push_back({row.item.id, row.depth, row.hasChildren});
    return out;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.id == b.id && a.depth == b.depth && a.has_children == b.has_children;
}

// Found by GoogleTest when a comparison fails: a root with children prints as "A@0+", a leaf below
// it as "B@1".
void PrintTo(const Expected& e, std::ostream* os) { *os << e.id << "@" << e.depth << (e.has_children ? "+" : ""); }

// In the cycle neither item is a root, so the first in input order is taken as one: A at depth 0,
// B below it at depth 1. A collapsed id without children, like "C", or without an item, like "Z",
// changes nothing.
TEST(DestinationTreeRows, Table) {
    const std::vector<VornDestinationItem> abcd = {item("A"), item("B", "A"), item("C", "B"), item("D")};
    struct Case {
        const char* name;
        std::vector<VornDestinationItem> items;
        std::unordered_set<std::string> collapsed;
        std::vector<Expected> rows;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"chain and a loose root", abcd, {}, {{"A", 0, true}, {"B", 1, true}, {"C", 2, false}, {"D", 0, false}}},
        {"A collapsed", abcd, {"A"}, {{"A", 0, true}, {"D", 0, false}}},
        {"B collapsed", abcd, {"B"}, {{"A", 0, true}, {"B", 1, true}, {"D", 0, false}}},
        {"collapsed names nothing", abcd, {"Z", "C"},
         {{"A", 0, true}, {"B", 1, true}, {"C", 2, false}, {"D", 0, false}}},
        {"own parent", {item("A", "A")}, {}, {{"A", 0, false}}},
        {"missing parent", {item("A", "gone")}, {}, {{"A", 0, false}}},
        {"cycle", {item("A", "B"), item("B", "A")}, {}, {{"A", 0, true}, {"B", 1, true}}},
        {"repeated id", {item("A", std::nullopt, "first"), item("A", std::nullopt, "second")}, {}, {{"A", 0, false}}},
        {"children before parent", {item("C1", "P"), item("C2", "P"), item("P")}, {},
         {{"P", 0, true}, {"C1", 1, false}, {"C2", 1, false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(vornDestinationTreeRows(c.items, c.collapsed)), c.rows) << c.name;
    }
    const auto repeated =
        vornDestinationTreeRows({item("A", std::nullopt, "first"), item("A", std::nullopt, "second")}, {});
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].item.name, "first");
}

// Each item is the child of the one before, so 200000 items reach depth 199999. A walk that
// recursed once per level would need as many stack frames.
TEST(DestinationTreeRows, LongParentChainsDoNotExhaustTheStack) {
    std::vector<VornDestinationItem> chain;
    chain.push_back(item("n0"));
    for (int i = 1; i < 200000; ++i) chain.push_back(item("n" + std::to_string(i), "n" + std::to_string(i - 1)));
    const auto rows = vornDestinationTreeRows(chain, {});
    ASSERT_EQ(rows.size(), chain.size());
    EXPECT_EQ(rows.back().depth, 199999);
}

TEST(DestinationKind, FromRaw) {
    EXPECT_EQ(vorn_destination_kind_from_raw(0), VornDestinationKind::project);
    EXPECT_EQ(vorn_destination_kind_from_raw(1), VornDestinationKind::workspace);
    // Unknown numbers give no kind at all; the fallback to project is made by the picker's create
    // call, not here.
    EXPECT_EQ(vorn_destination_kind_from_raw(2), std::nullopt);
    EXPECT_EQ(vorn_destination_kind_from_raw(-1), std::nullopt);
}

}  // namespace
}  // namespace tovel::picker

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"
#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"

namespace tovel::editor {
namespace {

// Nodes that outlive every list of rows built from them.
std::vector<UsdPrimNode> nodes(int count) {
    std::vector<UsdPrimNode> all;
    for (int i = 0; i < count; ++i) all.push_back(testing::primNode("/World/P" + std::to_string(i)));
    return all;
}

std::vector<HierarchyRow> rowsOf(const std::vector<UsdPrimNode>& all, const std::vector<int>& order, bool selected) {
    std::vector<HierarchyRow> rows;
    for (int i : order) {
        HierarchyRow row;
        row.node = &all[static_cast<std::size_t>(i)];
        row.selected = selected && i % 3 == 0;
        rows.push_back(row);
    }
    return rows;
}

std::vector<int> shown(const HierarchyRowModel& model, const std::vector<UsdPrimNode>& all) {
    std::vector<int> order;
    for (int i = 0; i < model.rowCount(); ++i) order.push_back(static_cast<int>(model.row(i)->node - all.data()));
    return order;
}

// Any new list, by insertions, removals and moves, ends in exactly that list,
// keeps the model consistent (the tester checks every signal) and never
// resets it.
TEST(HierarchyRowModel, AppliesAnyNewListByPathWithoutReset) {
    testing::widgetsTestApplication();
    const auto all = nodes(40);
    HierarchyRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> order(40);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        order.resize(static_cast<std::size_t>(random() % 41));
        if (round % 4 == 0) std::sort(order.begin(), order.end());
        model.setRows(rowsOf(all, order, round % 2 == 0), nullptr);
        ASSERT_EQ(shown(model, all), order) << "round " << round;
    }
    EXPECT_EQ(reset.count(), 0);
}

TEST(HierarchyRowModel, OnlyChangedRowsReportAChange) {
    testing::widgetsTestApplication();
    const auto all = nodes(6);
    HierarchyRowModel model;
    model.setRows(rowsOf(all, {0, 1, 2, 3, 4, 5}, false), nullptr);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QPersistentModelIndex four(model.index(4));
    model.setRows(rowsOf(all, {0, 1, 2, 3, 4, 5}, true), nullptr);  // rows 0 and 3 become selected
    EXPECT_EQ(changed.count(), 2);
    model.setRows(rowsOf(all, {0, 1, 2, 3, 4, 5}, true), nullptr);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(inserted.count(), 0);
    model.setRows(rowsOf(all, {0, 2, 3, 4, 5}, true), nullptr);
    EXPECT_EQ(four.row(), 3);
}

// The signals name the right rows: a row the view tracks (a persistent
// index, as the view keeps for its current row and scroll anchor) either
// still names the same prim after an update or is gone with that prim's row.
TEST(HierarchyRowModel, TrackedRowsKeepTheirPrimAcrossUpdates) {
    testing::widgetsTestApplication();
    const auto all = nodes(30);
    HierarchyRowModel model;
    std::mt19937 random(3);
    std::vector<int> order;
    for (int round = 0; round < 300; ++round) {
        std::vector<QPersistentModelIndex> tracked;
        for (int i = 0; i < model.rowCount(); ++i) tracked.emplace_back(model.index(i));
        const std::vector<int> before = order;
        order.clear();
        for (int i = 0; i < 30; ++i) {
            if (random() % 3 != 0) order.push_back(i);
        }
        if (round % 3 != 0) std::shuffle(order.begin(), order.begin() + static_cast<long>(order.size() / 4), random);
        model.setRows(rowsOf(all, order, round % 2 == 0), nullptr);
        ASSERT_EQ(shown(model, all), order) << "round " << round;
        for (std::size_t i = 0; i < tracked.size(); ++i) {
            const int prim = before[i];
            if (!tracked[i].isValid()) continue;
            ASSERT_EQ(model.row(tracked[i].row())->node, &all[static_cast<std::size_t>(prim)]) << "round " << round;
        }
        for (std::size_t i = 0; i < tracked.size(); ++i) {
            if (std::find(order.begin(), order.end(), before[i]) == order.end()) {
                ASSERT_FALSE(tracked[i].isValid()) << "round " << round << " prim " << before[i];
            }
        }
    }
}

}  // namespace
}  // namespace tovel::editor

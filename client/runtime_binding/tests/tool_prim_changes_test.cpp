/*
 * Feeds one message holding an operation of each listed edit kind to tool_prim_changes() and
 * compares the results by index with a table of expected kinds, so output order must follow input
 * order.
 */
#include "client/runtime_binding/runtime_transport_binding.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(ToolPrimChanges, DeleteReparentAndResetRemoveSubtreesAndSetInstanceableCarriesItsFlag) {
    using transport::PrimEditKind;
    using Kind = ToolPrimChange::Kind;
    const std::pair<PrimEditKind, Kind> table[] = {
        {PrimEditKind::add, Kind::other},
        {PrimEditKind::add_reference, Kind::other},
        {PrimEditKind::add_payload, Kind::other},
        {PrimEditKind::delete_, Kind::removes_subtree},
        {PrimEditKind::duplicate, Kind::other},
        {PrimEditKind::reparent, Kind::removes_subtree},
        {PrimEditKind::reset, Kind::removes_subtree},
        {PrimEditKind::set_instanceable, Kind::sets_instanceable},
    };
    transport::ToolStageChanged changed;
    for (const auto& [edit, kind] : table) {
        transport::PrimEditOperation operation;
        operation.kind = edit;
        operation.source_path = "/World/P";
        // Set on every operation, not just set_instanceable, because the loop expects the flag to
        // be copied whatever the kind.
        operation.instanceable = true;
        changed.prim_operations.push_back(operation);
    }
    const std::vector<ToolPrimChange> changes = tool_prim_changes(changed);
    // Must stop the test on a mismatch, since the loop indexes table by the size of changes.
    ASSERT_EQ(changes.size(), std::size(table));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].kind, table[i].second) << i;
        EXPECT_EQ(changes[i].source_path, "/World/P");
        EXPECT_TRUE(changes[i].instanceable);
    }
}

}  // namespace
}  // namespace tovel::runtime

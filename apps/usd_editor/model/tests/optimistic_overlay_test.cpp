// The optimistic overlay: recording, what a refresh's revision covers, and
// the replay order.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"

namespace tovel::editor {
namespace {

PrimAtomicOperation op(PrimOperationKind kind, bool instanceable = false) {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.instanceable = instanceable;
    return operation;
}

TEST(OptimisticOverlay, UnansweredEntriesSurviveEveryRefresh) {
    OptimisticOverlay overlay;
    overlay.record(op(PrimOperationKind::add), "/World/C");
    overlay.record(op(PrimOperationKind::add), "/World/A");
    overlay.record(op(PrimOperationKind::duplicate), "/World/B");
    overlay.record(op(PrimOperationKind::delete_), "/World/Gone");
    overlay.record(op(PrimOperationKind::setInstanceable, true), "/World/I");
    overlay.record(op(PrimOperationKind::reset), "/World/R");
    EXPECT_EQ(overlay.structuralSequence, 6u);
    for (const std::optional<std::uint64_t> revision : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(99)}) {
        const auto kept = overlay.keepUncovered(revision);
        ASSERT_EQ(kept.size(), 3u);
        // Recorded c, a, b: replayed c, a, b whatever the map's order.
        EXPECT_EQ(kept[0].sequence, 1u);
        EXPECT_EQ(kept[1].sequence, 2u);
        EXPECT_EQ(kept[2].sequence, 3u);
        EXPECT_EQ(overlay.deletedPaths.size(), 1u);
        EXPECT_EQ(overlay.instanceableOverrides.size(), 1u);
    }
}

TEST(OptimisticOverlay, AcceptedEntriesGoWithTheirRevision) {
    OptimisticOverlay overlay;
    overlay.record(op(PrimOperationKind::add), "/World/A");
    overlay.insertedPaths["/World/A"].acknowledgedRevision = 12;
    overlay.record(op(PrimOperationKind::setInstanceable, true), "/World/I");
    overlay.instanceableOverrides["/World/I"].acknowledgedRevision = 12;
    // No revision: accepted inserts above 0 stay, answered overrides go.
    EXPECT_EQ(overlay.keepUncovered(std::nullopt).size(), 1u);
    EXPECT_TRUE(overlay.instanceableOverrides.empty());
    EXPECT_EQ(overlay.keepUncovered(11).size(), 1u);
    EXPECT_TRUE(overlay.keepUncovered(12).empty());
    // Deleting an inserted prim forgets the insert; inserting a deleted path forgets the deletion.
    overlay.record(op(PrimOperationKind::add), "/World/X");
    overlay.record(op(PrimOperationKind::delete_), "/World/X");
    EXPECT_TRUE(overlay.insertedPaths.empty());
    overlay.record(op(PrimOperationKind::rename), "/World/X");
    EXPECT_TRUE(overlay.deletedPaths.empty());
    EXPECT_EQ(pendingAssetDescriptorSettingKey("tovel-asset://a", "roughness"), std::string("tovel-asset://a\x1froughness"));
}

}  // namespace
}  // namespace tovel::editor

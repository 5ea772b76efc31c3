/*
 * Edits are booked per path and thinned out as server revisions arrive. A fresh entry carries the
 * largest possible revision, so ordinary refreshes leave it standing until an acknowledged
 * revision takes its place. An insert and a deletion of the same path displace each other, so the
 * one recorded last wins.
 */
#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"

#include <algorithm>

namespace tovel::editor {

void OptimisticOverlay::record(const PrimAtomicOperation& operation, const std::string& path) {
    ++structuralSequence;
    switch (operation.kind) {
        case PrimOperationKind::delete_:
            deletedPaths.insert_or_assign(path, kUnansweredRevision);
            insertedPaths.erase(path);
            return;
        case PrimOperationKind::reset:
            return;
        case PrimOperationKind::setInstanceable:
            instanceableOverrides.insert_or_assign(path, OptimisticInstanceableOverride{operation.instanceable});
            return;
        default:
            insertedPaths.insert_or_assign(path, OptimisticStructuralInsert{operation, kUnansweredRevision, structuralSequence});
            deletedPaths.erase(path);
            return;
    }
}

std::vector<OptimisticStructuralInsert> OptimisticOverlay::keepUncovered(std::optional<std::uint64_t> incomingRevision) {
    const std::uint64_t revision = incomingRevision.value_or(0);
    // An insert acknowledged at 7 is dropped by a refresh at 7 and kept by one at 6 or by one
    // without a revision.
    std::erase_if(insertedPaths, [&](const auto& entry) { return entry.second.acknowledgedRevision <= revision; });
    std::erase_if(deletedPaths, [&](const auto& entry) { return entry.second <= revision; });
    std::erase_if(instanceableOverrides, [&](const auto& entry) {
        const std::uint64_t acknowledged = entry.second.acknowledgedRevision;
        // Differs from inserts when no revision comes: an override acknowledged at 7 is dropped
        // then.
        const bool keep = incomingRevision ? *incomingRevision < acknowledged : acknowledged == kUnansweredRevision;
        return !keep;
    });
    std::vector<OptimisticStructuralInsert> kept;
    kept.reserve(insertedPaths.size());
    for (const auto& [path, insert] : insertedPaths) kept.push_back(insert);
    // The map iterates in path order, so sorting by sequence puts an insert after the earlier ones
    // it may build on.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const OptimisticStructuralInsert& a, const OptimisticStructuralInsert& b) { return a.sequence < b.sequence; });
    return kept;
}

std::string pendingAssetDescriptorSettingKey(const std::string& descriptorURI, const std::string& propertyName) {
    // The separator keeps "ab" with "c" apart from "a" with "bc".
    return descriptorURI + "\x1f" + propertyName;
}

}  // namespace tovel::editor

#pragma once

// What the editor assumed about edits still on their way to the server, so
// that a refresh arriving before the server applied them does not undo the
// screen: inserted or moved prims, deleted prims and instanceable flags, each
// unanswered until accepted at a revision; and the newest wanted value of
// each asset-class setting with the submission in flight for it.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

// The acknowledged revision of an edit no answer has come for yet.
inline constexpr std::uint64_t kUnansweredRevision = std::numeric_limits<std::uint64_t>::max();

struct OptimisticStructuralInsert {
    PrimAtomicOperation operation;
    std::uint64_t acknowledgedRevision = kUnansweredRevision;
    std::uint64_t sequence = 0;
    bool operator==(const OptimisticStructuralInsert&) const = default;
};

struct OptimisticInstanceableOverride {
    bool instanceable = false;
    std::uint64_t acknowledgedRevision = kUnansweredRevision;
    bool operator==(const OptimisticInstanceableOverride&) const = default;
};

struct OptimisticOverlay {
    std::map<std::string, OptimisticStructuralInsert> insertedPaths;
    std::map<std::string, std::uint64_t> deletedPaths;
    std::map<std::string, OptimisticInstanceableOverride> instanceableOverrides;
    std::uint64_t structuralSequence = 0;

    // `path` is the prim the operation creates, deletes or flags.
    void record(const PrimAtomicOperation& operation, const std::string& path);
    // Drops what the incoming revision covers (none counts as 0 for inserts
    // and deletions; then only unanswered overrides stay) and returns the kept
    // inserts in the order they were recorded.
    std::vector<OptimisticStructuralInsert> keepUncovered(std::optional<std::uint64_t> incomingRevision);
};

struct ProjectAssetDescriptorSettingIntent {
    // None: reset to the inherited value.
    std::optional<std::string> value;
    bool operator==(const ProjectAssetDescriptorSettingIntent&) const = default;
};

struct PendingAssetDescriptorSettingEdit {
    ProjectAssetDescriptorSettingIntent intent;
    std::string valueType;
    std::uint64_t desiredSequence = 0;
    std::optional<std::uint64_t> inFlightSequence;
    bool operator==(const PendingAssetDescriptorSettingEdit&) const = default;
};

// The descriptor URI and the property name joined by U+001F.
std::string pendingAssetDescriptorSettingKey(const std::string& descriptorURI, const std::string& propertyName);

}  // namespace tovel::editor

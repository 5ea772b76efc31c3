#pragma once

// What the view rebuild tells about mesh material slots on standard error
// while runtime logs are on: each unresolved slot name once (at most 24
// names for the life of the process) and a summary line whenever the counts
// of a rebuild differ from the last summary printed.
//
// State mutex held (the rebuild's).

#include "engine/core/ids/stable_id.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace tovel::runtime {

struct MeshMaterialCounts {
    std::size_t slots = 0;    // every slot a rebuild processed
    std::size_t resolved = 0; // slots whose record was built
    std::size_t textured = 0; // resolved slots with a base colour texture
    friend bool operator==(const MeshMaterialCounts&, const MeshMaterialCounts&) = default;
};

struct MeshMaterialReport {
    std::set<std::string> logged_unresolved_names;
    MeshMaterialCounts last_summary;
    std::ostream* log_stream = nullptr; // standard error when runtime logs are on if null

    [[nodiscard]] std::ostream* log() const;
};

inline constexpr std::size_t kMaxLoggedUnresolvedMaterialNames = 24;

[[nodiscard]] MeshMaterialReport& mesh_material_report();

// "[mesh-materials] unresolved id=<id> path=<slot name> assetKind=<kind>",
// kind -1 when the world has no such asset; once per slot name while fewer
// than 24 names were reported.
void report_unresolved_material_slot(MeshMaterialReport& report, StableAssetId material, const std::string& slot_name,
                                     int asset_kind);
// "[mesh-materials] slots=<n> resolved=<r> textured=<t>" when the counts changed.
void report_material_slot_counts(MeshMaterialReport& report, const MeshMaterialCounts& counts);

} // namespace tovel::runtime

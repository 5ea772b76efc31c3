/*
 * Prints the mesh material lines to a stream that is looked up on every call, so a change of the
 * log switch takes effect at the next report. What was already said is recorded only when a line
 * is really written, so reports made while logging is off use up nothing.
 */
#include "engine/interaction/mesh_material_report.hpp"

#include "engine/render/state/renderer_switches.hpp"

#include <iostream>

namespace tovel::runtime {

std::ostream* MeshMaterialReport::log() const {
    // A stream set here is used even when runtime logs are off.
    if (log_stream != nullptr) return log_stream;
    return runtime_logs_enabled() ? &std::cerr : nullptr;
}

MeshMaterialReport& mesh_material_report() {
    static MeshMaterialReport report;
    return report;
}

void report_unresolved_material_slot(MeshMaterialReport& report, StableAssetId material, const std::string& slot_name,
                                     int asset_kind) {
    std::ostream* out = report.log();
    if (out == nullptr || report.logged_unresolved_names.contains(slot_name) ||
        report.logged_unresolved_names.size() >= kMaxLoggedUnresolvedMaterialNames) {
        return;
    }
    report.logged_unresolved_names.insert(slot_name);
    *out << "[mesh-materials] unresolved id=" << material.value << " path=" << slot_name << " assetKind=" << asset_kind
         << '\n';
}

void report_material_slot_counts(MeshMaterialReport& report, const MeshMaterialCounts& counts) {
    std::ostream* out = report.log();
    // A first rebuild with no slots equals the zeroed initial summary and prints nothing.
    if (out == nullptr || counts == report.last_summary) return;
    report.last_summary = counts;
    *out << "[mesh-materials] slots=" << counts.slots << " resolved=" << counts.resolved
         << " textured=" << counts.textured << '\n';
}

} // namespace tovel::runtime

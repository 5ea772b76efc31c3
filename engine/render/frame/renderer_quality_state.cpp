/*
 * Keeps the process-wide renderer state in function-local statics, each built on its first call,
 * and copies both diagnostics texts into a shared snapshot.
 */
#include "engine/render/frame/renderer_quality_state.hpp"

namespace tovel::runtime {

RenderQualityController& render_quality_controller() {
    // Empty capabilities until start-up measures the device.
    static RenderQualityController controller{RendererCapabilities{}};
    return controller;
}

render::SurfaceGi& surface_gi() {
    static render::SurfaceGi gi;
    return gi;
}

RendererDiagnosticsSnapshots& renderer_diagnostics() {
    static RendererDiagnosticsSnapshots snapshots;
    return snapshots;
}

RendererStatsSnapshot& renderer_stats_snapshot() {
    static RendererStatsSnapshot snapshot;
    return snapshot;
}

void refresh_renderer_diagnostics() {
    std::string quality = render_quality_controller().diagnostics_json();
    std::string gi = surface_gi().diagnostics_json();
    RendererDiagnosticsSnapshots& d = renderer_diagnostics();
    // Both texts are built before this lock, so a reader waits only for two string moves and sees
    // the texts and count change together.
    std::lock_guard lock(d.mutex);
    d.render_quality = std::move(quality);
    d.surface_gi = std::move(gi);
    ++d.refresh_count;
}

} // namespace tovel::runtime

/*
 * Turns render statistics into the one-off progress texts of an open. Each flag in ContentMarkers
 * latches as its text is built, so further calls with the same markers stay silent about it until
 * the caller passes cleared ones. The texts are only returned, and delivering them is the caller's
 * part.
 */
#include "apps/viewport/server/content_progress.hpp"

namespace tovel::viewport {

namespace {

std::string marker_text(const char* name, const tovel::runtime::VarevRenderStats& stats, long long elapsed_ms,
                        std::uint64_t frame, const std::string& scene) {
    return std::string(name) + " elapsedMs=" + std::to_string(elapsed_ms) + " frame=" + std::to_string(frame) +
           " revision=" + std::to_string(stats.view_revision) + " items=" + std::to_string(stats.render_item_count) +
           " meshItems=" + std::to_string(stats.mesh_item_count) +
           " loadingMeshes=" + std::to_string(stats.pending_mesh_item_count) +
           " meshCache=" + std::to_string(stats.cached_mesh_count) + " scene=" + scene;
}

} // namespace

std::vector<std::string> due_content_markers(ContentMarkers& markers, const tovel::runtime::VarevRenderStats& stats,
                                             long long elapsed_ms, std::uint64_t frame, const std::string& scene) {
    std::vector<std::string> texts;
    if (!markers.real_content_sent && stats.mesh_item_count >= 1) {
        markers.real_content_sent = true;
        texts.push_back(marker_text("real-content-rendered", stats, elapsed_ms, frame, scene));
    }
    // No pending mesh proves little by itself, since a scene without items has none pending
    // either; the two counts hold the marker back until there is content. With 5 items, 3 meshes
    // and 0 pending on a first call, both texts come out together.
    if (!markers.all_meshes_sent && stats.render_item_count >= 1 && stats.mesh_item_count >= 1 &&
        stats.pending_mesh_item_count == 0) {
        markers.all_meshes_sent = true;
        texts.push_back(marker_text("all-mesh-content-rendered", stats, elapsed_ms, frame, scene));
    }
    return texts;
}

} // namespace tovel::viewport

#include "server/project_files_beside.hpp"

#include "libs/usd/sdf/layer.hpp"
#include "server/server_state.hpp"

#include <algorithm>

namespace tovel::server {

namespace {

// Whether a scene read `relative` and the file now holds what it did not
// read: the layer open for it was written since by another hand.
bool readAndWrittenBeside(const ServedProject& project, const std::string& relative) {
    for (const std::filesystem::path& root : {project.root, project.real_root}) {
        const usd::SdfLayerRefPtr layer = usd::SdfLayer::Find((root / relative).string());
        if (layer) return layer->WrittenSinceRead();
    }
    return false;
}

}  // namespace

void answer_files_changed_beside(ServerState& state, const ServedProject& project,
                                 const ProjectFolderWatch::Changes& changes) {
    const bool reread = std::any_of(changes.rewritten.begin(), changes.rewritten.end(),
                                    [&](const std::string& file) { return readAndWrittenBeside(project, file); });
    if (reread) {
        for (const std::shared_ptr<SceneSession>& session : state.sessions.sessions()) {
            const SceneScope& scope = session->scope();
            if (scope.project != &project || scope.workspace != "main" || scope.history_preview) continue;
            try {
                (void)session->reload_snapshot([&](std::uint64_t next) {
                    protocol::v1::ToolStageChanged changed;
                    changed.set_revision(next);
                    state.tools.publish_stage_changed(scope, changed);
                });
            } catch (const SnapshotUnavailable&) {
                // The scene no longer cooks; its next cook says why to whoever asks.
            }
        }
    }
    // What the project lists of a file read again (its size, its bounds)
    // changed too.
    if (changes.listed.empty() && !reread) return;
    protocol::v1::ToolProjectChanged change;
    change.add_domains("assets");
    state.tools.publish_project_changed(project, change);
}

}  // namespace tovel::server

#include "server/project_file_changes.hpp"

#include "server/scene_session.hpp"
#include "server/tool_state_hub.hpp"

namespace tovel::server {

std::uint64_t ProjectFileChanges::Change::current() const { return session_->revision(); }

std::uint64_t ProjectFileChanges::Change::raise() {
    if (scene_changed_) return session_->revision();
    scene_changed_ = true;
    return session_->files_changed([this](std::uint64_t next) {
        protocol::v1::ToolStageChanged changed;
        changed.set_revision(next);
        tools_->publish_stage_changed(session_->scope(), changed);
    });
}

ProjectFileChanges::Change ProjectFileChanges::begin(const std::filesystem::path& tree,
                                                     std::shared_ptr<SceneSession> session, ToolStateHub& tools) {
    std::mutex* held = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto& slot = trees_[tree.lexically_normal().string()];
        if (!slot) slot = std::make_unique<std::mutex>();
        held = slot.get();
    }
    return Change(*held, std::move(session), tools);
}

}  // namespace tovel::server

/*
 * Serialises operations that write one file tree and turns a finished write into new session
 * revisions. begin() finds the tree's mutex, and the Change it returns keeps that mutex locked for
 * its whole life while the applier holds edits off. The first of current(), session() or raise()
 * ends the hold before it uses the session.
 */
#include "server/project_file_changes.hpp"

#include "server/scene_session.hpp"
#include "server/tool_state_hub.hpp"

namespace tovel::server {

ProjectFileChanges::Change::Change(std::mutex& tree, std::shared_ptr<SceneSession> session,
                                   std::vector<std::shared_ptr<SceneSession>> sharing, ToolStateHub& tools,
                                   EditApplier& applier)
    : lock_(tree), session_(std::move(session)), sharing_(std::move(sharing)), tools_(&tools) {
    // A failed save is kept as text rather than thrown, so the caller still gets a Change with the
    // tree locked and must check failure() before writing.
    try {
        held_ = applier.hold_changes(session_->scope());
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
}

// Does nothing on later calls or when the hold failed, as held_ is null then. files_written()
// comes first, while edits are still held off.
void ProjectFileChanges::Change::let_edits_go() {
    if (!held_) return;
    held_->files_written();
    held_.reset();
}

std::uint64_t ProjectFileChanges::Change::current() {
    let_edits_go();
    return session_->revision();
}

SceneSession& ProjectFileChanges::Change::session() {
    let_edits_go();
    return *session_;
}

std::uint64_t ProjectFileChanges::Change::raise() {
    // Read again before any edit goes on; the session reads them again too
    // (an edit may have come in between: its layer is dirty and kept).
    let_edits_go();
    // raise() sets this flag too, so a second call returns the session's current revision without
    // raising it again.
    if (scene_changed_) return session_->revision();
    scene_changed_ = true;
    // Binds each session separately, so its tool clients hear that session's own revision under
    // its own scope.
    const auto told = [this](SceneSession& session) {
        return [this, &session](std::uint64_t next) {
            protocol::v1::ToolStageChanged changed;
            changed.set_revision(next);
            tools_->publish_stage_changed(session.scope(), changed);
        };
    };
    const std::uint64_t revision = session_->files_changed(told(*session_));
    for (const std::shared_ptr<SceneSession>& other : sharing_) other->files_changed(told(*other));
    return revision;
}

ProjectFileChanges::Change ProjectFileChanges::begin(const std::filesystem::path& tree,
                                                     std::shared_ptr<SceneSession> session,
                                                     std::vector<std::shared_ptr<SceneSession>> sharing,
                                                     ToolStateHub& tools, EditApplier& applier) {
    std::mutex* held = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Normalised, "a/./b" and "a/b" share one mutex. Entries are never erased, so the pointer
        // stays valid once mutex_ is released.
        auto& slot = trees_[tree.lexically_normal().string()];
        if (!slot) slot = std::make_unique<std::mutex>();
        held = slot.get();
    }
    // Waits for the tree only after mutex_ is released, so a busy tree does not block begin() on
    // another.
    return Change(*held, std::move(session), std::move(sharing), tools, applier);
}

}  // namespace tovel::server

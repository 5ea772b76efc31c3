/*
 * Looks scene sessions up by their scope's key, with one mutex held over each pass through the
 * map; callers get shared pointers and use the sessions after it is released.
 */
#include "server/session_registry.hpp"

namespace tovel::server {

std::shared_ptr<SceneSession> SessionRegistry::session_for(const SceneScope& scope) {
    const std::string key = scope.session_key();
    std::lock_guard lock(mutex_);
    // Lookup and creation happen under the same lock, so two threads asking first for one key get
    // the same session.
    auto& session = sessions_[key];
    if (!session) session = std::make_shared<SceneSession>(scope, applier_);
    return session;
}

std::vector<std::shared_ptr<SceneSession>> SessionRegistry::sessions() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SceneSession>> all;
    all.reserve(sessions_.size());
    for (const auto& [key, session] : sessions_) all.push_back(session);
    return all;
}

std::vector<std::shared_ptr<SceneSession>> SessionRegistry::sessions_sharing_files(const SceneScope& scope) const {
    const std::string own = scope.session_key();
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SceneSession>> sharing;
    for (const auto& [key, session] : sessions_) {
        const SceneScope& other = session->scope();
        // Only the listed sessions are tested for being previews: a preview passed as `scope`
        // still gets the live sessions of its project and workspace.
        if (key == own || other.history_preview || other.project != scope.project ||
            other.workspace != scope.workspace) {
            continue;
        }
        sharing.push_back(session);
    }
    return sharing;
}

}  // namespace tovel::server

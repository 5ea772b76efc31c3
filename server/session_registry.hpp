#pragma once

// Every scene session of the server, made on first use and kept for the
// server's life (scenes are confined to existing files of served projects,
// so their number is bounded by the projects' contents).

#include "server/scene_session.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovel::server {

class SessionRegistry {
public:
    // Sessions cook through `applier` when it cooks.
    explicit SessionRegistry(std::shared_ptr<EditApplier> applier) : applier_(std::move(applier)) {}

    [[nodiscard]] std::shared_ptr<SceneSession> session_for(const SceneScope& scope);
    [[nodiscard]] std::vector<std::shared_ptr<SceneSession>> sessions() const;
    // The other live sessions over the same files as `scope` (its project
    // and workspace, other scenes; no history previews): what a change of
    // those files must reach besides the scene that asked for it.
    [[nodiscard]] std::vector<std::shared_ptr<SceneSession>> sessions_sharing_files(const SceneScope& scope) const;

private:
    std::shared_ptr<EditApplier> applier_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<SceneSession>> sessions_;
};

}  // namespace tovel::server

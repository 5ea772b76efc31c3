#pragma once

// The long-running edit helper of the open scope: one PersistentEditClient,
// started with the configuration's helper program, authoring address and
// client id, the user's id, the scene, the current workspace, the active
// layer and (only when the authoring address is the project server's) the
// session token. Asking for the helper with a program gives the running one
// while all of those still match, else retires it and pre-warms a new one.
//
// Retiring hands the old helper's teardown (quit, the stop grace, kill,
// reap) to a worker thread, so the GUI thread never waits for it. GUI thread
// only.

#include <memory>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/process/helper_session_token.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"

namespace tovel::editor {

class EditHelperController {
public:
    struct Stores {
        const ProjectStore& project;
        const UserIdentityStore& identity;
        const WorkspaceStore& workspaces;
        const StageStore& stage;
    };

    EditHelperController(Stores stores, WorkerThreads& workers, PersistentEditClient::Log log,
                         std::chrono::milliseconds replyLimit = kEditReplyLimit,
                         std::chrono::milliseconds stopGrace = kStopGrace)
        : stores_(stores), workers_(workers), log_(std::move(log)), replyLimit_(replyLimit), stopGrace_(stopGrace) {}
    // The current helper's own teardown runs here, on the calling thread.
    ~EditHelperController() = default;

    // The helper pre-warmed at start-up, unless the project is hosted and has
    // no local files (a project id, no project folder, a scene that is not an
    // absolute path): that one starts when the first edit needs it.
    void prewarmAtStartup();

    std::shared_ptr<PersistentEditClient> persistentEditClient() const { return client_; }
    std::shared_ptr<PersistentEditClient> persistentEditClient(const std::string& executable);
    // The configured helper program, for the open scope.
    std::shared_ptr<PersistentEditClient> persistentEditClientForConfiguration();
    void retirePersistentEditClient();

    // The session token when the helper may carry it, else "".
    std::string editHelperToken() const;

private:
    Stores stores_;
    WorkerThreads& workers_;
    PersistentEditClient::Log log_;
    std::chrono::milliseconds replyLimit_;
    std::chrono::milliseconds stopGrace_;
    std::shared_ptr<PersistentEditClient> client_;
};

}  // namespace tovel::editor

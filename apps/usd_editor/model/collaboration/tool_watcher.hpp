#pragma once

// The child process that follows what the other clients of the scene do:
// the tool client in watch mode, for as long as the watcher is enabled. Its
// standard output is cut into lines on bytes (a line that is not UTF-8, or
// is longer than 16 MiB, is dropped alone) and each line goes to the line
// handler on the GUI thread, in order. A watcher that ends or cannot start
// is started again after 0.2 s, doubling to 5 s (the back-off of the
// deferred tasks); any output resets the wait.
//
// The child gets the editor's environment with the session token only when
// its address is the project server's (as the edit helper does: a server
// with bearer checks refuses a watcher without it, and no other address may
// see it), never the editor's own TOVEL_AUTH_TOKEN, no standard input, and
// standard error on /dev/null. One reader thread per child reads its output and posts it here;
// stopping terminates and reaps the child and joins its reader, so a stopped
// watcher leaves no child behind. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/background/deferred_tasks.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"

namespace tovel::editor {

inline constexpr std::size_t kToolWatchLineLimit = 16u * 1024 * 1024;

class ToolWatcher : public QObject {
    Q_OBJECT
public:
    struct Services {
        const ProjectStore& project;
        const UserIdentityStore& identity;
        DeferredTasks& restarts;
        std::function<void(const std::string&)> setStatus;
        std::function<void(const std::string&)> handleToolLine;
        // Cancels the local presence publication and the remote presence
        // clean-up waiting (a stop drops both).
        std::function<void()> cancelPresenceTasks;
    };

    explicit ToolWatcher(Services services, QObject* parent = nullptr);
    ~ToolWatcher() override;

    void startToolWatcher();
    void stopToolWatcher();

    bool running() const { return process_ != nullptr; }
    pid_t pid() const;
    const std::string& toolWatchScene() const { return scene_; }
    const std::string& toolWatchWorkspace() const { return workspace_; }
    const std::string& toolWatchBuffer() const { return buffer_; }
    // The command line the watcher runs with now (arguments only).
    std::vector<std::string> watchArguments() const;
    // Stops and starts again when the running watcher's scene or workspace
    // is no longer the configured one.
    void restartIfScopeChanged();

    // One chunk of output bytes, as the reader hands it over.
    void handleToolOutput(std::string_view bytes);

signals:
    void runningChanged();

private:
    struct Watched;
    void onEnded(std::uint64_t generation);
    void retire(std::unique_ptr<Watched> watched);

    Services services_;
    std::unique_ptr<Watched> process_;
    std::uint64_t generation_ = 0;
    std::string buffer_;
    bool discardingLine_ = false;
    std::string scene_;
    std::string workspace_;
    // The missing tool client is said once, not again on each retry or
    // restart: those would write over whatever the status line says by then.
    bool missingClientReported_ = false;
};

}  // namespace tovel::editor

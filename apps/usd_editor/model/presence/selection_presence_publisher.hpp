#pragma once

// Tells the project server what the local user has selected, through one run
// of the tool client per publication. Publications are debounced: one made
// within 70 ms of the next is replaced by it, so a burst of selection changes
// runs the tool client once, with the last selection. At most one tool client
// runs at a time; a publication that falls due meanwhile runs after it, and
// only the newest such one.
//
// The tool client gets the session token only when its address is the
// project server's (the edit helper's rule), never the editor's own
// TOVEL_AUTH_TOKEN. Its output and failures are ignored. The arguments are
// fixed when a publication is made, so later changes of the model do not
// alter it.
//
// The delay runs on the injected scheduler; the run itself on the model's
// worker threads, coming back by a queued call. stopWorkInFlight() (the
// owner's teardown) stops a running tool client and drops what waits.
// GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"

namespace tovel::editor {

inline constexpr std::uint64_t kSelectionPresenceDebounce = 70'000'000;

class SelectionPresencePublisher : public QObject {
    Q_OBJECT
public:
    struct Stores {
        const ProjectStore& project;
        const UserIdentityStore& identity;
        const StageStore& stage;
    };
    struct Services {
        Scheduler& scheduler;
        WorkerThreads& workers;
        std::mt19937_64& random;
    };

    SelectionPresencePublisher(Stores stores, Services services, QObject* parent = nullptr);
    ~SelectionPresencePublisher() override;

    void publishLocalSelectionPresence(const std::vector<std::string>& paths);
    // The tool client's arguments for these paths, as a publication would
    // use them now.
    std::vector<std::string> presenceArguments(const std::vector<std::string>& paths);

    // Whether a tool client runs now.
    bool toolClientRunning() const { return running_; }

    void stopWorkInFlight();
    // Drops the publication waiting (a run already started finishes).
    void cancelPendingPublication();

private:
    struct Run {
        std::string executable;
        std::vector<std::string> arguments;
        std::string token;
    };
    void dueNow(Run run);
    void start(Run run);

    Stores stores_;
    Services services_;
    std::optional<Scheduler::TaskId> pendingTask_;
    bool running_ = false;
    std::optional<Run> waiting_;
    std::shared_ptr<ProcessCancellation> runCancellation_;
};

}  // namespace tovel::editor

/*
 * Turns selection changes into runs of the tool client. A publication captures its scope
 * arguments, waits out the debounce as a scheduler task, gets its selection arguments, then either
 * starts on a worker thread or takes the single waiting slot. The worker comes back through a
 * queued call, which clears the running state and starts whatever waits. That state is changed on
 * the publisher's own thread and not by the worker, so it has no lock.
 */
#include "apps/usd_editor/model/presence/selection_presence_publisher.hpp"

#include <string_view>
#include <unordered_set>

#include <QMetaObject>
#include <QPointer>

#include "apps/usd_editor/model/process/helper_session_token.hpp"
#include "apps/usd_editor/model/settings/user_identity.hpp"

namespace tovel::editor {

SelectionPresencePublisher::SelectionPresencePublisher(Stores stores, Services services, QObject* parent)
    : QObject(parent), stores_(stores), services_(services) {}

SelectionPresencePublisher::~SelectionPresencePublisher() { stopWorkInFlight(); }

namespace {

// "--select" and each distinct path after the rest of the arguments.
void appendSelections(std::vector<std::string>& arguments, const std::vector<std::string>& paths) {
    // Two entries per path is the upper bound, since empty and repeated paths are skipped: /A, an
    // empty path, /A and /B yield --select /A --select /B.
    arguments.reserve(arguments.size() + 2 * paths.size());
    std::unordered_set<std::string_view> seen;  // views into `paths`
    seen.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty() || !seen.insert(path).second) continue;
        arguments.emplace_back("--select");
        arguments.push_back(path);
    }
}

// The arguments before the selection's.
std::vector<std::string> scopeArguments(const SelectionPresencePublisher::Stores& stores, std::mt19937_64& random) {
    const EditorConfiguration& configuration = stores.project.configuration();
    std::vector<std::string> arguments{"--address",
                                       configuration.address,
                                       "--client-id",
                                       configuration.clientId,
                                       "--display-name",
                                       stores.identity.userName(),
                                       "--color",
                                       normalizedUserColor(stores.identity.userColor(), random),
                                       "--scene",
                                       configuration.scenePath,
                                       "--workspace",
                                       configuration.workspace,
                                       "--json-lines"};
    // With no active layer the flag is left out altogether rather than sent with an empty value.
    if (!stores.stage.activeLayerIdentifier().empty()) {
        arguments.emplace_back("--active-layer");
        arguments.push_back(stores.stage.activeLayerIdentifier());
    }
    return arguments;
}

}  // namespace

std::vector<std::string> SelectionPresencePublisher::presenceArguments(const std::vector<std::string>& paths) {
    std::vector<std::string> arguments = scopeArguments(stores_, services_.random);
    appendSelections(arguments, paths);
    return arguments;
}

void SelectionPresencePublisher::publishLocalSelectionPresence(const std::vector<std::string>& paths) {
    // Cancelling first restarts the delay: publications at 0, 30 and 60 ms lead to one run, due at
    // 130 ms with the paths of the last.
    if (pendingTask_) services_.scheduler.cancel(*pendingTask_);
    const EditorConfiguration& configuration = stores_.project.configuration();
    // Who and where are read now; the selection's arguments are made only
    // when the publication is due (a burst of selections makes them once).
    Run run{configuration.resolvedHelperPath(configuration.toolClientPath), scopeArguments(stores_, services_.random),
            helperSessionToken(stores_.project, stores_.identity)};
    pendingTask_ = services_.scheduler.postAfter(kSelectionPresenceDebounce,
                                                 [this, run = std::move(run), paths]() mutable {
                                                     // The task has fired, so its id is forgotten before
                                                     // anything else; otherwise the next publication
                                                     // would cancel a task that is already over.
                                                     pendingTask_.reset();
                                                     appendSelections(run.arguments, paths);
                                                     dueNow(std::move(run));
                                                 });
}

void SelectionPresencePublisher::dueNow(Run run) {
    if (running_) {
        waiting_ = std::move(run);  // the newest replaces any that waited before it
        return;
    }
    start(std::move(run));
}

void SelectionPresencePublisher::start(Run run) {
    running_ = true;
    // Each run gets a fresh cancellation. The worker holds its own reference, so resetting the
    // member later does not take it away from the run.
    runCancellation_ = std::make_shared<ProcessCancellation>();
    services_.workers.start([self = QPointer<SelectionPresencePublisher>(this), target = this, run = std::move(run),
                             cancellation = runCancellation_] {
        try {
            runProcess(run.executable, run.arguments, run.token, false, cancellation);
        } catch (...) {
            // A tool client that cannot start or fails changes nothing.
        }
        QMetaObject::invokeMethod(
            target,
            [self] {
                if (!self) return;
                // Reached after success, failure and cancellation alike, because the worker
                // swallows exceptions. If running_ stayed true, later publications would just
                // replace one another in waiting_ and none would start.
                self->running_ = false;
                self->runCancellation_.reset();
                if (auto next = std::exchange(self->waiting_, std::nullopt)) self->start(std::move(*next));
            },
            Qt::QueuedConnection);
    });
}

void SelectionPresencePublisher::stopWorkInFlight() {
    // The waiting run is dropped first, so when the cancelled run reports back there is nothing
    // for it to start. running_ stays true until that report.
    cancelPendingPublication();
    if (runCancellation_) runCancellation_->cancel();
}

void SelectionPresencePublisher::cancelPendingPublication() {
    if (pendingTask_) services_.scheduler.cancel(*pendingTask_);
    pendingTask_.reset();
    waiting_.reset();
}

}  // namespace tovel::editor

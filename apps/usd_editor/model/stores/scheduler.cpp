/*
 * Runs delayed tasks either on single-shot QTimers or, for tests, from an ordered map that moves
 * only when advance is called. Both schedulers count identifiers up from 1 and drop a task's entry
 * before running it, so cancelling a task that has already started does nothing.
 */
#include "apps/usd_editor/model/stores/scheduler.hpp"

#include <QObject>
#include <QTimer>
#include <unordered_map>

namespace tovel::editor {

std::uint64_t SteadyMonotonicClock::nowNanoseconds() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

struct QtScheduler::State {
    Scheduler::TaskId next = 1;
    std::unordered_map<Scheduler::TaskId, QTimer*> timers;
};

QtScheduler::QtScheduler(QObject* context) : state_(std::make_shared<State>()), context_(context) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : state_->timers) delete timer;
}

// The delay becomes whole milliseconds: 1 ns waits 1 ms, 1'500'000 ns waits 2 ms, and 0 stays 0,
// which still runs from the event loop and not inside this call.
Scheduler::TaskId QtScheduler::postAfter(std::uint64_t delayNanoseconds, std::function<void()> task) {
    const TaskId id = state_->next++;
    auto* timer = new QTimer(context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Weak, so a timer's closure doesn't keep the state alive after its scheduler is gone.
    std::weak_ptr<State> weak = state_;
    QObject::connect(timer, &QTimer::timeout, timer, [weak, id, timer, task = std::move(task)] {
        if (auto state = weak.lock()) state->timers.erase(id);
        // Deferred, because the timer is still emitting the signal that runs this closure.
        timer->deleteLater();
        task();
    });
    state_->timers.emplace(id, timer);
    // Rounded up: a task never runs before its delay has passed.
    timer->start(static_cast<int>((delayNanoseconds + 999'999) / 1'000'000));
    return id;
}

void QtScheduler::cancel(TaskId id) {
    const auto found = state_->timers.find(id);
    if (found == state_->timers.end()) return;
    found->second->stop();
    found->second->deleteLater();
    state_->timers.erase(found);
}

Scheduler::TaskId ManualScheduler::postAfter(std::uint64_t delayNanoseconds, std::function<void()> task) {
    const TaskId id = next_++;
    // Keyed by due time, then identifier, so tasks due at the same instant run in the order they
    // were posted.
    tasks_.emplace(std::make_pair(clock_.nowNanoseconds() + delayNanoseconds, id), std::move(task));
    return id;
}

void ManualScheduler::cancel(TaskId id) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->first.second == id) {
            tasks_.erase(it);
            return;
        }
    }
}

void ManualScheduler::advance(std::uint64_t nanoseconds) {
    const std::uint64_t end = clock_.nowNanoseconds() + nanoseconds;
    while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
        // Taken out of the map before it runs, so the task may post or cancel others freely; one
        // it posts that falls due by `end` runs in this same loop.
        auto node = tasks_.extract(tasks_.begin());
        clock_.advance(node.key().first - clock_.nowNanoseconds());
        node.mapped()();
    }
    clock_.advance(end - clock_.nowNanoseconds());
}

}  // namespace tovel::editor

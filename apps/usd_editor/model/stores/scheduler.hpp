#pragma once

// The one injected scheduler and the clocks that carry every delay of the
// model: the program runs tasks on QTimer and reads the system clocks; tests
// advance a manual scheduler and manual clocks by hand, so no test sleeps.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace tovel::editor {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::uint64_t nowNanoseconds() const = 0;
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::uint64_t nowNanoseconds() const override;
};

// Advanced by the test's thread, read also by the model's workers.
class ManualMonotonicClock final : public MonotonicClock {
public:
    std::uint64_t nowNanoseconds() const override { return now_.load(); }
    void advance(std::uint64_t nanoseconds) { now_ += nanoseconds; }

private:
    std::atomic<std::uint64_t> now_{1'000'000'000};
};

// The time of day presence records are stamped with: the records travel
// between machines, so their age is read on the wall clock, not the
// monotonic one.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// Set and advanced by hand; starts at a fixed instant so tests read alike.
class ManualWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override { return now_; }
    void advance(std::chrono::nanoseconds by) { now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by); }

private:
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'800'000'000)};
};

// Runs tasks on the GUI thread after a delay. Identifiers are never 0.
class Scheduler {
public:
    using TaskId = std::uint64_t;
    virtual ~Scheduler() = default;
    virtual TaskId postAfter(std::uint64_t delayNanoseconds, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
};

// QTimer single shots with `context` as their owner: a task of a destroyed
// context never runs.
class QtScheduler final : public Scheduler {
public:
    explicit QtScheduler(QObject* context);
    ~QtScheduler() override;
    TaskId postAfter(std::uint64_t delayNanoseconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    struct State;
    std::shared_ptr<State> state_;
    QObject* context_;
};

// Tasks run only when a test advances time; they share the manual clock.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualMonotonicClock& clock) : clock_(clock) {}
    TaskId postAfter(std::uint64_t delayNanoseconds, std::function<void()> task) override;
    void cancel(TaskId id) override;
    // Moves the clock forward, running every task that falls due on the way,
    // in due order, with the clock at its due time.
    void advance(std::uint64_t nanoseconds);
    std::size_t pending() const { return tasks_.size(); }

private:
    ManualMonotonicClock& clock_;
    TaskId next_ = 1;
    std::map<std::pair<std::uint64_t, TaskId>, std::function<void()>> tasks_;
};

}  // namespace tovel::editor

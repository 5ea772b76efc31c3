/*
 * Drives the editor through scripted selection, hierarchy, structural and play actions and logs
 * their progress and timings. A start method checks its switches and a once-only flag in the
 * view's state, then makes a shared run object. A run has no loop of its own: a step posts the
 * next one to the view's scheduler in a lambda that holds the run, so the run lives while a step
 * is pending and is freed when none is. Rows, selection and expansion go through the window's
 * AutorunHooks if set, otherwise through the model and the view state.
 */
#include "apps/usd_editor/app/autoruns/timing_autoruns.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>

#include "apps/usd_editor/app/toolbar/simulation_commands.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

// A longer spacing counts as unusable and gives no gap; it is not cut down to this value.
constexpr double kMaxIdleGapSeconds = 3600;

// Keeps the number of decimals whatever the value: fixed(12.3456, 3) gives 12.346.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// The window a run acts through, and the scheduler its waits go to. A run
// whose window is gone stops at its next step.
class RunContext {
public:
    // The view must exist here. Its scheduler and clock are kept as plain references; the QPointer
    // tracks the view alone.
    explicit RunContext(ContentView& view) : view_(&view), scheduler_(view.scheduler()), clock_(view.clock()) {}

    // Null once the window is destroyed. Steps posted through after() use it unchecked, because
    // they are not run in that case.
    ContentView* view() const { return view_.data(); }
    double nowMilliseconds() const { return static_cast<double>(clock_.nowNanoseconds()) / 1e6; }
    // Seconds become whole nanoseconds, so 0.09 is about 90 million; a negative value has no place
    // in the unsigned type. A step dropped for a missing view also releases the run it captured,
    // which ends the chain without a log line.
    void after(double seconds, std::function<void()> step) const {
        QPointer<ContentView> view = view_;
        scheduler_.postAfter(static_cast<std::uint64_t>(seconds * 1e9), [view, step = std::move(step)] {
            if (view) step();
        });
    }

private:
    QPointer<ContentView> view_;
    Scheduler& scheduler_;
    MonotonicClock& clock_;
};

// Depth-first over the document's root prims, skipping the children of the
// rows the window holds collapsed: the hierarchy's rows when no hierarchy
// pane offers its own.
std::vector<VisibleHierarchyRow> documentRows(ContentView& view) {
    std::vector<VisibleHierarchyRow> rows;
    const SnapshotPointer& snapshot = view.model().clientDocument().snapshot();
    // No snapshot gives no rows, which the selection and hierarchy runs take as a reason to look
    // again later.
    if (!snapshot) return rows;
    const auto& collapsed = view.state().collapsedHierarchyPaths;
    // Roots and children are pushed in reverse so that they are popped in document order. With
    // roots A and D, and B and C under A, the rows come out as A, B, C, D. With A collapsed they
    // are A, D: a collapsed row is listed itself and only what lies below it is skipped.
    std::vector<const UsdPrimNode*> stack;
    for (auto it = snapshot->stage.rootPrims.rbegin(); it != snapshot->stage.rootPrims.rend(); ++it) {
        stack.push_back(&*it);
    }
    while (!stack.empty()) {
        const UsdPrimNode* node = stack.back();
        stack.pop_back();
        rows.push_back({node->path, !node->children.empty()});
        if (collapsed.contains(node->path)) continue;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    return rows;
}

std::vector<VisibleHierarchyRow> visibleRows(ContentView& view) {
    const AutorunHooks& hooks = view.hooks().autoruns;
    return hooks.visibleHierarchyNodes ? hooks.visibleHierarchyNodes() : documentRows(view);
}

void selectRow(ContentView& view, const std::string& path) {
    const AutorunHooks& hooks = view.hooks().autoruns;
    if (hooks.selectHierarchyPath) {
        hooks.selectHierarchyPath(path);
    } else {
        view.model().session().applySceneSelection(path, {path}, true);
    }
}

void setExpanded(ContentView& view, bool expanded, const std::string& path) {
    const AutorunHooks& hooks = view.hooks().autoruns;
    if (hooks.setHierarchyExpanded) {
        hooks.setHierarchyExpanded(expanded, path);
        return;
    }
    // The view state stores the collapsed paths, so expanding removes an entry and collapsing adds
    // one; repeating either changes nothing.
    auto& collapsed = view.mutableState().collapsedHierarchyPaths;
    if (expanded) {
        collapsed.erase(path);
    } else {
        collapsed.insert(path);
    }
}

// ---- Selection run --------------------------------------------------------

struct SelectionRun : std::enable_shared_from_this<SelectionRun> {
    explicit SelectionRun(ContentView& view) : context(view) {}
    RunContext context;
    int attempt = 0;
    std::vector<std::string> targets;
    int round = 1;
    std::size_t index = 0;

    // Looks for at least two rows with a path, up to 20 times (attempt 0 to 19), half a second
    // apart. The wait after the last look ends in giving up.
    void check() {
        ContentView& view = *context.view();
        std::vector<std::string> paths;
        for (const VisibleHierarchyRow& row : visibleRows(view)) {
            if (!row.path.empty()) paths.push_back(row.path);
        }
        if (paths.size() < 2) {
            tovelSelectionTimingLog("autorun waiting attempt=" + std::to_string(attempt) +
                                    " nodes=" + std::to_string(paths.size()));
            context.after(0.5, [self = shared_from_this()] {
                if (self->attempt == 19) {
                    tovelSelectionTimingLog("autorun gave up");
                    return;
                }
                ++self->attempt;
                self->check();
            });
            return;
        }
        // The targets are fixed here, at most 12 of them, so both rounds visit the same paths even
        // if the rows change meanwhile.
        paths.resize(std::min<std::size_t>(paths.size(), 12));
        targets = std::move(paths);
        tovelSelectionTimingLog("autorun begin count=" + std::to_string(targets.size()));
        beginRound();
    }

    void beginRound() {
        tovelSelectionTimingLog("autorun round=" + std::to_string(round) + " begin");
        index = 0;
        selectNext();
    }

    void selectNext() {
        // Past the last target, round 1 starts round 2 with the index back at 0, and round 2 ends
        // the run by posting nothing more.
        if (index == targets.size()) {
            if (round == 1) {
                round = 2;
                beginRound();
            } else {
                tovelSelectionTimingLog("autorun end");
            }
            return;
        }
        const std::string& path = targets[index++];
        // Times the selection call itself; work that the call leaves to the event loop is not part
        // of elapsed_ms.
        const auto started = std::chrono::steady_clock::now();
        selectRow(*context.view(), path);
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        tovelSelectionTimingLog("autorun round=" + std::to_string(round) + " selected path=" + path +
                                " elapsed_ms=" + fixed(elapsed, 3));
        // For 12 targets these pauses add about 1.08 s to a round.
        context.after(0.09, [self = shared_from_this()] { self->selectNext(); });
    }
};

// ---- Hierarchy run --------------------------------------------------------

struct HierarchyRun : std::enable_shared_from_this<HierarchyRun> {
    explicit HierarchyRun(ContentView& view) : context(view) {}
    RunContext context;
    int attempt = 0;
    int step = 1;
    std::string path;

    // Takes the first row with children and keeps its path for the whole run. While there is none
    // it looks again every 0.5 s, 20 looks in all.
    void find() {
        ContentView& view = *context.view();
        for (const VisibleHierarchyRow& row : visibleRows(view)) {
            if (row.hasChildren) {
                path = row.path;
                break;
            }
        }
        if (path.empty()) {
            context.after(0.5, [self = shared_from_this()] {
                if (self->attempt == 19) {
                    tovelHierarchyTimingLog("autorun gave up: no expandable hierarchy node");
                    return;
                }
                ++self->attempt;
                self->find();
            });
            return;
        }
        // The hook, if set, runs before the rows are counted and the first collapse is made, so
        // both work on the state it leaves.
        if (const auto& sync = view.hooks().autoruns.synchronizeHierarchyCollapseStateIfNeeded) sync();
        tovelHierarchyTimingLog("autorun begin path=" + path +
                                " visible_rows=" + std::to_string(visibleRows(view).size()));
        setExpanded(view, false, path);
        context.after(0.14, [self = shared_from_this()] { self->toggle(); });
    }

    void toggle() {
        // find() has already collapsed the row, so odd steps expand it and even steps collapse it.
        // Steps 1 to 11 make 11 changes, and the last one leaves the row expanded.
        if (step == 12) {
            tovelHierarchyTimingLog("autorun complete");
            return;
        }
        setExpanded(*context.view(), step % 2 == 1, path);
        ++step;
        context.after(0.14, [self = shared_from_this()] { self->toggle(); });
    }
};

// ---- Structural run -------------------------------------------------------

struct StructuralRun : std::enable_shared_from_this<StructuralRun> {
    explicit StructuralRun(ContentView& view) : context(view) {}
    RunContext context;
    int stageWaits = 0;
    std::string baseName;
    std::string basePath;
    std::string duplicatePath;

    EditorModel& model() const { return context.view()->model(); }
    // runStructural() starts a run only when the prim commands are set, so the steps call them
    // without testing.
    const AutorunHooks& hooks() const { return context.view()->hooks().autoruns; }
    void log(const std::string& message) const { model().log("Vorn structural autorun: " + message); }
    // Zero without a snapshot, so waitForStage() treats a missing document like an empty one.
    std::size_t primCount() const {
        const SnapshotPointer& snapshot = model().clientDocument().snapshot();
        return snapshot ? snapshot->primsByPath.size() : 0;
    }
    bool hasNode(const std::string& path) const {
        const SnapshotPointer& snapshot = model().clientDocument().snapshot();
        return snapshot && snapshot->hierarchyNodesByPath.contains(path);
    }

    // Two prims count as a loaded stage, and the first edit then waits 2 s more. Until then it
    // polls every 0.5 s and gives up after 240 waits, about 120 s.
    void waitForStage() {
        if (primCount() >= 2) {
            context.after(2.0, [self = shared_from_this()] { self->begin(); });
            return;
        }
        if (stageWaits == 240) {
            log("stage never loaded; aborting");
            return;
        }
        ++stageWaits;
        context.after(0.5, [self = shared_from_this()] { self->waitForStage(); });
    }

    // Polls `condition` every 10 ms for up to 30 s, logs how long it took
    // (or the time-out) and goes on with `next` either way.
    void waitUntilVisible(const std::string& label, std::function<bool()> condition, std::function<void()> next) {
        const double started = context.nowMilliseconds();
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [self = shared_from_this(), label, condition, next, started, weakPoll = std::weak_ptr(poll)] {
            const double elapsed = self->context.nowMilliseconds() - started;
            // Tested before the time limit, so a change first seen at a late poll still counts as
            // visible.
            if (condition()) {
                self->log(label + " visibleMs=" + fixed(elapsed, 1));
                next();
                return;
            }
            if (elapsed > 30000) {
                self->log(label + " TIMEOUT after " + fixed(elapsed, 1) + "ms");
                next();
                return;
            }
            // The function refers to itself weakly, because a strong pointer would form a cycle
            // that kept the poll and the run alive for good. The lock succeeds since the task now
            // running holds a strong one.
            if (auto again = weakPoll.lock()) self->context.after(0.01, [again] { (*again)(); });
        };
        // The chain of tasks holds the poll alive; the first runs now.
        const auto first = poll;
        context.after(0, [first] { (*first)(); });
    }

    // Pauses between two edits by the configured spacing; without a usable spacing, next is called
    // at once.
    void idleGap(std::function<void()> next) {
        const double seconds = structuralIdleGapSeconds(tovelStructuralTimingSpacingSeconds());
        if (seconds <= 0) {
            next();
            return;
        }
        log("idle " + shortestDecimal(seconds) + "s");
        context.after(seconds, std::move(next));
    }

    void begin() {
        const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // The seconds since 1970 give runs started at different seconds different names:
        // 1700000000 leads to /World/PerfAuto1700000000.
        baseName = "PerfAuto" + std::to_string(stamp);
        basePath = "/World/" + baseName;
        log("begin base=" + basePath + " prims=" + std::to_string(primCount()));
        const std::string name = hooks().uniquePrimName(baseName, "/World");
        hooks().addCube("/World", name);
        auto self = shared_from_this();
        waitUntilVisible("add", [self] { return self->hasNode(self->basePath); },
                         [self] { self->idleGap([self] { self->duplicate(); }); });
    }

    void duplicate() {
        // Collected before the command, since afterwards a new path could not be told from those
        // that were there already.
        std::set<std::string> known;
        if (const SnapshotPointer& snapshot = model().clientDocument().snapshot()) {
            for (const auto& [path, node] : snapshot->hierarchyNodesByPath.entries()) known.emplace(path);
        }
        hooks().duplicatePrim(basePath);
        auto self = shared_from_this();
        waitUntilVisible(
            "duplicate",
            [self, known] {
                const SnapshotPointer& snapshot = self->model().clientDocument().snapshot();
                if (!snapshot) return false;
                // The copy's name is not known in advance, so it is recognised as a new path that
                // begins with the base path.
                for (const auto& [path, node] : snapshot->hierarchyNodesByPath.entries()) {
                    if (known.contains(std::string(path)) || path == self->basePath ||
                        !path.starts_with(self->basePath)) {
                        continue;
                    }
                    // The search starts behind the 7 characters of /World/, so another slash means
                    // a descendant. With the base /World/P, a new /World/P_1 is taken and
                    // /World/P_1/Mesh is passed over.
                    if (path.find('/', std::string("/World/").size()) != std::string::npos) continue;
                    self->duplicatePath = std::string(path);
                    return true;
                }
                return false;
            },
            [self] {
                // Still empty after a time-out, because the condition stores the path only when it
                // finds one. There is then nothing to reparent under, and just the base is
                // deleted.
                if (self->duplicatePath.empty()) {
                    self->deleteAndWait(self->basePath, "delete-base", [self] { self->finish(); });
                } else {
                    self->idleGap([self] { self->reparent(); });
                }
            });
    }

    void reparent() {
        // The base keeps its own name below the duplicate, so this is the path to wait for and to
        // delete first.
        const std::string child = duplicatePath + "/" + baseName;
        hooks().reparentPrims({basePath}, duplicatePath);
        auto self = shared_from_this();
        // The wait goes on after a time-out too, so both deletions are issued even if the move was
        // never seen. Deleting the child before its parent gives each deletion its own timing.
        waitUntilVisible("reparent", [self, child] { return self->hasNode(child); }, [self, child] {
            self->deleteAndWait(child, "delete-child", [self] {
                self->deleteAndWait(self->duplicatePath, "delete-duplicate", [self] { self->finish(); });
            });
        });
    }

    // A step counts once it is shown, which is before the server has it: the
    // run ends only when every edit has left the queue, so that what the
    // run did is what the project holds when the editor is closed after it.
    void finish() {
        auto self = shared_from_this();
        // The 30 s limit holds here as well: the log then has the time-out for saved, followed by
        // complete.
        waitUntilVisible("saved", [self] { return !self->model().hasPendingAuthoringChanges(); },
                         [self] { self->log("complete"); });
    }

    // The wait is for the path to be absent, so a path that was never there satisfies it at the
    // first poll.
    void deleteAndWait(const std::string& path, const std::string& label, std::function<void()> next) {
        hooks().deletePrim(path);
        auto self = shared_from_this();
        waitUntilVisible(label, [self, path] { return !self->hasNode(path); }, std::move(next));
    }
};

// ---- Play run -------------------------------------------------------------

struct PlayRun : std::enable_shared_from_this<PlayRun> {
    explicit PlayRun(ContentView& view) : context(view) {}
    RunContext context;
    int attempt = 0;

    // With a blank stage URL there is no initial project to wait for. An unset viewportConnected
    // counts as not connected, so without that hook the run ends by giving up.
    bool ready() const {
        ContentView& view = *context.view();
        const EditorModel& model = view.model();
        const auto& connected = view.hooks().autoruns.viewportConnected;
        return (blank(model.configuration().remoteStageURL) || model.initialProjectResolved()) &&
               !model.viewportProjectTransitionInFlight() && connected && connected();
    }

    void check() {
        // Checks 240 times, attempt 0 to 239, at 0.25 s, which makes about 60 s before giving up.
        if (!ready()) {
            if (attempt == 239) {
                tovelPlayTimingLog("autorun-gave-up waiting-for-viewport");
                return;
            }
            ++attempt;
            context.after(0.25, [self = shared_from_this()] { self->check(); });
            return;
        }
        tovelPlayTimingLog("autorun-ready attempt=" + std::to_string(attempt));
        EditorModel& model = context.view()->model();
        // A simulation under way is stopped first and given the usual 0.75 s, so that sample 1
        // begins like the later ones.
        if (model.simulationPresentation().snapshot().state != EditorSimulationState::stopped) {
            stopEditorSimulation(model);
            context.after(0.75, [self = shared_from_this()] { self->sample(1); });
            return;
        }
        sample(1);
    }

    void sample(int number) {
        ContentView& view = *context.view();
        EditorModel& model = view.model();
        // Written before the play command, with the serial that follows the present one: at a
        // commandSerial of 4 the line says 5.
        tovelPlayTimingLog("autorun-sample=" + std::to_string(number) + " play-serial=" +
                           std::to_string(model.simulationPresentation().snapshot().commandSerial + 1));
        playEditorSimulation(model, view.hooks().editQueue);
        // A sample is 0.75 s after play and 0.75 s after stop, so 12 samples take about 18 s. Both
        // waits go through after(), which checks the view again before either step.
        context.after(0.75, [self = shared_from_this(), number] {
            stopEditorSimulation(self->context.view()->model());
            self->context.after(0.75, [self, number] {
                if (number == 12) {
                    tovelPlayTimingLog("autorun-complete samples=12");
                } else {
                    self->sample(number + 1);
                }
            });
        });
    }
};

}  // namespace

double structuralIdleGapSeconds(double spacingSeconds) {
    // NaN, infinity, zero, negative values and anything above 3600 give 0, which means no gap;
    // 3600 itself is kept. What passes can be converted to nanoseconds by after().
    if (!std::isfinite(spacingSeconds) || spacingSeconds <= 0 || spacingSeconds > kMaxIdleGapSeconds) return 0;
    return spacingSeconds;
}

TimingAutoruns::TimingAutoruns(ContentView& view) : view_(view) {}

void TimingAutoruns::startSelectionTimingAutorunIfNeeded() {
    if (!tovelSelectionTimingAutorunEnabled()) return;
    // A reference into the view's state: setting it before the run starts makes a later call for
    // the same window return early.
    bool& started = view_.mutableState().didStartSelectionTimingAutorun;
    if (started) return;
    started = true;
    runSelection();
}

void TimingAutoruns::startStructuralTimingAutorunIfNeeded() {
    if (!tovelStructuralTimingAutorunEnabled()) return;
    bool& started = view_.mutableState().didStartStructuralTimingAutorun;
    if (started) return;
    // Set even if runStructural() then finds a command missing, so a later call does not try
    // again.
    started = true;
    runStructural();
}

void TimingAutoruns::startPlayTimingAutorunIfNeeded() {
    // The play and hierarchy runs need their timing switch besides the autorun switch; the other
    // two test the autorun switch alone.
    if (!tovelPlayTimingEnabled() || !tovelPlayTimingAutorunEnabled()) return;
    bool& started = view_.mutableState().didStartPlayTimingAutorun;
    if (started) return;
    started = true;
    runPlay();
}

void TimingAutoruns::startHierarchyTimingAutorunIfNeeded() {
    if (!tovelHierarchyTimingEnabled() || !tovelHierarchyTimingAutorunEnabled()) return;
    bool& started = view_.mutableState().didStartHierarchyTimingAutorun;
    if (started) return;
    started = true;
    runHierarchy();
}

void TimingAutoruns::runSelection() {
    auto run = std::make_shared<SelectionRun>(view_);
    // The run must belong to a shared_ptr before its first step, because the steps call
    // shared_from_this(). The first look comes after 2.5 s.
    run->context.after(2.5, [run] { run->check(); });
}

void TimingAutoruns::runHierarchy() {
    auto run = std::make_shared<HierarchyRun>(view_);
    // Looks at once, without a delay like the selection run's; find() does its own waiting.
    run->find();
}

void TimingAutoruns::runStructural() {
    const AutorunHooks& hooks = view_.hooks().autoruns;
    // Tested together before the run exists, so it cannot stop halfway at an empty command with
    // its prims left in the project.
    if (!hooks.uniquePrimName || !hooks.addCube || !hooks.duplicatePrim || !hooks.reparentPrims || !hooks.deletePrim) {
        // This build's model offers no prim commands yet: nothing to drive.
        view_.model().log("Vorn structural autorun: prim commands unavailable; not started");
        return;
    }
    auto run = std::make_shared<StructuralRun>(view_);
    run->waitForStage();
}

void TimingAutoruns::runPlay() {
    auto run = std::make_shared<PlayRun>(view_);
    // The first check is made directly; check() posts its own repeats until the viewport is ready.
    run->check();
}

}  // namespace tovel::editor

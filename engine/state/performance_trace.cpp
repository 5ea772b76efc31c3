/*
 * Keeps the process-wide trace capture: marks from any thread become fixed-size events in one
 * buffer, and stopping turns that buffer into a JSON trace and summary. A mark first reads an
 * atomic flag, then stamps its event outside the lock and hands it to append, which decides under
 * the mutex whether the event belongs. A successful start must come before anything is recorded;
 * stop builds the report and gives the buffer back. Frame numbers and scope strings live outside
 * that cycle and may be set while nothing is armed.
 */
#include "engine/state/performance_trace.hpp"

#include "engine/state/performance_trace_event.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace tovel::runtime {

namespace detail {
// A lock-free first filter only. It is read relaxed, so code that goes on to touch the capture
// state checks again under the mutex.
std::atomic<bool> performance_capture_enabled{false};

std::int64_t performance_trace_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace detail

namespace {

constexpr std::uint64_t kMinimumEventBudget = 1000;
constexpr std::uint64_t kMaximumEventBudget = 1000000;
constexpr std::size_t kMaximumLabelBytes = 120;

// One capture's data, reused by the next. Its fields are read and written only with the mutex
// held; start resets those of the previous run, but leaves the four scope strings alone.
struct CaptureState {
    std::mutex mutex;
    bool active = false;
    bool stopping = false;
    std::int64_t start = 0;
    std::int64_t stop = 0;
    // Also the capacity reserved for events, which is what keeps push_back from reallocating.
    std::uint64_t max_events = 0;
    std::uint64_t dropped = 0;
    std::string label;
    std::vector<std::string> categories;  // sorted, distinct; empty for all
    std::vector<TraceEvent> events;
    std::string project_id;
    std::string workspace;
    std::string scene;
    std::string runtime_id;
    std::map<std::uint64_t, std::string> thread_names;
};

CaptureState& capture() {
    // Never destroyed: threads may still trace while the process exits.
    static auto* state = new CaptureState();
    return *state;
}

// Three separate relaxed atomics, not one unit: an event stamped while the frame is being changed
// can pair a new frame with the previous tick.
std::atomic<std::uint64_t> current_frame{0};
std::atomic<std::uint64_t> current_revision{0};
std::atomic<std::uint64_t> current_tick{0};

// Hashed once per thread and then cached. Events and thread_names use the same key, so a report
// can match an event to its thread's name.
std::uint64_t thread_key() {
    thread_local const std::uint64_t key = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return key;
}

bool enabled() {
    return detail::performance_capture_enabled.load(std::memory_order_relaxed);
}

TraceEvent make_event(TraceEventKind kind, std::string_view category, std::string_view name) {
    TraceEvent event;
    event.kind = kind;
    event.timestamp = detail::performance_trace_now();
    event.thread = thread_key();
    event.frame = current_frame.load(std::memory_order_relaxed);
    event.revision = current_revision.load(std::memory_order_relaxed);
    event.tick = current_tick.load(std::memory_order_relaxed);
    copy_trace_text(event.category, category);
    copy_trace_text(event.name, name);
    return event;
}

// The single way into the event buffer. Tests run from cheapest to dearest, and an event turned
// away by the time or category test does not count as dropped.
void append(const TraceEvent& event) {
    if (!enabled()) return;
    auto& state = capture();
    std::lock_guard lock(state.mutex);
    // The capture may have ended between the relaxed check and taking the lock, so the state
    // itself has the last word.
    if (!state.active || state.stopping) return;
    // A scope that began while an earlier capture was armed belongs to none
    // of this one's time line.
    if (event.timestamp < state.start) return;
    if (!state.categories.empty() &&
        std::find(state.categories.begin(), state.categories.end(), std::string_view(event.category)) ==
            state.categories.end()) {
        return;
    }
    // A full buffer keeps the oldest events and counts the newer ones. With a budget of 1000,
    // event 1001 raises dropped to 1 and the vector stays at its reserved size.
    if (state.events.size() >= state.max_events) {
        ++state.dropped;
        return;
    }
    state.events.push_back(event);
}

bool is_trim_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The filter's pieces in their given order, trimmed, empty ones dropped.
std::vector<std::string> split_categories(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    // The bound is inclusive so that text after a last comma, even empty, gets its turn. For "gpu,
    // lua" (8 bytes) begin goes 0, 4, 9: the pieces are "gpu" and " lua", which is trimmed, and 9
    // ends the loop.
    while (begin <= text.size()) {
        std::size_t end = text.find(',', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(begin, end - begin);
        while (!piece.empty() && is_trim_space(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && is_trim_space(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) pieces.emplace_back(piece);
        begin = end + 1;
    }
    return pieces;
}

bool fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

}  // namespace

std::uint64_t clamped_event_budget(std::uint64_t requested) {
    return std::clamp(requested, kMinimumEventBudget, kMaximumEventBudget);
}

bool performance_capture_active() {
    return enabled();
}

// The filter check and the reservation work on locals, so a refusal from either leaves the stored
// state untouched.
bool performance_capture_start(const PerformanceCaptureOptions& options, std::string* error) {
    auto& state = capture();
    std::lock_guard lock(state.mutex);
    if (state.active) return fail(error, "a Vorn performance capture is already active");

    // A filter of nothing but commas and blanks yields no pieces and therefore means all
    // categories, like an empty one.
    auto categories = split_categories(options.categories);
    for (const auto& piece : categories) {
        if (std::find(kPerformanceTraceCategories.begin(), kPerformanceTraceCategories.end(), piece) ==
            kPerformanceTraceCategories.end()) {
            return fail(error, "unknown Vorn performance category: " + piece);
        }
    }
    // std::unique removes only neighbouring duplicates, hence the sort first. It follows the name
    // check, so an error names the first unknown piece in the caller's order.
    std::sort(categories.begin(), categories.end());
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());

    const std::uint64_t budget = clamped_event_budget(options.max_events);
    std::vector<TraceEvent> events;
    try {
        events.reserve(static_cast<std::size_t>(budget));
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory to arm the requested Vorn performance capture");
    } catch (const std::length_error&) {
        return fail(error, "not enough memory to arm the requested Vorn performance capture");
    }

    state.active = true;
    state.stopping = false;
    state.start = detail::performance_trace_now();
    state.stop = 0;
    state.max_events = budget;
    state.dropped = 0;
    // The cut never lands inside a character. If a three-byte one fills bytes 119 to 121, the
    // length steps back from 120 to 119 and the whole character goes.
    state.label = options.label.empty()
                      ? std::string("Vorn profile")
                      : options.label.substr(0, utf8_prefix_length(options.label, kMaximumLabelBytes));
    state.categories = std::move(categories);
    state.events = std::move(events);
    state.thread_names.clear();
    state.thread_names[thread_key()] = "Main / Render";
    // Raised last, once the fields are filled in. A thread that sees it at once still waits in
    // append for the mutex held here.
    detail::performance_capture_enabled.store(true, std::memory_order_seq_cst);
    return true;
}

// The mutex stays held while the report is written, so late marks wait and then find the capture
// inactive. Scope strings are taken as they stand now, not as they were at the start.
PerformanceCaptureResult performance_capture_stop() {
    auto& state = capture();
    std::lock_guard lock(state.mutex);
    PerformanceCaptureResult result;
    if (!state.active) {
        result.message = "no Vorn performance capture is active";
        return result;
    }
    state.stopping = true;
    detail::performance_capture_enabled.store(false, std::memory_order_seq_cst);
    state.stop = detail::performance_trace_now();

    PerformanceReportInput input;
    input.label = state.label;
    input.start = state.start;
    input.stop = state.stop;
    input.dropped = state.dropped;
    input.project_id = state.project_id;
    input.workspace = state.workspace;
    input.scene = state.scene;
    input.runtime_id = state.runtime_id;
    input.process_id = static_cast<std::uint64_t>(::getpid());
    // The names and the events are borrowed, not copied; both must stay unchanged until the report
    // has been written.
    input.thread_names = &state.thread_names;
    input.events = state.events;
    auto report = write_performance_report(input);

    state.active = false;
    state.stopping = false;
    // Swapping with an empty vector frees the reserved memory, which clear() would keep.
    std::vector<TraceEvent>().swap(state.events);
    result.ok = true;
    result.message = "Vorn performance capture completed";
    result.trace_json = std::move(report.trace_json);
    result.summary_json = std::move(report.summary_json);
    return result;
}

// Only "active" is computed. The category list repeats kPerformanceTraceCategories by hand, so a
// change to one needs the same change to the other.
std::string performance_capture_capabilities_json() {
    std::string out = R"({"schemaVersion":1,"active":)";
    out += enabled() ? "true" : "false";
    out += R"(,"formats":["perfetto-chrome-json-v1"],"eventTypes":["duration","instant","counter","flow"],)"
           R"("categories":["frame","simulation","lua","physics","rendering","gpu","assets","live-update",)"
           R"("network","audio","runtime"],"nativeProfiler":"none","disabledOverhead":"one relaxed atomic )"
           R"(check for recorded events; no native trace sink on this platform"})";
    return out;
}

void performance_trace_set_scope(std::string project_id, std::string workspace, std::string scene,
                                 std::string runtime_id) {
    auto& state = capture();
    std::lock_guard lock(state.mutex);
    state.project_id = std::move(project_id);
    state.workspace = std::move(workspace);
    state.scene = std::move(scene);
    state.runtime_id = std::move(runtime_id);
}

void performance_trace_set_frame(std::uint64_t frame, std::uint64_t revision, std::uint64_t tick) {
    current_frame.store(frame, std::memory_order_relaxed);
    current_revision.store(revision, std::memory_order_relaxed);
    current_tick.store(tick, std::memory_order_relaxed);
}

void performance_trace_set_thread_name(std::string_view name) {
    if (!enabled()) return;
    auto& state = capture();
    std::lock_guard lock(state.mutex);
    // Starting a capture clears the names, so a thread has to name itself again during each one.
    if (state.active && !state.stopping) state.thread_names[thread_key()] = std::string(name);
}

void performance_trace_instant(std::string_view category, std::string_view name, std::uint64_t argument0,
                               std::uint64_t argument1) {
    // Checked here as well as in append to spare the clock read and text copies when nothing is
    // armed.
    if (!enabled()) return;
    auto event = make_event(TraceEventKind::instant, category, name);
    event.argument0 = argument0;
    event.argument1 = argument1;
    append(event);
}

void performance_trace_counter(std::string_view category, std::string_view name, double value) {
    if (!enabled()) return;
    auto event = make_event(TraceEventKind::counter, category, name);
    event.value = value;
    append(event);
}

void performance_trace_flow_begin(std::string_view category, std::string_view name, std::uint64_t id) {
    if (!enabled()) return;
    auto event = make_event(TraceEventKind::flow_begin, category, name);
    event.argument0 = id;
    append(event);
}

void performance_trace_flow_end(std::string_view category, std::string_view name, std::uint64_t id) {
    if (!enabled()) return;
    auto event = make_event(TraceEventKind::flow_end, category, name);
    event.argument0 = id;
    append(event);
}

namespace detail {
// Called as a scope ends. The event therefore carries the frame, revision and tick current at the
// end, not those at the start.
void performance_trace_record_scope(std::string_view category, std::string_view name, std::int64_t start,
                                    std::uint64_t argument0, std::uint64_t argument1) {
    if (!enabled()) return;
    auto event = make_event(TraceEventKind::duration, category, name);
    const std::int64_t now = event.timestamp;
    // The stamp from make_event serves as the end time and is then replaced by the start: start
    // 1000 and now 1500 give a duration of 500. append compares this start with the capture's,
    // which is how a scope left over from an earlier capture is refused.
    event.timestamp = start;
    event.duration = now > start ? static_cast<std::uint64_t>(now - start) : 0;
    event.argument0 = argument0;
    event.argument1 = argument1;
    append(event);
}
}  // namespace detail

}  // namespace tovel::runtime

#pragma once

// Cheap trace marks for every subsystem of the runtime, and the in-memory
// capture they feed while one is armed.
//
//   {
//       PerformanceTraceScope scope("rendering", "Scene pass");
//       ... work ...
//   }   // one duration event, when a capture was armed as the scope began
//
// Every call may come from any thread. With no capture armed a call costs one
// relaxed atomic load: the check is inline here, the recording is not. While a
// capture is armed each mark copies one fixed-size event into room reserved
// when the capture started, so recording never allocates.
//
// Categories may be any text (recorded as given, cut to 31 bytes); a capture's
// filter may only name the fixed ones in kPerformanceTraceCategories.
// Platform signposts have no sink on this platform and are not emitted.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovel::runtime {

inline constexpr std::array<std::string_view, 11> kPerformanceTraceCategories = {
    "frame", "simulation", "lua", "physics", "rendering", "gpu", "assets", "live-update", "network", "audio", "runtime",
};

struct PerformanceCaptureOptions {
    std::string label;       // empty: "Vorn profile"; kept to its first 120 bytes
    std::string categories;  // comma-separated names; empty: every category
    std::uint64_t max_events = 0;  // clamped to 1,000..1,000,000
};

struct PerformanceCaptureResult {
    bool ok = false;
    std::string message;
    std::string trace_json;    // Chrome trace-event JSON, object form
    std::string summary_json;  // also embedded in the trace as "vornSummary"
};

[[nodiscard]] bool performance_capture_active();
// Arms a capture. On failure returns false, arms nothing and stores the
// message in `error` when it is not null.
bool performance_capture_start(const PerformanceCaptureOptions& options, std::string* error = nullptr);
// Disarms the capture and reports it; without an armed capture the result is
// not ok and says so.
PerformanceCaptureResult performance_capture_stop();
[[nodiscard]] std::string performance_capture_capabilities_json();

// Scope strings of the next report; kept across captures.
void performance_trace_set_scope(std::string project_id, std::string workspace, std::string scene,
                                 std::string runtime_id);
// The frame, revision and tick stamped on events from now on.
void performance_trace_set_frame(std::uint64_t frame, std::uint64_t revision, std::uint64_t tick);
// Names the calling thread in the running capture; ignored while none runs.
void performance_trace_set_thread_name(std::string_view name);

void performance_trace_instant(std::string_view category, std::string_view name, std::uint64_t argument0 = 0,
                               std::uint64_t argument1 = 0);
void performance_trace_counter(std::string_view category, std::string_view name, double value);
// The two ends of one cross-thread arrow carry the same id.
void performance_trace_flow_begin(std::string_view category, std::string_view name, std::uint64_t id);
void performance_trace_flow_end(std::string_view category, std::string_view name, std::uint64_t id);

namespace detail {
// True exactly while a capture is armed and not stopping.
extern std::atomic<bool> performance_capture_enabled;
[[nodiscard]] std::int64_t performance_trace_now();
void performance_trace_record_scope(std::string_view category, std::string_view name, std::int64_t start,
                                    std::uint64_t argument0, std::uint64_t argument1);
}  // namespace detail

// An interval from construction to destruction. Holds views of the two texts,
// not copies: they must outlive the scope. Recorded only when a capture was
// armed as the scope began, and refused when that capture has ended since.
class PerformanceTraceScope {
public:
    // Disabled, the scope stores one flag: nothing else is touched unless a
    // capture is armed.
    PerformanceTraceScope(std::string_view category, std::string_view name, std::uint64_t argument0 = 0,
                          std::uint64_t argument1 = 0)
        : recording_(detail::performance_capture_enabled.load(std::memory_order_relaxed)) {
        if (recording_) {
            category_ = category.data();
            category_size_ = category.size();
            name_ = name.data();
            name_size_ = name.size();
            argument0_ = argument0;
            argument1_ = argument1;
            start_ = detail::performance_trace_now();
        }
    }
    ~PerformanceTraceScope() {
        if (recording_) {
            detail::performance_trace_record_scope({category_, category_size_}, {name_, name_size_}, start_,
                                                   argument0_, argument1_);
        }
    }
    PerformanceTraceScope(const PerformanceTraceScope&) = delete;
    PerformanceTraceScope& operator=(const PerformanceTraceScope&) = delete;

private:
    // The rest is set, and read, only while recording_. The zero defaults
    // show the compiler that no member is read unset; where the scope is
    // inlined it drops them on the disabled path, so a disabled scope still
    // stores nothing but the flag (the trace benchmark holds it to the cost
    // of a relaxed load).
    bool recording_;
    const char* category_ = nullptr;
    std::size_t category_size_ = 0;
    const char* name_ = nullptr;
    std::size_t name_size_ = 0;
    std::uint64_t argument0_ = 0;
    std::uint64_t argument1_ = 0;
    std::int64_t start_ = 0;
};

}  // namespace tovel::runtime

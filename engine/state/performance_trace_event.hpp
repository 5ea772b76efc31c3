#pragma once

// The fixed-size event a capture records, and the report written from a
// finished capture's events. Internal to the tracing unit and its tests.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tovel::runtime {

enum class TraceEventKind : std::uint8_t { duration = 0, instant = 1, counter = 2, flow_begin = 3, flow_end = 4 };

// Copied, never allocated: the texts are cut to fit and NUL-terminated.
struct TraceEvent {
    TraceEventKind kind = TraceEventKind::instant;
    std::int64_t timestamp = 0;  // steady clock, ns; a duration's start
    std::uint64_t duration = 0;  // ns; duration events only
    std::uint64_t thread = 0;    // std::hash of the recording thread's id
    std::uint64_t frame = 0;
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    std::uint64_t argument0 = 0;  // the flow id for flow events
    std::uint64_t argument1 = 0;
    double value = 0.0;  // counters only
    char category[32] = {};
    char name[80] = {};
};

// How many leading bytes of `text` to keep so that at most `limit` remain
// without splitting a UTF-8 sequence: a cut inside one would make the trace
// documents invalid JSON text.
[[nodiscard]] inline std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
    return length;
}

// Copies at most size - 1 bytes of `text` into `out` and terminates it.
template <std::size_t N>
void copy_trace_text(char (&out)[N], std::string_view text) {
    const std::size_t length = utf8_prefix_length(text, N - 1);
    text.copy(out, length);
    out[length] = '\0';
}

// A requested event budget brought into 1,000..1,000,000.
[[nodiscard]] std::uint64_t clamped_event_budget(std::uint64_t requested);

struct PerformanceReportInput {
    std::string label;
    std::int64_t start = 0;  // ns
    std::int64_t stop = 0;   // ns
    std::uint64_t dropped = 0;
    std::string project_id;
    std::string workspace;
    std::string scene;
    std::string runtime_id;
    std::uint64_t process_id = 0;
    const std::map<std::uint64_t, std::string>* thread_names = nullptr;
    std::span<const TraceEvent> events;
};

struct PerformanceReport {
    std::string summary_json;
    std::string trace_json;
};

[[nodiscard]] PerformanceReport write_performance_report(const PerformanceReportInput& input);

// The trace documents' escaper: \b \t \n \f \r \" \\, other control bytes as
// \u00XX, everything else (UTF-8 included) copied.
void append_trace_json_string(std::string& out, std::string_view text);

}  // namespace tovel::runtime

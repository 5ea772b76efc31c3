/*
 * Turns one capture into two JSON texts: a summary of frame times and hotspots, and a trace in the
 * Chrome event format. write_performance_report makes the summary first, because the trace embeds
 * it as its last member. Both are assembled by appending to a string, with names and labels
 * passing through append_trace_json_string. Event times are divided down from nanoseconds, to
 * milliseconds in the summary and microseconds in the trace.
 */
#include "engine/state/json_numbers.hpp"
#include "engine/state/performance_trace_event.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace tovel::runtime {

namespace {

constexpr std::size_t kHotspotCount = 20;

// The name is a view and not a copy, so a Hotspot is valid only while the input's events are.
struct Hotspot {
    std::string_view name;
    std::uint64_t count = 0;
    double total_ms = 0.0;
    double maximum_ms = 0.0;
};

void append_ms(std::string& out, double value) {
    append_json_fixed(out, value, 3);
}

// The element at min(n - 1, ceil(percent / 100 * n) - 1) of the sorted times,
// with the ceiling taken in integers so 95% of 100 is exactly index 94.
double percentile(std::vector<double> times, std::uint64_t percent) {
    // Without this return, n - 1 below would wrap around for an empty list. The vector is taken by
    // value so that sorting leaves the caller's order alone.
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    const std::uint64_t n = times.size();
    // Adding 99 rounds the division up: for 95% of 10 times, 1049 / 100 gives rank 10 and index 9,
    // the largest. The rank is 0 only when percent is 0, and then the first element is used.
    const std::uint64_t rank = (percent * n + 99) / 100;
    const std::uint64_t index = std::min(n - 1, rank == 0 ? 0 : rank - 1);
    return times[index];
}

// One pass over the duration events groups them by name and collects the frame times; the rest is
// arithmetic and output. Other event kinds count towards eventCount but nothing else here.
std::string write_summary(const PerformanceReportInput& input) {
    std::unordered_map<std::string_view, std::size_t> index_by_name;
    std::vector<Hotspot> hotspots;
    std::vector<double> frame_times;
    for (const auto& event : input.events) {
        if (event.kind != TraceEventKind::duration) continue;
        const std::string_view name(event.name);
        const double ms = static_cast<double>(event.duration) / 1e6;
        // A new name is mapped to the slot that the push_back below is about to fill. The map
        // holds indices because the vector may reallocate as it grows; they go stale at the sort,
        // after which the map is no longer used.
        auto [found, inserted] = index_by_name.try_emplace(name, hotspots.size());
        if (inserted) hotspots.push_back({name});
        auto& hotspot = hotspots[found->second];
        ++hotspot.count;
        hotspot.total_ms += ms;
        hotspot.maximum_ms = std::max(hotspot.maximum_ms, ms);
        // A Frame event feeds the frame statistics and also stays a hotspot of its own.
        if (name == "Frame") frame_times.push_back(ms);
    }
    // Equal totals keep first-seen order, so one capture always reports alike.
    std::stable_sort(hotspots.begin(), hotspots.end(),
                     [](const Hotspot& a, const Hotspot& b) { return a.total_ms > b.total_ms; });
    // Cut only after sorting, so the names dropped are those with the smallest totals.
    if (hotspots.size() > kHotspotCount) hotspots.resize(kHotspotCount);

    double sum = 0.0;
    double maximum = 0.0;
    std::uint64_t over_16 = 0;
    std::uint64_t over_33 = 0;
    for (double ms : frame_times) {
        sum += ms;
        maximum = std::max(maximum, ms);
        // The two counts overlap: a 40 ms frame is in both, a 20 ms frame only in the first. A
        // frame of exactly 16.67 ms is in neither.
        if (ms > 16.67) ++over_16;
        if (ms > 33.33) ++over_33;
    }
    // With no frames the division would be 0/0, and the NaN would be written as null instead of
    // 0.000.
    const double average = frame_times.empty() ? 0.0 : sum / static_cast<double>(frame_times.size());

    std::string out = R"({"schemaVersion":1,"format":"perfetto-chrome-json-v1","label":)";
    append_trace_json_string(out, input.label);
    out += ",\"eventCount\":";
    append_json_unsigned(out, input.events.size());
    out += ",\"droppedEvents\":";
    append_json_unsigned(out, input.dropped);
    out += ",\"durationMs\":";
    append_ms(out, static_cast<double>(input.stop - input.start) / 1e6);
    out += ",\"scope\":{\"projectId\":";
    append_trace_json_string(out, input.project_id);
    out += ",\"workspace\":";
    append_trace_json_string(out, input.workspace);
    out += ",\"scene\":";
    append_trace_json_string(out, input.scene);
    out += ",\"runtimeId\":";
    append_trace_json_string(out, input.runtime_id);
    out += "},\"frames\":{\"count\":";
    append_json_unsigned(out, frame_times.size());
    out += ",\"averageCpuMs\":";
    append_ms(out, average);
    out += ",\"p95CpuMs\":";
    append_ms(out, percentile(frame_times, 95));
    out += ",\"p99CpuMs\":";
    append_ms(out, percentile(frame_times, 99));
    out += ",\"maximumCpuMs\":";
    append_ms(out, maximum);
    out += ",\"over16_67Ms\":";
    append_json_unsigned(out, over_16);
    out += ",\"over33_33Ms\":";
    append_json_unsigned(out, over_33);
    out += "},\"hotspots\":[";
    for (std::size_t i = 0; i < hotspots.size(); ++i) {
        const auto& hotspot = hotspots[i];
        if (i != 0) out += ',';
        out += "{\"name\":";
        append_trace_json_string(out, hotspot.name);
        out += ",\"count\":";
        append_json_unsigned(out, hotspot.count);
        out += ",\"totalMs\":";
        append_ms(out, hotspot.total_ms);
        out += ",\"averageMs\":";
        // The count is at least 1, since a hotspot is created only for an event that is then
        // counted.
        append_ms(out, hotspot.total_ms / static_cast<double>(hotspot.count));
        out += ",\"maximumMs\":";
        append_ms(out, hotspot.maximum_ms);
        out += '}';
    }
    out += "]}";
    return out;
}

// what is copied in unescaped, so it must be plain text such as the two literals passed below;
// name is escaped.
void append_metadata(std::string& out, std::string_view what, std::uint64_t pid, std::uint64_t tid,
                     std::string_view name) {
    out += R"({"ph":"M","name":")";
    out += what;
    out += "\",\"pid\":";
    append_json_unsigned(out, pid);
    out += ",\"tid\":";
    append_json_unsigned(out, tid);
    out += ",\"args\":{\"name\":";
    append_trace_json_string(out, name);
    out += "}}";
}

void append_event(std::string& out, const TraceEvent& event, const PerformanceReportInput& input) {
    out += "{\"name\":";
    append_trace_json_string(out, event.name);
    out += ",\"cat\":";
    append_trace_json_string(out, event.category);
    out += ",\"pid\":";
    append_json_unsigned(out, input.process_id);
    out += ",\"tid\":";
    append_json_unsigned(out, event.thread);
    out += ",\"ts\":";
    // Trace viewers expect microseconds from the start of the capture. Three decimals keep the
    // nanoseconds: 1234567 ns becomes 1234.567.
    append_ms(out, static_cast<double>(event.timestamp - input.start) / 1e3);
    const bool flow = event.kind == TraceEventKind::flow_begin || event.kind == TraceEventKind::flow_end;
    switch (event.kind) {
    case TraceEventKind::duration:
        out += ",\"ph\":\"X\",\"dur\":";
        append_ms(out, static_cast<double>(event.duration) / 1e3);
        break;
    case TraceEventKind::instant:
        out += R"(,"ph":"i","s":"t")";
        break;
    case TraceEventKind::counter:
        out += R"(,"ph":"C")";
        break;
    // argument0 serves as the flow's id, so a begin and its end must carry the same value to be
    // joined by an arrow.
    case TraceEventKind::flow_begin:
        out += R"(,"ph":"s","id":")";
        append_json_unsigned(out, event.argument0);
        out += '"';
        break;
    case TraceEventKind::flow_end:
        out += R"(,"ph":"f","bp":"e","id":")";
        append_json_unsigned(out, event.argument0);
        out += '"';
        break;
    }
    out += ",\"args\":{\"frame\":";
    append_json_unsigned(out, event.frame);
    out += ",\"revision\":";
    append_json_unsigned(out, event.revision);
    out += ",\"tick\":";
    append_json_unsigned(out, event.tick);
    if (event.kind == TraceEventKind::counter) {
        out += ",\"value\":";
        // Used here for its three decimals only; a counter's value need not be a time.
        append_ms(out, event.value);
    }
    // Zero arguments are left out, so a missing argument means 0. A flow skips argument0 because
    // its id already shows it.
    if (event.argument0 != 0 && !flow) {
        out += ",\"argument0\":";
        append_json_unsigned(out, event.argument0);
    }
    if (event.argument1 != 0) {
        out += ",\"argument1\":";
        append_json_unsigned(out, event.argument1);
    }
    out += "}}";
}

}  // namespace

void append_trace_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // The cast matters where char is signed: the UTF-8 byte 0xc3 would be negative there
            // and be escaped as a control byte. Bytes from 0x80 up are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                append_json_unicode_escape(out, static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

PerformanceReport write_performance_report(const PerformanceReportInput& input) {
    PerformanceReport report;
    report.summary_json = write_summary(input);

    auto& out = report.trace_json;
    // A size guess to limit regrowth, about 180 bytes per event; a longer trace still fits, since
    // the string grows as needed.
    out.reserve(256 + input.events.size() * 180 + report.summary_json.size());
    out += R"({"displayTimeUnit":"ms","traceEvents":[)";
    // This entry is written unconditionally and first, which is why each later one can start with
    // a comma.
    append_metadata(out, "process_name", input.process_id, 0, "Vorn Player");
    if (input.thread_names != nullptr) {
        for (const auto& [key, name] : *input.thread_names) {
            out += ',';
            append_metadata(out, "thread_name", input.process_id, key, name);
        }
    }
    for (const auto& event : input.events) {
        out += ',';
        append_event(out, event, input);
    }
    out += "],\"vornSummary\":";
    // Inserted as it stands, because it is already a complete JSON object; escaping it would turn
    // it into a string.
    out += report.summary_json;
    out += '}';
    return report;
}

}  // namespace tovel::runtime

/*
 * Checks the report writer on hand-built events, without running a capture. The helpers build
 * frame-category durations, wrap events in a fixed two-millisecond input and confirm that both
 * resulting texts are valid JSON. Some tests compare exact text, which pins key order and number
 * formatting; others parse the JSON and look at values. The last ones cover the budget clamp and
 * the cutting of texts to fixed-size fields.
 */
#include "engine/state/performance_trace_event.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace tovel::runtime {
namespace {

using nlohmann::json;

// Not zero, so that the expected relative times prove the start was subtracted: an event at kStart
// must show "ts":0.000.
constexpr std::int64_t kStart = 1'000'000'000;

// Takes milliseconds and stores nanoseconds. Adding 0.5 before the truncating cast rounds to
// nearest, so 16.67 gives 16670000 even if the product lands just below it.
TraceEvent duration(std::string_view name, double ms) {
    TraceEvent event;
    event.kind = TraceEventKind::duration;
    event.timestamp = kStart + 12'500;
    event.duration = static_cast<std::uint64_t>(ms * 1e6 + 0.5);
    copy_trace_text(event.category, "frame");
    copy_trace_text(event.name, name);
    return event;
}

PerformanceReport report_of(const std::vector<TraceEvent>& events, std::string label = "Vorn profile") {
    // Static because the input stores only its address. It is empty, so the expected traces hold
    // no thread names.
    static const std::map<std::uint64_t, std::string> names;
    PerformanceReportInput input;
    input.label = std::move(label);
    input.start = kStart;
    // Two milliseconds after the start, which is the "durationMs":2.000 expected below.
    input.stop = kStart + 2'000'000;
    input.process_id = 99;
    input.thread_names = &names;
    input.events = events;
    auto report = write_performance_report(input);
    EXPECT_TRUE(json::accept(report.trace_json));
    EXPECT_TRUE(json::accept(report.summary_json));
    return report;
}

json frames_of(const std::vector<TraceEvent>& events) {
    return json::parse(report_of(events).summary_json)["frames"];
}

TEST(PerformanceReport, EmptyCaptureSummaryText) {
    const auto report = report_of({});
    EXPECT_EQ(report.summary_json,
              R"({"schemaVersion":1,"format":"perfetto-chrome-json-v1","label":"Vorn profile","eventCount":0,)"
              R"("droppedEvents":0,"durationMs":2.000,"scope":{"projectId":"","workspace":"","scene":"","runtimeId":""},)"
              R"("frames":{"count":0,"averageCpuMs":0.000,"p95CpuMs":0.000,"p99CpuMs":0.000,"maximumCpuMs":0.000,)"
              R"("over16_67Ms":0,"over33_33Ms":0},"hotspots":[]})");
    // The summary must be embedded in the trace character for character.
    EXPECT_EQ(report.trace_json,
              R"({"displayTimeUnit":"ms","traceEvents":[{"ph":"M","name":"process_name","pid":99,"tid":0,)"
              R"("args":{"name":"Vorn Player"}}],"vornSummary":)" +
                  report.summary_json + "}");
}

TEST(PerformanceReport, FrameStatistics) {
    const struct {
        std::vector<double> frames;
        const char* expected;
    } cases[] = {
        {{20.0},
         R"({"count":1,"averageCpuMs":20.000,"p95CpuMs":20.000,"p99CpuMs":20.000,"maximumCpuMs":20.000,"over16_67Ms":1,"over33_33Ms":0})"},
        {{16.67, 33.33, 33.34},
         R"({"count":3,"averageCpuMs":27.780,"p95CpuMs":33.340,"p99CpuMs":33.340,"maximumCpuMs":33.340,"over16_67Ms":2,"over33_33Ms":1})"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         R"({"count":10,"averageCpuMs":5.500,"p95CpuMs":10.000,"p99CpuMs":10.000,"maximumCpuMs":10.000,"over16_67Ms":0,"over33_33Ms":0})"},
    };
    for (const auto& c : cases) {
        std::vector<TraceEvent> events;
        for (double ms : c.frames) events.push_back(duration("Frame", ms));
        // Has the same category as the frames and would be the maximum, so it shows that the name
        // "Frame" selects what is counted.
        events.push_back(duration("Not a frame", 50.0));
        const auto summary = report_of(events).summary_json;
        const auto at = summary.find("\"frames\":");
        ASSERT_NE(at, std::string::npos);
        // Skips the nine characters of the key and its colon, and keeps the closing brace. This
        // works because the frames object has no nested braces.
        const auto frames = summary.substr(at + 9, summary.find('}', at) - at - 8);
        EXPECT_EQ(frames, c.expected);
    }
    std::vector<TraceEvent> hundred;
    // Added from longest to shortest, so percentiles read without sorting would come out wrong.
    // Frames 17 to 100 make 84 over the first limit, and 34 to 100 make 67 over the second.
    for (int i = 100; i >= 1; --i) hundred.push_back(duration("Frame", i));
    const auto frames = frames_of(hundred);
    EXPECT_EQ(frames["p95CpuMs"].get<double>(), 95.0);
    EXPECT_EQ(frames["p99CpuMs"].get<double>(), 99.0);
    EXPECT_EQ(frames["over16_67Ms"], 84);
    EXPECT_EQ(frames["over33_33Ms"], 67);
}

// Two events per name must merge into one hotspot: scope 25 totals 25.0 + 0.5 = 25.5, averaging
// 12.75. Ranked by total, scopes 25 down to 6 are kept and 5 to 1 fall out.
TEST(PerformanceReport, KeepsTheTwentyLargestHotspots) {
    std::vector<TraceEvent> events;
    for (int i = 1; i <= 25; ++i) {
        events.push_back(duration("scope " + std::to_string(i), i));
        events.push_back(duration("scope " + std::to_string(i), 0.5));
    }
    const auto hotspots = json::parse(report_of(events).summary_json)["hotspots"];
    ASSERT_EQ(hotspots.size(), 20u);
    EXPECT_EQ(hotspots[0], json::parse(R"({"name":"scope 25","count":2,"totalMs":25.5,"averageMs":12.75,"maximumMs":25.0})"));
    for (std::size_t i = 0; i < hotspots.size(); ++i) {
        EXPECT_EQ(hotspots[i]["name"], "scope " + std::to_string(25 - i));
    }
}

// One event of each kind, checked against its exact record. Zero arguments are left out, only the
// counter prints a value, and the flow's argument0 appears as its id and not among the args.
TEST(PerformanceReport, EventRecords) {
    TraceEvent frame = duration("Frame", 16.67);
    frame.frame = 42;
    frame.revision = 3;
    frame.tick = 40;
    frame.thread = 7;
    TraceEvent counter;
    counter.kind = TraceEventKind::counter;
    counter.timestamp = kStart;
    counter.value = 0.5;
    copy_trace_text(counter.category, "physics");
    copy_trace_text(counter.name, "steps");
    TraceEvent flow = counter;
    flow.kind = TraceEventKind::flow_begin;
    flow.argument0 = 7;
    flow.value = 0;
    TraceEvent instant = counter;
    instant.kind = TraceEventKind::instant;
    instant.value = 0;
    instant.argument1 = 5;
    copy_trace_text(instant.name, "tab\there \x01\b\f");

    const auto trace = report_of({frame, counter, flow, instant}).trace_json;
    const std::string expected[] = {
        R"({"name":"Frame","cat":"frame","pid":99,"tid":7,"ts":12.500,"ph":"X","dur":16670.000,"args":{"frame":42,"revision":3,"tick":40}})",
        R"({"name":"steps","cat":"physics","pid":99,"tid":0,"ts":0.000,"ph":"C","args":{"frame":0,"revision":0,"tick":0,"value":0.500}})",
        R"({"name":"steps","cat":"physics","pid":99,"tid":0,"ts":0.000,"ph":"s","id":"7","args":{"frame":0,"revision":0,"tick":0}})",
        R"({"name":"tab\there \u0001\b\f","cat":"physics","pid":99,"tid":0,"ts":0.000,"ph":"i","s":"t","args":{"frame":0,"revision":0,"tick":0,"argument1":5}})",
    };
    for (const auto& record : expected) EXPECT_NE(trace.find(record), std::string::npos) << record;
}

TEST(PerformanceReport, LabelIsEscapedInBothTexts) {
    const auto report = report_of({}, "say \"hi\"\tnow\\");
    EXPECT_NE(report.summary_json.find(R"("label":"say \"hi\"\tnow\\")"), std::string::npos);
    EXPECT_EQ(json::parse(report.trace_json)["vornSummary"]["label"], "say \"hi\"\tnow\\");
}

// Values below 1000 rise to it and values above 1000000 drop to it; both limits and the largest
// 64-bit number are included.
TEST(PerformanceReport, EventBudgetClamps) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 1000}, {5, 1000}, {1000, 1000}, {1001, 1001}, {1000000, 1000000}, {2000000, 1000000}, {~0ull, 1000000},
    };
    for (const auto& [requested, budget] : cases) EXPECT_EQ(clamped_event_budget(requested), budget) << requested;
}

TEST(PerformanceReport, TextsAreCutBetweenCharacters) {
    TraceEvent event;
    // The name field keeps at most 79 bytes plus the terminator. Cutting the 80-byte input there
    // would leave half a character, so the cut moves back to 78.
    const std::string name = std::string(78, 'n') + "\xc3\xa9";  // the second byte of "e acute" would be the 80th
    copy_trace_text(event.name, name);
    EXPECT_EQ(std::string(event.name), std::string(78, 'n'));
    copy_trace_text(event.category, "frame");
    EXPECT_EQ(std::string(event.category), "frame");
    copy_trace_text(event.category, std::string(29, 'c') + "\xe2\x82\xac");  // a 3-byte sign ending at byte 32
    EXPECT_EQ(std::string(event.category), std::string(29, 'c'));
}

// JSON has no notation for NaN, so printing it as a number would make the whole trace unparsable.
TEST(PerformanceReport, NonFiniteCounterIsNull) {
    TraceEvent counter;
    counter.kind = TraceEventKind::counter;
    counter.timestamp = kStart;
    counter.value = std::numeric_limits<double>::quiet_NaN();
    const auto trace = json::parse(report_of({counter}).trace_json);
    // Index 0 is the process_name record, so the counter is at 1.
    EXPECT_TRUE(trace["traceEvents"][1]["args"]["value"].is_null());
}

}  // namespace
}  // namespace tovel::runtime

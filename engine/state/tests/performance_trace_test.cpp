/*
 * Exercises the process-wide capture through its public calls: start with options, record from one
 * or more threads, stop, and inspect the two JSON texts. Only one capture can run at a time, so
 * the fixture stops any running capture before and after each test. The tests cover budget,
 * category filter, refused starts, scopes that cross a capture's edges, text cutting, thread names
 * and a stop that races with recorders. They share global state within the process, so they must
 * not run concurrently there.
 */
#include "engine/state/performance_trace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime {
namespace {

using nlohmann::json;

// Every test leaves the process-wide capture idle, whatever it asserted.
class PerformanceTraceTest : public ::testing::Test {
protected:
    // The result is ignored because stopping while idle reports a failure, which is the normal
    // case here.
    void SetUp() override { (void)performance_capture_stop(); }
    void TearDown() override { (void)performance_capture_stop(); }

    // Returns void because ASSERT_TRUE needs a void function. A failed assertion leaves only this
    // helper, and the test body carries on.
    static void start(const PerformanceCaptureOptions& options) {
        std::string error;
        ASSERT_TRUE(performance_capture_start(options, &error)) << error;
    }

    struct Stopped {
        json trace;
        json summary;
    };
    // Ends the capture, so each start needs its own call. It also checks that the summary inside
    // the trace equals the separate one.
    static Stopped stop() {
        const auto result = performance_capture_stop();
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, "Vorn performance capture completed");
        Stopped out{json::parse(result.trace_json), json::parse(result.summary_json)};
        EXPECT_EQ(out.trace["vornSummary"], out.summary);
        return out;
    }

    // The recorded events, metadata records left out.
    static std::vector<json> events(const json& trace) {
        std::vector<json> out;
        for (const auto& event : trace["traceEvents"]) {
            // Phase "M" marks metadata such as process and thread names, which would upset the
            // event counts.
            if (event["ph"] != "M") out.push_back(event);
        }
        return out;
    }
};

TEST_F(PerformanceTraceTest, BudgetIsClampedAndOverflowIsCountedNotStored) {
    // All three requests end up as a budget of 1000, so the 1001st event is counted as dropped and
    // not stored.
    for (std::uint64_t budget : {0ull, 5ull, 1000ull}) {
        start({"", "", budget});
        for (int i = 0; i < 1001; ++i) performance_trace_instant("runtime", "tick");
        const auto stopped = stop();
        EXPECT_EQ(stopped.summary["eventCount"], 1000) << budget;
        EXPECT_EQ(stopped.summary["droppedEvents"], 1) << budget;
        EXPECT_EQ(events(stopped.trace).size(), 1000u);
    }
    // A budget above the minimum is used as given: 1501 events leave one over.
    start({"", "", 1500});
    for (int i = 0; i < 1501; ++i) performance_trace_counter("runtime", "n", i);
    EXPECT_EQ(stop().summary["droppedEvents"], 1);
}

TEST_F(PerformanceTraceTest, CategoryFilterKeepsOnlyNamedCategories) {
    // Blanks, a tab, an empty item and a repeated name are all tolerated in the list.
    start({"", " frame \t,lua,,frame", 0});
    performance_trace_instant("frame", "a");
    performance_trace_instant("lua", "b");
    performance_trace_instant("physics", "c");
    // Differs from an accepted category only in case and must be filtered out.
    performance_trace_instant("Frame", "d");
    { PerformanceTraceScope scope("rendering", "e"); }
    { PerformanceTraceScope scope("lua", "f"); }
    std::vector<std::string> names;
    for (const auto& event : events(stop().trace)) names.push_back(event["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "f"}));
}

// The error names the first unknown category with its surrounding blanks removed, so "bogus" goes
// unmentioned. A null message marks the case that must succeed: a trailing comma is harmless.
TEST_F(PerformanceTraceTest, StartFailuresArmNothing) {
    const struct {
        const char* categories;
        const char* message;
    } cases[] = {
        {"frame,Frame", "unknown Vorn performance category: Frame"},
        {"lua, framex ,bogus", "unknown Vorn performance category: framex"},
        {"runtime,", nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const bool ok = performance_capture_start({"", c.categories, 0}, &error);
        if (c.message == nullptr) {
            EXPECT_TRUE(ok);
            (void)performance_capture_stop();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(performance_capture_active());
    }
    // A null error pointer is allowed.
    EXPECT_FALSE(performance_capture_start({"", "nope", 0}, nullptr));
}

// The refused start must change neither label nor filter: "lua" is still rejected although the
// second request had no category filter.
TEST_F(PerformanceTraceTest, SecondStartFailsAndLeavesFirstCaptureRunning) {
    start({"first", "frame", 0});
    std::string error;
    EXPECT_FALSE(performance_capture_start({"second", "", 0}, &error));
    EXPECT_EQ(error, "a Vorn performance capture is already active");
    EXPECT_TRUE(performance_capture_active());
    performance_trace_instant("frame", "kept");
    performance_trace_instant("lua", "filtered");
    const auto stopped = stop();
    EXPECT_EQ(stopped.summary["label"], "first");
    EXPECT_EQ(events(stopped.trace).size(), 1u);
}

// Heap-allocated scopes let the test choose when each one ends. One begins before the capture and
// ends inside it, one begins inside and ends during the next capture; neither may be recorded in
// either. Only the scope that begins and ends within the first capture counts.
TEST_F(PerformanceTraceTest, ScopesAreRecordedOnlyWithinOneCapture) {
    auto before = std::make_unique<PerformanceTraceScope>("frame", "spans start");
    start({});
    before.reset();
    auto during = std::make_unique<PerformanceTraceScope>("frame", "spans stop");
    { PerformanceTraceScope inside("frame", "inside", 3, 0); }
    const auto first = stop();
    // Ends after its capture stopped and while another one runs.
    start({});
    during.reset();
    const auto second = stop();

    const auto recorded = events(first.trace);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["name"], "inside");
    EXPECT_EQ(recorded[0]["ph"], "X");
    EXPECT_EQ(recorded[0]["args"]["argument0"], 3);
    // The zero passed as second argument is left out of the record.
    EXPECT_FALSE(recorded[0]["args"].contains("argument1"));
    EXPECT_TRUE(events(second.trace).empty());
}

// Category and name keep 31 and 79 bytes. The event also has to carry the frame, revision and tick
// set just before it.
TEST_F(PerformanceTraceTest, TextsAreCutToTheirFields) {
    const std::string category(40, 'c');
    const std::string name(100, 'n');
    start({});
    performance_trace_set_frame(42, 3, 40);
    performance_trace_instant(category, name, 0, 5);
    const auto recorded = events(stop().trace);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["cat"], std::string(31, 'c'));
    EXPECT_EQ(recorded[0]["name"], std::string(79, 'n'));
    EXPECT_EQ(recorded[0]["args"], json::parse(R"({"frame":42,"revision":3,"tick":40,"argument1":5})"));
    EXPECT_EQ(recorded[0]["ph"], "i");
    EXPECT_EQ(recorded[0]["s"], "t");
}

TEST_F(PerformanceTraceTest, LabelKeepsItsFirst120BytesWithoutSplittingACharacter) {
    start({std::string(130, 'l'), "", 0});
    EXPECT_EQ(stop().summary["label"], std::string(120, 'l'));
    // 119 letters and a two-byte character make 121 bytes. A cut at 120 would split the character,
    // so the label ends at 119.
    start({std::string(119, 'l') + "\xc3\xa9", "", 0});
    EXPECT_EQ(stop().summary["label"], std::string(119, 'l'));
}

// A name given before the start must not show up. "Main / Render" is never set by the test, so it
// has to come from the capture itself.
TEST_F(PerformanceTraceTest, ThreadNamesBelongToTheRunningCapture) {
    performance_trace_set_thread_name("named too early");
    start({});
    std::thread([] {
        performance_trace_set_thread_name("Decode \"1\"");
        // The join below makes sure this event and the name are in place before the capture stops.
        performance_trace_instant("assets", "decoded");
    }).join();
    std::map<std::string, std::string> names;  // tid -> name
    const auto stopped = stop();
    for (const auto& event : stopped.trace["traceEvents"]) {
        if (event["ph"] == "M" && event["name"] == "thread_name") {
            names[event["tid"].dump()] = event["args"]["name"];
        }
    }
    std::set<std::string> values;
    for (const auto& [tid, name] : names) values.insert(name);
    EXPECT_EQ(values, (std::set<std::string>{"Main / Render", "Decode \"1\""}));
    // The process id differs on each run, so it is taken from the record itself; the other fields
    // are compared exactly.
    EXPECT_EQ(stopped.trace["traceEvents"][0],
              json::parse(R"({"ph":"M","name":"process_name","pid":)" + stopped.trace["traceEvents"][0]["pid"].dump() +
                          R"(,"tid":0,"args":{"name":"Vorn Player"}})"));
}

TEST_F(PerformanceTraceTest, StoppingTwiceReportsNoActiveCapture) {
    start({});
    EXPECT_TRUE(performance_capture_stop().ok);
    const auto second = performance_capture_stop();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message, "no Vorn performance capture is active");
    EXPECT_TRUE(second.trace_json.empty());
    EXPECT_TRUE(second.summary_json.empty());
}

// Compares the idle text in full, so a new category or reordered key needs a matching change here.
TEST_F(PerformanceTraceTest, CapabilitiesReportTheActiveState) {
    const std::string idle = performance_capture_capabilities_json();
    EXPECT_EQ(idle,
              R"({"schemaVersion":1,"active":false,"formats":["perfetto-chrome-json-v1"],)"
              R"("eventTypes":["duration","instant","counter","flow"],"categories":["frame","simulation","lua",)"
              R"("physics","rendering","gpu","assets","live-update","network","audio","runtime"],)"
              R"("nativeProfiler":"none","disabledOverhead":"one relaxed atomic check for recorded events; )"
              R"(no native trace sink on this platform"})");
    start({});
    EXPECT_TRUE(json::parse(performance_capture_capabilities_json())["active"]);
}

TEST_F(PerformanceTraceTest, ScopeStringsAndFlowsReachTheReport) {
    // Set before the start and still expected in the report, unlike a thread name given that
    // early.
    performance_trace_set_scope("p", "ws", "scene\t1", "rt");
    start({"label \"q\"\t", "", 0});
    performance_trace_flow_begin("network", "send", 7);
    performance_trace_flow_end("network", "send", 7);
    const auto stopped = stop();
    EXPECT_EQ(stopped.summary["scope"], json::parse(R"({"projectId":"p","workspace":"ws","scene":"scene\t1","runtimeId":"rt"})"));
    EXPECT_EQ(stopped.summary["label"], "label \"q\"\t");
    const auto recorded = events(stopped.trace);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0]["ph"], "s");
    EXPECT_EQ(recorded[0]["id"], "7");
    // For flows the number becomes the string id that links begin to end, so it is not repeated
    // among the args.
    EXPECT_FALSE(recorded[0]["args"].contains("argument0"));
    EXPECT_EQ(recorded[1]["ph"], "f");
    // In the Chrome trace format this binds the flow's end to the enclosing slice.
    EXPECT_EQ(recorded[1]["bp"], "e");
    EXPECT_EQ(recorded[1]["id"], "7");
}

// Eight threads trace while another stops the capture: nothing crashes, and
// the report's counts agree with the events it lists.
TEST_F(PerformanceTraceTest, StopRacesWithRecordingThreads) {
    constexpr int kThreads = 8;
    constexpr int kEventsPerThread = 400;
    start({"", "", 1000});
    // Counts the main thread too, so the stop below is released together with the recorders and
    // may land before, amid or after their events.
    std::latch ready(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.arrive_and_wait();
            for (int i = 0; i < kEventsPerThread; ++i) {
                PerformanceTraceScope scope("simulation", "work");
                performance_trace_counter("physics", "steps", i);
            }
        });
    }
    ready.arrive_and_wait();
    const auto result = performance_capture_stop();
    // Joined before any ASSERT, because an early return with joinable threads would terminate the
    // process. The joins also keep the latch alive while the threads use it.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(result.ok);
    const auto trace = json::parse(result.trace_json);
    const auto summary = json::parse(result.summary_json);
    const auto recorded = events(trace);
    EXPECT_EQ(summary["eventCount"], recorded.size());
    EXPECT_LE(recorded.size(), 1000u);
    const std::uint64_t dropped = summary["droppedEvents"];
    // Each iteration offers a scope and a counter, so 2 * 8 * 400 = 6400 bounds stored and dropped
    // together. Fewer are possible, since events after the stop are not counted.
    EXPECT_LE(recorded.size() + dropped, static_cast<std::size_t>(2 * kThreads * kEventsPerThread));
    // An event may be dropped only when the buffer is full, so any drop implies exactly 1000
    // stored.
    if (dropped > 0) {
        EXPECT_EQ(recorded.size(), 1000u);
    }
    EXPECT_FALSE(performance_capture_active());
}

}  // namespace
}  // namespace tovel::runtime

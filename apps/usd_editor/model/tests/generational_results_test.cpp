// Results coming home from worker threads: applied only while their
// generation is current, settled either way, dropped without a trace when
// the receiver is gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <thread>
#include <vector>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Runs the queued calls posted so far.
void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TEST(GenerationalResults, OnlyTheCurrentGenerationIsApplied) {
    qtTestApplication();
    GenerationalResults results;
    EXPECT_EQ(results.current(), 0u);
    const std::uint64_t first = results.advance();
    const std::uint64_t second = results.advance();
    std::vector<std::string> events;
    // Delivered from worker threads, as the flows do.
    std::thread([&] {
        results.deliver(first, [&] { events.push_back("apply first"); }, [&] { events.push_back("settle first"); });
        results.deliver(second, [&] { events.push_back("apply second"); });
    }).join();
    EXPECT_TRUE(events.empty());  // nothing runs before the GUI thread takes it
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"settle first", "apply second"}));
}

TEST(GenerationalResults, TheTestIsMadeWhenTheResultArrivesNotWhenItWasSent) {
    qtTestApplication();
    GenerationalResults results;
    const std::uint64_t generation = results.advance();
    int applied = 0;
    results.deliver(generation, [&] { ++applied; });
    results.advance();  // a newer run starts while the result is queued
    drain();
    EXPECT_EQ(applied, 0);
    // An apply that starts a newer run drops the results queued behind it.
    const std::uint64_t current = results.current();
    results.deliver(current, [&] {
        ++applied;
        results.advance();
    });
    results.deliver(current, [&] { ++applied; });
    drain();
    EXPECT_EQ(applied, 1);
}

TEST(GenerationalResults, QueuedResultsDieWithTheReceiver) {
    qtTestApplication();
    int ran = 0;
    {
        auto results = std::make_unique<GenerationalResults>();
        results->deliver(results->current(), [&] { ++ran; }, [&] { ++ran; });
    }
    drain();
    EXPECT_EQ(ran, 0);
}

TEST(GenerationalResults, OnlyTheLatestGenerationIsCurrent) {
    qtTestApplication();
    GenerationalResults results;
    for (std::uint64_t i = 0; i < 3; ++i) results.advance();
    EXPECT_TRUE(results.isCurrent(3));
    EXPECT_FALSE(results.isCurrent(2));
}

}  // namespace
}  // namespace tovel::editor

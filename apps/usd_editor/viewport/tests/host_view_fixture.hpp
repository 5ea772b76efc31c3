/*
 * Lets tests run a host view without a renderer and see both sides of its traffic. Commands from
 * the host view end up in a shared record, while its callbacks append to the fixture's vectors. A
 * test usually calls show(), feeds the host view output or advances the scheduler, then reads
 * lines() or the vectors. The record is shared so that it outlives the viewport that writes to it.
 * The application has to exist before any of this, as both the window and the recording viewport
 * create widgets.
 */
#pragma once

// A host view on the in-process backend with a stand-in viewport that
// records every command line, shown in a 400 × 300 window offscreen, its
// delays on a manual scheduler and clock: tests advance time by hand.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/viewport/embedded_viewport.hpp"
#include "apps/usd_editor/viewport/runtime_viewport.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor::test {

inline void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    // Qt picks its platform plugin when the application is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals.
    static int argc = 1;
    static char name[] = "tovel_editor_viewport_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's objects must not meet static destruction.
    new QApplication(argc, argv);
}

struct RecordedLines {
    std::vector<std::string> lines;
    // The callbacks the host view registers are kept here and not in the viewport, so a test
    // holding the record can fire them by hand. A later viewport on the same record replaces them.
    std::function<void()> onLayoutChange;
    std::function<void(const std::string&)> onOutputLine;
};

class RecordingViewport final : public EmbeddedViewport {
public:
    explicit RecordingViewport(std::shared_ptr<RecordedLines> record) : record_(std::move(record)) {}
    QWidget* widget() override { return widget_; }
    void submitLine(const std::string& line) override { record_->lines.push_back(line); }
    void setOnOutputLine(std::function<void(const std::string&)> callback) override {
        record_->onOutputLine = std::move(callback);
    }
    void setOnLayoutChange(std::function<void()> callback) override { record_->onLayoutChange = std::move(callback); }
    // No frame is ever reported as drawn, whatever commands arrive.
    std::uint64_t framesDrawn() const override { return 0; }
    void shutdown() override {}

private:
    std::shared_ptr<RecordedLines> record_;
    QWidget* widget_ = new QWidget();
};

class HostViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    // A filled-in set of values that a test can change before passing it to show(). The callbacks
    // capture the fixture, so the host view must not outlive it.
    RuntimeViewport values() {
        RuntimeViewport viewport;
        viewport.configuration.workspaceRoot = "/w";
        // The blanks around the path are part of the value handed to the host view.
        viewport.configuration.scenePath = " scenes/a.usda ";
        viewport.configuration.address = "127.0.0.1:50051";
        viewport.configuration.projectServerURL = "http://127.0.0.1:50051";
        viewport.configuration.clientId = "editor";
        viewport.configuration.workspace = "main";
        viewport.projectId = "p1";
        viewport.authToken = "token";
        viewport.snapSettingsLine = "snap|0|0|0|0.25|15|0.1|0";
        viewport.onConnectionChanged = [this](bool connected) { connections.push_back(connected); };
        viewport.onSelection = [this](const std::vector<std::string>& paths) { picks.push_back(paths); };
        viewport.onReviewCommentMarkers = [this](const std::vector<EditorReviewCommentMarker>& markers) {
            markerReports.push_back(markers);
        };
        viewport.onSceneDrop = [this](const std::string& payload, const EditorViewportDropPlacement& placement) {
            drops.emplace_back(payload, placement);
        };
        return viewport;
    }

    RuntimeViewportHostServices services() {
        RuntimeViewportHostServices made;
        made.scheduler = &scheduler;
        made.clock = &clock;
        made.log = [this](const std::string& line) {
            // The lock lets log lines arrive from another thread. For the same reason logged()
            // returns a copy and not a reference.
            const std::lock_guard guard(logLock);
            logLines.push_back(line);
        };
        made.makeInProcessViewport = [record = record] { return std::make_unique<RecordingViewport>(record); };
        // runtimeProcessorTime is looked up on each call, so a test can set or clear it after the
        // host view has been made.
        made.processorNanoseconds = [this](int pid) {
            return runtimeProcessorTime ? runtimeProcessorTime(pid) : processProcessorNanoseconds(pid);
        };
        return made;
    }

    // The host view, shown; `open` says whether the open line is expected.
    RuntimeViewportHostView& show(const RuntimeViewport& viewport) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the host view to the layout makes it a child of the window, which then owns it.
        // Calling show() again replaces the window, and references to the earlier host view become
        // invalid.
        host = new RuntimeViewportHostView(viewport, services());
        layout->addWidget(host);
        window->resize(400, 300);
        window->show();
        return *host;
    }
    RuntimeViewportHostView& show() { return show(values()); }

    std::vector<std::string>& lines() { return record->lines; }
    // Hands over the lines so far and leaves the record empty, so the next call sees only newer
    // ones. lines() gives the live list instead.
    std::vector<std::string> takeLines() { return std::exchange(record->lines, {}); }
    std::vector<std::string> logged() {
        const std::lock_guard guard(logLock);
        return logLines;
    }
    std::size_t loggedCount(const std::string& prefix) {
        std::size_t count = 0;
        for (const auto& line : logged()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    // The window goes first and takes the host view with it, while the scheduler, the clock and
    // the vectors its callbacks write to still exist.
    void TearDown() override { window.reset(); }

    ManualMonotonicClock clock;
    // The processor time the watchdog reads of the runtime; its real one when empty.
    std::function<std::optional<std::uint64_t>(int pid)> runtimeProcessorTime;
    // Built on the clock, so it has to be declared after it.
    ManualScheduler scheduler{clock};
    std::shared_ptr<RecordedLines> record = std::make_shared<RecordedLines>();
    std::mutex logLock;
    std::vector<std::string> logLines;
    std::vector<bool> connections;
    std::vector<std::vector<std::string>> picks;
    std::vector<std::vector<EditorReviewCommentMarker>> markerReports;
    std::vector<std::pair<std::string, EditorViewportDropPlacement>> drops;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window deletes it, so the pointer is not to be used after the window has
    // been reset.
    RuntimeViewportHostView* host = nullptr;
};

}  // namespace tovel::editor::test

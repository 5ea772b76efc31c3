// Edits from the model to the real project server: tovel_project_server on
// 127.0.0.1:0 over a temporary copy of the Garden sample, the model on the
// same copy (no project server URL, the server as its authoring address),
// the real edit client, inspector and tool client.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "apps/usd_editor/model/tests/event_wait.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"

namespace tovel::editor {
namespace {

// The program paths and the sample project come in as macros defined outside this source, so the
// tests run whichever binaries those macros name.
const std::string kEditClient = TOVEL_EDITOR_EDIT_CLIENT;
const std::string kProjectServer = TOVEL_EDITOR_PROJECT_SERVER;
const std::string kToolClient = TOVEL_EDITOR_TOOL_CLIENT;
const std::string kInspector = TOVEL_EDITOR_INSPECTOR;
const std::string kSample = TOVEL_EDITOR_SAMPLE;

// Every line a watching tool client prints, read on a thread of its own so
// the GUI thread can run the model meanwhile.
class WatchedLines {
public:
    explicit WatchedLines(ChildProcess& watcher)
        : reader_([this, &watcher] {
              // The partial line stays local to the reading thread; only finished lines go into
              // the shared list.
              std::string buffer;
              char chunk[4096];
              for (;;) {
                  // A read can end in the middle of a line or hold several. For "ab\ncd", "ab" is
                  // stored and "cd" waits in the buffer for the next read. Text without a final
                  // newline is never stored.
                  const long count = watcher.readOutput(chunk, sizeof chunk);
                  if (count <= 0) return;
                  buffer.append(chunk, static_cast<std::size_t>(count));
                  for (auto newline = buffer.find('\n'); newline != std::string::npos;
                       newline = buffer.find('\n')) {
                      // The lock is held only while one line is moved over, not during the
                      // blocking read, so lines() can't be stalled by a silent watcher.
                      const std::lock_guard guard(lock_);
                      lines_.push_back(buffer.substr(0, newline));
                      buffer.erase(0, newline + 1);
                  }
              }
          }) {}
    ~WatchedLines() { reader_.join(); }  // the owner stops the watcher first
    // Returns a copy, so a caller can walk through it while the thread goes on appending.
    std::vector<std::string> lines() {
        const std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    // Declared last because members are built in declaration order: the thread starts in the
    // constructor and uses the mutex and the list at once.
    std::thread reader_;
};

class EditsEndToEndTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        project_ = folder_.path() / "Garden.tovelproject";
        server_ = serveSampleCopy(kProjectServer, kSample, project_, folder_.path());
        ASSERT_FALSE(server_.address.empty()) << server_.process->standardError();
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when there may be no process to stop.
        if (server_.process) server_.process->stop();
    }
    std::unique_ptr<EditorModel> serverModel() {
        EditorConfiguration configuration = this->configuration();
        configuration.projectPath = project_.string();
        configuration.scenePath = scene();
        configuration.address = server_.address;
        configuration.editClientPath = kEditClient;
        configuration.inspectorPath = kInspector;
        configuration.toolClientPath = kToolClient;
        configuration.revision = 0;
        auto model = makeModel(configuration);
        model->startInitialRefresh();
        // The first refresh finishes later, so the model is handed out only once its stage has
        // prims. Tests can then read the stage at once.
        waitUntil([&] { return !model->stage().prims.empty(); });
        return model;
    }
    std::string scene() const { return (project_ / "Scenes" / "Main.usda").string(); }
    // Gives nothing when the spinner, its Script component or the speed property is absent, so
    // comparing with a number fails the test instead of crashing it. The text value is parsed, for
    // example "90" to 90.0.
    static std::optional<double> scriptSpeed(EditorModel& model) {
        // The stage itself: the index follows only with the next client document.
        const UsdPrimDetail* spinner = nullptr;
        for (const auto& prim : model.stage().prims) {
            if (prim.path == "/World/Spinner") spinner = &prim;
        }
        if (spinner == nullptr) return std::nullopt;
        for (const auto& component : spinner->components) {
            if (component.type != "Script") continue;
            for (const auto& property : component.properties) {
                if (property.name == "speed") return std::stod(property.value);
            }
        }
        return std::nullopt;
    }

    std::filesystem::path project_;
    RunningProjectServer server_;
};

TEST_F(EditsEndToEndTest, AComponentSetIsAcceptedAtTheNextRevisionAndTheRefreshShowsIt) {
    auto model = serverModel();
    ASSERT_EQ(scriptSpeed(*model), 90.0);
    const auto helper = model->persistentEditClient();
    ASSERT_TRUE(helper);
    std::uint64_t previous = 0;
    // Two writes, so that the second shows the same helper being used again after it has already
    // carried one.
    for (const char* speed : {"60", "45"}) {
        previous = model->revision();
        model->queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Spinner", "Script", "speed", speed});
        model->submitNextOperation();
        // Checked before the wait: the status must name the component while the submission is
        // still under way.
        EXPECT_EQ(model->status(), "Publishing Script");
        waitUntil([&] { return !model->submitInFlight(); });
        EXPECT_EQ(model->status(), "operations applied");
    }
    EXPECT_EQ(model->revision(), previous + 1);  // the second write: the revision after the first
    EXPECT_EQ(model->persistentEditClient(), helper);  // the warm helper carried it

    // A Script write changes what the stage holds: the stage is read again
    // two seconds later.
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    // The fixture's clock counts nanoseconds, so this is the two seconds. Moving it by hand spares
    // the test the real delay; the read that follows is real and has to be waited for.
    scheduler_.advance(2'000'000'000);
    waitUntil([&] { return applied.count() > 0; });
    EXPECT_EQ(scriptSpeed(*model), 45.0);
}

TEST_F(EditsEndToEndTest, AnAddedLayerBecomesActiveAndTheNextHelperStartsOnIt) {
    auto model = serverModel();
    ASSERT_TRUE(model->stage().usdLayersEnabled);
    model->addLayer("Props");
    ASSERT_TRUE(model->inFlightOperation());
    waitUntil([&] { return model->activeLayerIdentifier().find("Props") != std::string::npos; });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that lets any text follow the layer name.
    EXPECT_EQ(model->status().rfind("Editing Props", 0), 0u) << model->status();
    // Fetched after the layer switch, because the helper's settings must already name the new
    // layer.
    const auto helper = model->persistentEditClient();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->settings().activeLayer, model->activeLayerIdentifier());
    const std::vector<std::string> arguments = editClientArguments(helper->settings());
    const auto flag = std::find(arguments.begin(), arguments.end(), "--active-layer");
    ASSERT_NE(flag, arguments.end());
    EXPECT_EQ(*std::next(flag), model->activeLayerIdentifier());
    // Waits for the warm-up to end first; asking for readiness earlier would depend on timing.
    helper->waitForPrewarm();
    EXPECT_TRUE(helper->connectionReady());
    EXPECT_TRUE(std::any_of(model->layerPaneLayers().begin(), model->layerPaneLayers().end(),
                            [](const UsdLayerInfo& layer) { return layer.name.find("Props") != std::string::npos; }));
}

TEST_F(EditsEndToEndTest, AWatcherSeesOneSelectionAfterThreeChangesWithin70Ms) {
    auto model = serverModel();
    SpawnRequest request;
    request.program = kToolClient;
    request.arguments = {"--address", server_.address, "--client-id", "watcher", "--scene", scene(),
                         "--workspace", "main", "--watch", "--json-lines"};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto watcher = ChildProcess::spawn(request);
    {
        WatchedLines watched(*watcher);
        const auto seen = [&](const std::string& text) {
            const auto lines = watched.lines();
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // The watcher may subscribe late: a probe is sent until it shows.
        while (seen("/World/Probe") == 0) {
            SpawnRequest probe{kToolClient, {"--address", server_.address, "--client-id", "probe", "--scene", scene(),
                                             "--workspace", "main", "--select", "/World/Probe"},
                               childEnvironment(""), false, {}, false, {}, false, {}};
            ChildProcess::spawn(probe)->wait();
            waitUntil([&] { return true; });
        }
        // Lines are matched as plain text, so the watcher's JSON must have no space after the
        // colon. The client id keeps the probes' lines out of the count.
        const std::string editor = "\"sourceClientId\":\"" + model->configuration().clientId + "\"";
        model->publishLocalSelectionPresence({"/World/Spinner"});
        // The three selections fall at 0, 30 and 60 ms on the test clock, all inside one 70 ms
        // span. The last advance takes the clock to 130 ms, a full 70 ms after the third.
        scheduler_.advance(30'000'000);
        model->publishLocalSelectionPresence({"/World/Ground"});
        scheduler_.advance(30'000'000);
        model->publishLocalSelectionPresence({"/World/MainCamera"});
        scheduler_.advance(70'000'000);
        // A marker after it: publications run one at a time and in order, so
        // once the marker shows, everything the burst sent has shown.
        model->publishLocalSelectionPresence({"/World/Marker"});
        scheduler_.advance(70'000'000);
        waitUntil([&] { return seen("/World/Marker") > 0; });
        std::vector<std::string> fromEditor;
        for (const std::string& line : watched.lines()) {
            // The marker comes from the editor as well, so it is left out before the burst's lines
            // are counted.
            if (line.find(editor) != std::string::npos && line.find("/World/Marker") == std::string::npos) {
                fromEditor.push_back(line);
            }
        }
        ASSERT_EQ(fromEditor.size(), 1u);
        // The closing bracket is part of the match: the one line must hold the last selection
        // alone, not a list gathered from all three.
        EXPECT_NE(fromEditor[0].find("\"entityPaths\":[\"/World/MainCamera\"]"), std::string::npos) << fromEditor[0];
        // Stopping the watcher ends its output, which lets the reading thread finish so that the
        // join at the end of this block returns.
        watcher->stop();
    }
}

}  // namespace
}  // namespace tovel::editor

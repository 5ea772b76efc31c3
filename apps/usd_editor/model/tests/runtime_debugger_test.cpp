// The runtime debugger's commands against a scripted peer (what each sends
// where, and how each answer is told) and against the real project server,
// with no runtime playing and with the real player running headless.

#include <gtest/gtest.h>

#include <QTest>

#include <nlohmann/json.hpp>

#include <mutex>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

// Drives the editor model's runtime commands and judges them by the status text they leave and the
// text they put on the clipboard. Two tests take answers from a scripted peer; the others start a
// real project server, and the last one also a player process. A command first sets a pending
// status, and the answer replaces it later, so a test sends, waits for that status or the
// clipboard to change, and then checks. The limit below bounds each of these waits.
constexpr int kWaitCap = 30'000;

class RuntimeDebuggerTest : public ModelFixture {
protected:
    // Builds a model aimed at `serverURL`, which may be empty for the unconfigured case. The token
    // loader returns an empty string, and clipboard writes land in `copied_` through the captured
    // `this`, so the model must not outlive the fixture.
    std::unique_ptr<EditorModel> debuggerModel(const std::string& serverURL) {
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = serverURL;
        EditorModelServices services = this->services();
        services.loadSessionToken = [](const std::string&) { return std::string(); };
        services.copyToClipboard = [this](const std::string& text) { copied_.push_back(text); };
        auto model = makeModel(configuration, std::move(services));
        model->projectStore().setProjectId("garden-sample-0001");
        return model;
    }
    // Sends the command, answers it with `reply` and waits for the status.
    std::string run(EditorModel& model, const std::string& command, bool readOnly, const PeerReply& reply) {
        // The count is taken before sending, so the check after the wait shows that this command
        // made exactly one request, however many rows ran earlier on the same peer.
        const std::size_t before = peer_.requests.size();
        model.runtimeDebugCommand(command, readOnly);
        // The pending text is checked before a reply is queued, so no scripted answer can have
        // replaced it yet.
        EXPECT_EQ(model.status(), "Runtime " + command + "\u2026");
        peer_.queue(reply);
        const std::string waiting = model.status();
        // This method returns a string, so the wait macro is expanded inside a lambda that returns
        // nothing.
        [&] { TOVEL_WAIT_UNTIL(model.status() != waiting, kWaitCap); }();
        EXPECT_EQ(peer_.requests.size(), before + 1);
        return model.status();
    }

    // Members are constructed in declaration order, so this one has `qtTestApplication()` called
    // before `peer_` is built. Keep it above the peer.
    struct Application {
        Application() { qtTestApplication(); }
    } application_;
    ScriptedHttpPeer peer_;
    // Clipboard texts in the order they were copied; the tests also use its size to tell whether a
    // command copied anything.
    std::vector<std::string> copied_;
};

TEST_F(RuntimeDebuggerTest, EachCommandGoesToItsEndpointAndItsAnswerIsTold) {
    auto model = debuggerModel(peer_.url());
    struct Case {
        std::string command;
        bool readOnly;
        PeerReply reply;
        std::string status;
        std::string endpoint;
    };
    // Every reply has HTTP status 200, so success or refusal must come from the body. An accepted
    // answer shows its message, or "completed" without one. A refusal shows its message only when
    // that is a string: `"message":7` and the array `[true]` both end in the generic rejection
    // text.
    const std::vector<Case> cases{
        {"capture", true, {200, "application/json", R"({"accepted":true,"deepLink":"vorn://state/x"})"},
         "Runtime capsule captured; deep link copied", "/api/runtime-query?"},
        {"capture", true, {200, "application/json", R"({"accepted":true,"deepLink":""})"},
         "Runtime capture completed", "/api/runtime-query?"},
        {"pause", false, {200, "application/json", R"({"accepted":true,"message":"paused at 12"})"}, "paused at 12",
         "/api/runtime-control?"},
        {"step", false, {200, "application/json", R"({"accepted":true})"}, "Runtime step completed",
         "/api/runtime-control?"},
        {"resume", false, {200, "application/json", R"([true])"}, "Runtime resume failed: Runtime rejected the request",
         "/api/runtime-control?"},
        {"record", false, {200, "application/json", R"({"accepted":false,"message":7})"},
         "Runtime record failed: Runtime rejected the request", "/api/runtime-control?"},
        {"off", false, {200, "application/json", R"({"accepted":false,"message":"no recording"})"},
         "Runtime off failed: no recording", "/api/runtime-control?"},
        {"pause", false, {200, "application/json", "{nope"}, "Runtime pause failed: ", "/api/runtime-control?"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.command + " " + row.reply.body);
        const std::string status = run(*model, row.command, row.readOnly, row.reply);
        // `rfind(text, 0) == 0` is a prefix test. The `{nope` row needs it, since only "Runtime
        // pause failed: " is pinned and the wording that follows is left open.
        EXPECT_EQ(status.rfind(row.status, 0), 0u) << status;
        EXPECT_EQ(peer_.requests.back().target.rfind(row.endpoint, 0), 0u) << peer_.requests.back().target;
    }
    // Only the first row carries a non-empty link, so a single entry also proves that the empty
    // `deepLink` and the control commands copied nothing.
    EXPECT_EQ(copied_, std::vector<std::string>{"vorn://state/x"});
}

TEST_F(RuntimeDebuggerTest, AQueryAsksFromTheSelectionAndCopiesTheWholeReplySorted) {
    auto model = debuggerModel(peer_.url());
    run(*model, "query", true, PeerReply{200, "application/json", R"({"zeta":1,"accepted":true,"alpha":{"b":2,"a":1}})"});
    EXPECT_EQ(model->status(), "Runtime state copied");
    ASSERT_EQ(copied_.size(), 1u);
    // nlohmann's default object keeps its keys sorted, so the expected text runs accepted, alpha,
    // zeta although the peer sent zeta first. `dump(2)` fixes the indentation as well.
    EXPECT_EQ(copied_[0], nlohmann::json::parse(R"({"accepted":true,"alpha":{"a":1,"b":2},"zeta":1})").dump(2));
    // Nothing selected: the whole world.
    model->select("/World/Spinner", false);
    model->runtimeDebugCommand("query", true);
    peer_.queue(PeerReply{200, "application/json", R"({"accepted":true})"});
    // The first query left one entry, so reaching two can only come from this answer.
    TOVEL_WAIT_UNTIL(copied_.size() == 2, kWaitCap);
    // The bodies are the peer's to read: the last request carries the selection.
    EXPECT_EQ(peer_.requests.size(), 2u);
}

TEST_F(RuntimeDebuggerTest, WithoutAServerOrARuntimeItSaysSo) {
    auto unconfigured = debuggerModel("");
    unconfigured->runtimeDebugCommand("pause", false);
    // No wait here: without a server URL the message is expected as soon as the command returns.
    EXPECT_EQ(unconfigured->status(), "Runtime debugger requires a connected Vorn project server");

    const std::filesystem::path project = folder_.path() / "Garden.tovelproject";
    RunningProjectServer server =
        serveSampleCopy(TOVEL_EDITOR_PROJECT_SERVER, TOVEL_EDITOR_GARDEN, project, folder_.path());
    ASSERT_FALSE(server.address.empty());
    auto model = debuggerModel("http://" + server.address);
    model->runtimeDebugCommand("pause", false);
    TOVEL_WAIT_UNTIL(model->status() != "Runtime pause\u2026", kWaitCap);
    EXPECT_EQ(model->status().rfind("Runtime pause failed: ", 0), 0u) << model->status();
    // The reason's wording is not pinned, but there must be one: the status has to be longer than
    // the bare prefix.
    EXPECT_GT(model->status().size(), std::string("Runtime pause failed: ").size());
    server.process->stop();
}

TEST_F(RuntimeDebuggerTest, ARunningPlayerAnswersQueryCaptureAndControl) {
    const std::filesystem::path project = folder_.path() / "Garden.tovelproject";
    RunningProjectServer server =
        serveSampleCopy(TOVEL_EDITOR_PROJECT_SERVER, TOVEL_EDITOR_GARDEN, project, folder_.path());
    ASSERT_FALSE(server.address.empty());

    // A desktop of its own: no display or session bus, and its own runtime
    // folder, so its link listener meets no other player on this machine.
    SpawnRequest player;
    player.program = TOVEL_EDITOR_RUNTIME;
    player.arguments = {"--headless", "--exit-after-frames", "36000", "--address", server.address, "--project",
                        project.string(), "--project-id", "garden-sample-0001", "--client-id", "debugged-player"};
    // Entries have the form NAME=value, and the name is what precedes the first `=`. Dropping the
    // inherited XDG and driver variables here keeps the replacements appended below from becoming
    // duplicates.
    for (const std::string& entry : childEnvironment("")) {
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" ||
            name.rfind("XDG_", 0) == 0 || name == "SDL_AUDIODRIVER" || name == "EGL_PLATFORM") {
            continue;
        }
        player.environment.push_back(entry);
    }
    for (const char* folder : {"data", "config", "run"}) std::filesystem::create_directories(folder_.path() / folder);
    // The XDG base directory specification requires the runtime folder to be accessible to its
    // owner alone, which is mode 0700.
    std::filesystem::permissions(folder_.path() / "run", std::filesystem::perms::owner_all);
    player.environment.insert(player.environment.end(),
                              {"XDG_DATA_HOME=" + (folder_.path() / "data").string(),
                               "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
                               "XDG_RUNTIME_DIR=" + (folder_.path() / "run").string(), "SDL_AUDIODRIVER=dummy",
                               "EGL_PLATFORM=surfaceless"});
    player.pipeInput = false;
    // The player tells its progress on standard error.
    auto said = std::make_shared<std::string>();
    auto saidLock = std::make_shared<std::mutex>();
    player.standardErrorLine = [said, saidLock](std::string_view line) {
        const std::lock_guard guard(*saidLock);
        said->append(line);
        // The newline keeps lines apart, so a search cannot match text spanning two of them.
        said->push_back('\n');
    };
    const auto hasSaid = [&](const std::string& text) {
        const std::lock_guard guard(*saidLock);
        return said->find(text) != std::string::npos;
    };
    auto running = ChildProcess::spawn(player);
    // Commands must wait for this connection; with no runtime connected, a pause fails, as the
    // previous test shows.
    TOVEL_WAIT_UNTIL(hasSaid("Vorn Player: connected to " + server.address), kWaitCap);

    EditorConfiguration configuration = this->configuration();
    // Project and scene paths point into the copy being served, and the project id set below
    // equals the one passed to the player.
    configuration.projectServerURL = "http://" + server.address;
    configuration.projectPath = project.string();
    configuration.scenePath = (project / "Scenes" / "Main.usda").string();
    EditorModelServices services = this->services();
    services.loadSessionToken = [](const std::string&) { return std::string(); };
    services.copyToClipboard = [this](const std::string& text) { copied_.push_back(text); };
    auto model = makeModel(configuration, std::move(services));
    model->projectStore().setProjectId("garden-sample-0001");
    const auto answer = [&](const std::string& command, bool readOnly) {
        // Clearing the status keeps an earlier command's result from being returned as this one's.
        model->setStatus("");
        model->runtimeDebugCommand(command, readOnly);
        [&] { TOVEL_WAIT_UNTIL(model->status() != "Runtime " + command + "\u2026", kWaitCap); }();
        return model->status();
    };

    EXPECT_EQ(answer("query", true), "Runtime state copied");
    ASSERT_EQ(copied_.size(), 1u);
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // check and prints what was copied.
    const nlohmann::json state = nlohmann::json::parse(copied_[0], nullptr, false);
    ASSERT_TRUE(state.is_object()) << copied_[0];
    EXPECT_EQ(state["accepted"], true);
    EXPECT_EQ(answer("capture", true), "Runtime capsule captured; deep link copied");
    ASSERT_EQ(copied_.size(), 2u);
    EXPECT_NE(copied_[1].find("/state/"), std::string::npos) << copied_[1];
    // The order matters: step comes while paused, and resume ends the pause. Success wording may
    // be the runtime's own message, so only an empty status or one containing "failed" is refused.
    for (const char* command : {"pause", "step", "resume"}) {
        SCOPED_TRACE(command);
        const std::string status = answer(command, false);
        EXPECT_FALSE(status.empty());
        EXPECT_EQ(status.find("failed"), std::string::npos) << status;
    }
    running->stop();
    server.process->stop();
}

}  // namespace
}  // namespace tovel::editor

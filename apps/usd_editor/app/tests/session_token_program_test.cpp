// TovelUsdEditor as a program with the desktop's secret service (a private
// one, see tovel_add_test's SECRET_SERVICE) against a real project server
// that refuses the stored session token: the editor asks for a sign-in, and
// the token is gone from every store the next start reads.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "apps/usd_editor/app/tests/program_run.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "client/session_tokens/file_session_token_store.hpp"
#include "client/session_tokens/secret_service_token_store.hpp"
#include "client/session_tokens/session_token_account.hpp"
#include "client/session_tokens/tests/private_secret_service.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kCap = 120s;
constexpr auto kPoll = 50ms;
constexpr const char* kAcceptedToken = "the-token-the-server-takes";

// The editor's accessibility tree, as a screen reader would read it: the
// document its probe writes on SIGUSR1 (see accessible_tree_probe.hpp).
class EditorProbe {
public:
    EditorProbe(ChildProcess& editor, fs::path file) : editor_(editor), file_(std::move(file)) {}

    // Waits until a node's name is `name`. False when the editor ended or the
    // cap passed first.
    bool waitForName(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + kCap;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<nlohmann::json> tree = next(deadline);
            if (!tree) return false;
            for (const auto& node : (*tree)["nodes"]) {
                if (node.value("name", "") == name) return true;
            }
            std::this_thread::sleep_for(kPoll);
        }
        return false;
    }

private:
    // The next document, written after a signal sent now.
    std::optional<nlohmann::json> next(std::chrono::steady_clock::time_point deadline) {
        // No signal before the first document: until then the editor has no
        // handler, and SIGUSR1 would end it.
        while (read().value("serial", -1) < 0) {
            if (!editor_.running() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(kPoll);
        }
        editor_.signal(SIGUSR1);
        for (;;) {
            nlohmann::json tree = read();
            if (tree.value("serial", -1) > serial_) {
                serial_ = tree["serial"].get<long long>();
                return tree;
            }
            if (!editor_.running() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(kPoll);
        }
    }
    nlohmann::json read() const {
        nlohmann::json tree = nlohmann::json::parse(fileText(file_), nullptr, false);
        return tree.is_object() ? tree : nlohmann::json::object();
    }

    ChildProcess& editor_;
    fs::path file_;
    long long serial_ = 0;
};

enum class StoredIn { secretService, file };

struct StartUp {
    const char* name;
    StoredIn storedIn;
    // After the server's address: a named project opens its stage, none
    // lists the server's projects first.
    std::vector<std::string> arguments;
};

void PrintTo(const StartUp& startUp, std::ostream* out) { *out << startUp.name; }

class SessionTokenProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the user's own keyring.
        if (!client::on_private_secret_service()) {
            GTEST_SKIP() << "no private secret service (run through scripts/tests/with-secret-service)";
        }
        secretService_ = client::SecretServiceTokenStore::connect();
        // The launcher waited until the service owned its name: one that
        // does not answer now is a fault, not a machine without it.
        ASSERT_TRUE(secretService_) << "the private secret service did not answer";
        fs::create_directories(folder_.path() / "projects");
        fs::copy(kHelloWorld, folder_.path() / "projects" / "HelloWorld.tovelproject", fs::copy_options::recursive);
        const fs::path tokenFile = folder_.path() / "server-token";
        std::ofstream(tokenFile) << kAcceptedToken << "\n";
        fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write);
        server_ = startProjectServerWithArguments(
            kProjectServer, {"--projects-root", (folder_.path() / "projects").string(), "--token-file",
                             tokenFile.string()});
        ASSERT_FALSE(server_.address.empty());
        serverURL_ = "http://" + server_.address;
        account_ = client::vorn_keychain_account(serverURL_, "");
    }
    void TearDown() override {
        if (secretService_) (void)secretService_->save(account_, "");
        if (server_.process) server_.process->stop();
    }

    // The token file of the editor's own configuration folder, where a run
    // without a secret service keeps its tokens.
    client::FileSessionTokenStore fileStore() const {
        return client::FileSessionTokenStore(folder_.path() / "config" / "vorn" / "session-tokens.json");
    }

    std::unique_ptr<ChildProcess> startEditor(const std::vector<std::string>& more) {
        SpawnRequest request;
        request.program = kProgram;
        request.arguments = {"--project-server-url", serverURL_, "--edit-client", kStandin, "--inspector",
                             "/nonexistent/tovel_usd_inspector"};
        request.arguments.insert(request.arguments.end(), more.begin(), more.end());
        // The sign-in the editor offers opens no browser here.
        request.environment = environmentWith({"QT_QPA_PLATFORM=offscreen", "BROWSER=/bin/true",
                                               "XDG_RUNTIME_DIR=" + folder_.path().string(),
                                               "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
                                               "TOVEL_EDITOR_PROBE=" + probeFile().string(),
                                               "EDITOR_STANDIN_MODE=record",
                                               "EDITOR_STANDIN_RECORD=" + (folder_.path() / "helper.txt").string()});
        request.pipeInput = false;
        request.outputFile = (folder_.path() / "editor.log").string();
        return ChildProcess::spawn(request);
    }
    fs::path probeFile() const { return folder_.path() / "probe.json"; }
    std::string editorLog() const { return fileText(folder_.path() / "editor.log"); }

    TemporaryFolder folder_;
    std::unique_ptr<client::SecretServiceTokenStore> secretService_;
    RunningProjectServer server_;
    std::string serverURL_;
    std::string account_;
};

class SessionTokenProgram : public SessionTokenProgramTest, public ::testing::WithParamInterface<StartUp> {};

// The token an earlier sign-in stored, which the server no longer takes:
// kept in the secret service by a run that had one, or in the file by a run
// that found none (started over ssh, say). Either way the editor sends it,
// is refused, signs out and shows the sign-in, and the next start finds the
// token in neither store.
TEST_P(SessionTokenProgram, ARefusedTokenIsGoneFromEveryStoreAndTheEditorAsksForASignIn) {
    const StartUp& startUp = GetParam();
    if (startUp.storedIn == StoredIn::secretService) {
        ASSERT_TRUE(secretService_->save(account_, "a-token-the-server-refuses"));
    } else {
        ASSERT_TRUE(fileStore().save(account_, "a-token-the-server-refuses"));
    }

    auto editor = startEditor(startUp.arguments);
    EditorProbe probe(*editor, probeFile());
    EXPECT_TRUE(probe.waitForName("Sign in to Vorn")) << editorLog();
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0) << editorLog();

    EXPECT_EQ(secretService_->load(account_), "");
    EXPECT_EQ(fileStore().load(account_), "");
    // The token was never written to the log.
    EXPECT_EQ(editorLog().find("a-token-the-server-refuses"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    StartUps, SessionTokenProgram,
    ::testing::Values(
        StartUp{"SecretServiceNamedProject", StoredIn::secretService,
                {"--project-id", "hello-world-sample-0001", "--scene", "Scenes/Main.usda"}},
        StartUp{"SecretServiceProjectChoice", StoredIn::secretService, {}},
        StartUp{"FileNamedProject", StoredIn::file,
                {"--project-id", "hello-world-sample-0001", "--scene", "Scenes/Main.usda"}},
        StartUp{"FileProjectChoice", StoredIn::file, {}}),
    [](const ::testing::TestParamInfo<StartUp>& info) { return std::string(info.param.name); });

// The same start with a token the server takes: nothing is deleted, and the
// project opens (its prims listed in the hierarchy).
TEST_F(SessionTokenProgramTest, AnAcceptedTokenStaysWhereItIsStoredAndTheProjectOpens) {
    ASSERT_TRUE(fileStore().save(account_, kAcceptedToken));
    auto editor = startEditor({"--project-id", "hello-world-sample-0001", "--scene", "Scenes/Main.usda"});
    EditorProbe probe(*editor, probeFile());
    EXPECT_TRUE(probe.waitForName("RedCube")) << editorLog();
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0) << editorLog();
    EXPECT_EQ(fileStore().load(account_), kAcceptedToken);
    EXPECT_EQ(secretService_->load(account_), "");
    EXPECT_EQ(editorLog().find(kAcceptedToken), std::string::npos);
}

}  // namespace
}  // namespace tovel::editor

// "Open Scripts in VS Code" with a stand-in `code` tool (a script that keeps
// its arguments and the package it was given) and a scripted project server:
// what is downloaded, run and removed, the session asked for and the link
// opened, and each refusal on the way.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitCap = 30'000;
// Reaches the model through the services below, so a test can recognise this page among the opened
// links.
constexpr const char* kDownloadPage = "https://download.example/code";

// Reads the bytes unchanged; a file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeScript(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// Runs the flow inside a temporary folder: home_, bin_ and root_ stand for the places where an
// editor, its tool and its extensions are looked for, peer_ plays the project server, and opened_
// records the links handed to the system. Tests arrange files and replies, start the flow, then
// compare the status, the requests and the links.
class CodeEditorSessionTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        home_ = folder_.path() / "home";
        root_ = folder_.path() / "root";
        bin_ = folder_.path() / "bin";
        fs::create_directories(home_);
        // bin_ is not created here; writeScript makes it when a tool is installed, so a test
        // without a tool has no such folder.
        fs::create_directories(root_);
    }

    // A `code` tool that keeps its arguments and a copy of the package.
    void installTool(const fs::path& tool, int exitStatus = 0) {
        // The arguments are written one per line, and "$2" is the package path, as they come as
        // --install-extension, package, --force. The copy is needed because the package is deleted
        // after the run. It is made before the exit, so a failing tool leaves one too, and the
        // text on the error stream is what the refusal message is expected to show.
        writeScript(tool, "printf '%s\\n' \"$@\" > '" + (folder_.path() / "arguments").string() + "'\n" +
                              "cp \"$2\" '" + (folder_.path() / "installed.vsix").string() + "'\n" +
                              (exitStatus == 0 ? std::string() : "echo 'bad package' >&2\n") + "exit " +
                              std::to_string(exitStatus) + "\n");
    }
    // Gives one entry per line the tool wrote, and none when it has not run.
    std::vector<std::string> toolArguments() const {
        std::vector<std::string> lines;
        std::istringstream in(readText(folder_.path() / "arguments"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Builds a model that talks to `serverURL` with the fixture's folders and link opener plugged
    // in. The size cap can be lowered to make a reply too large.
    std::unique_ptr<EditorModel> sessionModel(const std::string& serverURL,
                                              std::uint64_t maxReplyBytes = kMaxProjectServerReplyBytes) {
        // `this->` is required: the local variable has the same name and would otherwise be found
        // first.
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = serverURL;
        configuration.clientId = "desk";
        EditorModelServices services = this->services();
        services.maxReplyBytes = maxReplyBytes;
        // The link is recorded before the answer is given, so a refused link is counted too.
        // openerAccepts_ is read at call time, which lets a test change it after the model exists.
        services.openURL = [this](const std::string& url) {
            opened_.push_back(url);
            return openerAccepts_;
        };
        services.codeEditorPlaces = [this] {
            return CodeEditorPlaces{home_.string(), bin_.string(), root_.string(), kDownloadPage};
        };
        auto model = makeModel(configuration, std::move(services));
        model->projectStore().setProjectId("garden-sample-0001");
        return model;
    }
    // Starts the flow and waits for its outcome (a refusal before any
    // download or request replaces "Preparing VS Code" at once).
    std::string open(EditorModel& model) {
        model.openScriptsInVSCode();
        // The lambda returns nothing, which gives the wait macro a void function to run in, as
        // gtest's fatal assertions need. If the wait ends early, the status reached so far is
        // still returned and compared by the test.
        [&] { TOVEL_WAIT_UNTIL(model.status() != "Preparing VS Code", kWaitCap); }();
        return model.status();
    }
    // The payload of an opened "vscode" link, or null when it is not one.
    static nlohmann::json payloadOf(const std::string& link) {
        const QUrl url(QString::fromStdString(link));
        // Scheme, host and path must all match exactly. Any other link gives a JSON null, which
        // differs from the object a test expects.
        if (url.scheme() != "vscode" || url.host() != "duvorizudar.tovel-scripts" || url.path() != "/connect") {
            return nullptr;
        }
        const QUrlQuery query(url);
        if (query.queryItems().size() != 1) return nullptr;
        // The percent encoding is undone before parsing. The last argument turns exceptions off,
        // so malformed text gives a discarded value and a failed comparison, not a throw.
        return nlohmann::json::parse(query.queryItemValue("payload", QUrl::FullyDecoded).toStdString(), nullptr, false);
    }

    // Members are built in the order they are declared, so the Qt application exists before peer_
    // is constructed.
    struct Application {
        Application() { qtTestApplication(); }
    } application_;
    ScriptedHttpPeer peer_;
    fs::path home_;
    fs::path root_;
    fs::path bin_;
    std::vector<std::string> opened_;
    bool openerAccepts_ = true;
};

TEST_F(CodeEditorSessionTest, TheExtensionIsInstalledFromTheServerThenTheLinkHandsOverTheSession) {
    installTool(bin_ / "code");
    auto model = sessionModel(peer_.url());
    // Replies are queued in the order the flow asks for them: the package first, then the session.
    peer_.queue(PeerReply{200, "application/octet-stream", "PK vsix bytes"});
    peer_.queueJson(R"({"accepted":true,"handoffCode":"h-1","projectName":"Garden Served"})");
    model->openScriptsInVSCode();
    // The status is already set when the call returns, before the test waits on the event loop.
    EXPECT_EQ(model->status(), "Preparing VS Code");
    TOVEL_WAIT_UNTIL(model->status() != "Preparing VS Code", kWaitCap);
    EXPECT_EQ(model->status(), "Opening scripts in VS Code");

    ASSERT_EQ(peer_.requests.size(), 2u);
    EXPECT_EQ(peer_.requests[0].method, "GET");
    EXPECT_EQ(peer_.requests[0].target, "/assets/downloads/Vorn-Scripts-latest.vsix");
    // The token goes only with the session request; the package is fetched without it.
    EXPECT_FALSE(peer_.requests[0].has("authorization"));
    EXPECT_EQ(peer_.requests[1].method, "POST");
    // rfind with position 0 tests for a prefix; the query that follows is left open.
    EXPECT_EQ(peer_.requests[1].target.rfind("/api/vscode-session?", 0), 0u) << peer_.requests[1].target;
    EXPECT_EQ(peer_.requests[1].headers["authorization"], "Bearer token");
    // The client id is the configured "desk" with "-vscode" added, and the link's payload below
    // carries the same one.
    EXPECT_EQ(nlohmann::json::parse(peer_.requests[1].body),
              (nlohmann::json{{"revision", model->revision()}, {"clientId", "desk-vscode"}, {"handoff", true}}));

    // The tool got the package, which is gone (with its private folder) after.
    const std::vector<std::string> arguments = toolArguments();
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0], "--install-extension");
    EXPECT_EQ(arguments[2], "--force");
    const fs::path package = arguments[1];
    EXPECT_EQ(package.filename().string().rfind("Vorn-Scripts-", 0), 0u);
    EXPECT_EQ(package.extension(), ".vsix");
    // Read from the tool's own copy, since the package itself no longer exists at this point.
    EXPECT_EQ(readText(folder_.path() / "installed.vsix"), "PK vsix bytes");
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(package.parent_path()));

    ASSERT_EQ(opened_.size(), 1u);
    // The payload is compared as a whole, so an extra field would fail: the link carries the
    // one-time code from the reply and not the bearer token.
    EXPECT_EQ(payloadOf(opened_[0]), (nlohmann::json{{"serverUrl", peer_.url()},
                                                     {"handoffCode", "h-1"},
                                                     {"projectName", "Garden Served"},
                                                     {"clientId", "desk-vscode"}}));

    // Installed under the Insiders folder only: nothing is downloaded, and a
    // reply without a project name puts the editor's own label in.
    fs::create_directories(home_ / ".vscode-insiders" / "extensions" / kCodeEditorExtensionFolder);
    // With the tool gone, this run can succeed only by finding the extension folder.
    fs::remove(bin_ / "code");
    peer_.queueJson(R"({"accepted":true,"handoffCode":"h-2"})");
    EXPECT_EQ(open(*model), "Opening scripts in VS Code");
    // Two requests from the first run and one session request from this one; a download would make
    // it four.
    EXPECT_EQ(peer_.requests.size(), 3u);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(payloadOf(opened_[1])["projectName"], model->projectLabel());
    EXPECT_EQ(payloadOf(opened_[1])["handoffCode"], "h-2");
}

TEST_F(CodeEditorSessionTest, OnlyTheInsidersEditionsToolIsUsedWhenItIsTheOneInstalled) {
    // No plain `code` exists in bin_ or root_, so the copy of the package can only have been made
    // by this tool.
    installTool(root_ / "usr" / "bin" / "code-insiders");
    auto model = sessionModel(peer_.url());
    peer_.queue(PeerReply{200, "application/octet-stream", "insiders"});
    peer_.queueJson(R"({"accepted":true,"handoffCode":"h"})");
    EXPECT_EQ(open(*model), "Opening scripts in VS Code");
    EXPECT_EQ(readText(folder_.path() / "installed.vsix"), "insiders");
}

TEST_F(CodeEditorSessionTest, EachRefusalIsToldAndOpensNothingButTheDownloadPage) {
    // One way the flow can end early: the files to arrange, the replies to queue, and the status,
    // request count and links expected afterwards. replyCap comes last with a default, so only the
    // row about size has to name it.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::vector<PeerReply> replies;
        std::string status;  // a prefix when it ends with ": "
        std::size_t requests;
        std::vector<std::string> opened;
        std::uint64_t replyCap = kMaxProjectServerReplyBytes;
    };
    // The two arrangements steer the flow: a tool without the extension leads to the download,
    // while the extension without a tool skips it. The single request of an `installed` row is
    // therefore the session request.
    const auto executable = [this] { installTool(bin_ / "code"); };
    const auto installed = [this] {
        fs::create_directories(home_ / ".vscode" / "extensions" / kCodeEditorExtensionFolder);
    };
    const std::vector<Case> cases{
        {"no code editor", [] {}, {},
         "VS Code setup failed: Install Visual Studio Code, then click Open Scripts in VS Code again", 0,
         {kDownloadPage}},
        {"a tool that cannot run",
         [this] {
             fs::create_directories(root_ / "usr" / "bin");
             // A file created this way has no execute permission, so the tool is found but cannot
             // be started, and nothing is requested.
             std::ofstream(root_ / "usr" / "bin" / "code") << "not a program";
         },
         {}, "VS Code setup failed: The Visual Studio Code command-line tool is unavailable", 0, {}},
        {"another version installed",
         [this, executable] {
             // The tool is present so that the flow can get as far as the download. The extension
             // folder of version 0.2.1 does not count as installed, which the request and its 404
             // show.
             executable();
             fs::create_directories(home_ / ".vscode" / "extensions" / "duvorizudar.tovel-scripts-0.2.1");
         },
         {PeerReply{404, "application/json", "{}"}},
         "VS Code setup failed: Vorn extension download returned HTTP 404", 1, {}},
        {"a failed install", [this] { installTool(bin_ / "code", 3); },
         {PeerReply{200, "application/octet-stream", "bytes"}}, "VS Code setup failed: bad package", 1, {}},
        // The reply is cut at the cap: what arrived is no package to install.
        {"a package over the reply cap", executable,
         {PeerReply{200, "application/octet-stream", std::string(4096, 'x')}},
         "VS Code setup failed: Project server reply exceeds 1 KiB", 1, {}, 1024},
        {"a session refused with a message", installed,
         {PeerReply{200, "application/json", R"({"accepted":true,"handoffCode":"","message":"Scripts are locked"})"}},
         "Scripts are locked", 1, {}},
        {"a session refused silently", installed, {PeerReply{200, "application/json", R"({"accepted":false})"}},
         "Could not start VS Code script session", 1, {}},
        {"a session reply that does not decode", installed, {PeerReply{200, "application/json", "{nope"}},
         "VS Code launch failed: ", 1, {}},
        {"a session that fails on the server", installed, {PeerReply{500, "application/json", "{}"}},
         "VS Code launch failed: ", 1, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one temporary folder and one peer, so files, links and requests of the
        // row before are cleared first. root_ is not made again; rows that need it create it.
        fs::remove_all(home_);
        fs::remove_all(root_);
        fs::remove_all(bin_);
        fs::remove(folder_.path() / "installed.vsix");
        fs::create_directories(home_);
        row.arrange();
        opened_.clear();
        peer_.requests.clear();
        auto model = sessionModel(peer_.url(), row.replyCap);
        for (const PeerReply& reply : row.replies) peer_.queue(reply);
        const std::string status = open(*model);
        // For a prefix row the status must also be longer than the prefix, so some detail has to
        // follow the colon.
        if (row.status.ends_with(": ")) {
            EXPECT_EQ(status.rfind(row.status, 0), 0u) << status;
            EXPECT_GT(status.size(), row.status.size());
        } else {
            EXPECT_EQ(status, row.status);
        }
        EXPECT_EQ(peer_.requests.size(), row.requests);
        EXPECT_EQ(opened_, row.opened);
        // The cut-off package must never reach the tool, which would have left its arguments
        // behind.
        if (row.replyCap < kMaxProjectServerReplyBytes) {
            EXPECT_FALSE(fs::exists(folder_.path() / "arguments"));
        }
        // Where the tool did run, as in the row with exit status 3, the package must be gone even
        // though the install failed. The record is then removed so that the next row does not take
        // it for its own.
        if (fs::exists(folder_.path() / "arguments")) {
            EXPECT_FALSE(fs::exists(toolArguments().at(1)));
            fs::remove(folder_.path() / "arguments");
        }
    }
}

TEST_F(CodeEditorSessionTest, TheSystemRefusingTheLinkOrAServerElsewhereIsTold) {
    fs::create_directories(home_ / ".vscode" / "extensions" / kCodeEditorExtensionFolder);
    auto model = sessionModel(peer_.url());
    openerAccepts_ = false;
    peer_.queueJson(R"({"accepted":true,"handoffCode":"h"})");
    EXPECT_EQ(open(*model), "Could not open VS Code");
    // The link was handed over once and refused; it is not tried again.
    EXPECT_EQ(opened_.size(), 1u);

    // Not installed, and the package would come over plain HTTP from afar.
    fs::remove_all(home_ / ".vscode");
    // With a working tool in place, the refusal below is about the address and not about a missing
    // editor.
    installTool(bin_ / "code");
    auto remote = sessionModel("http://vorn.example:8080");
    EXPECT_EQ(open(*remote), "VS Code setup failed: The Vorn VS Code extension URL is invalid");
}

// The base address keeps its path and loses its trailing slashes. Plain HTTP is accepted for
// loopback hosts only, and loopback does not excuse another scheme, as the ftp row shows.
TEST(CodeEditorPackageURL, ComesOnlyFromTheServersOriginOverTLSOrLoopback) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/assets/downloads/Vorn-Scripts-latest.vsix"},
        {"http://localhost:8080/", "http://localhost:8080/assets/downloads/Vorn-Scripts-latest.vsix"},
        {"https://vorn.example//", "https://vorn.example/assets/downloads/Vorn-Scripts-latest.vsix"},
        {"https://vorn.example/base", "https://vorn.example/base/assets/downloads/Vorn-Scripts-latest.vsix"},
        {"http://vorn.example", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& [base, url] : cases) EXPECT_EQ(codeEditorPackageURL(base), url) << base;
}

}  // namespace
}  // namespace tovel::editor

/*
 * Runs the tool's commands and checks their status, output, error text and the files they leave.
 * History commands work against FakeHistory, whose operations() returns lambdas that log each call
 * and extend a revision list in memory, so a test can compare the exact calls and make a chosen
 * step go wrong. OneAnswerServer plays the project server that a command asks to write its edits
 * before it reads the files. Tests that need a package make it with the create command first.
 */
#include "tools/clients/project_tool/project_tool.hpp"
#include "tools/clients/project_tool/restore_proof.hpp"
#include "tools/clients/project_tool/tests/project_tool_test_support.hpp"

#include "libs/base/edit_log_format.hpp"
#include "libs/base/free_loopback_port.hpp"
#include "libs/base/project_server_flush.hpp"
#include "project/project.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovel::client {
namespace {

namespace fs = std::filesystem;

using testing::read_text;
using testing::ToolRun;
using testing::write_text;

// The history as the restore proof sees it: a list of revisions on "main"
// that commits and restores extend, and a record of every call.
struct FakeHistory {
    std::vector<ProjectRevisionEntry> revisions;  // newest first
    // One string for each call, its arguments parted by spaces, in the order the calls came.
    std::vector<std::string> calls;
    fs::path historical_folder;  // what the restore hands to its check
    fs::path head_scene;         // what the new head's scene resolves to
    // When false, update_head still records its call but adds nothing, so the current revision
    // remains the one before the commit.
    bool commit_makes_revision = true;
    // When false, the restore leaves the live scene as it was, which in the proof means state B.
    bool restore_writes_state_a = true;
    // The bytes the restore writes into the live scene; created_history fills it from the new
    // package.
    std::string state_a;
    // An empty head_key tells the restore to add a revision and return its key; a key set by a
    // test is returned as it is and adds none. One verified file and a true flag are what a
    // passing proof needs.
    ProjectRestoreOutcome outcome{"", 1, true};

    // Keeps the list newest first with a single current entry: the others lose their flag before
    // the new one goes in at the front. Numbers start at 1 and go on from the front entry, so the
    // revision after number 1 gets 2.
    void add_revision(const std::string& key) {
        for (ProjectRevisionEntry& revision : revisions) revision.current = false;
        const std::uint64_t number = revisions.empty() ? 1 : revisions.front().number + 1;
        revisions.insert(revisions.begin(), ProjectRevisionEntry{key, number, true});
    }

    // The lambdas hold a pointer to this object. It must outlive the operations, and a copy of it
    // made afterwards would not see their calls.
    ProjectHistoryOperations operations() {
        ProjectHistoryOperations ops;
        ops.initialize_repository = [this](const fs::path& project) {
            calls.push_back("initialize " + project.string());
            // Adds a revision to an empty list only, so initializing again keeps the history that
            // is there.
            if (revisions.empty()) add_revision("key-1");
        };
        ops.list_revisions = [this](const fs::path&, const std::string& workspace, std::uint32_t limit) {
            calls.push_back("list " + workspace + " " + std::to_string(limit));
            // The limit is recorded but not applied; the whole list comes back.
            return revisions;
        };
        ops.create_workspace = [this](const fs::path& project, const fs::path& scene, const std::string& parent,
                                      const std::string& name, const std::string& author) {
            calls.push_back("create-workspace " + project.string() + " " + scene.filename().string() + " " + parent +
                            " " + name + " " + author);
            // Differs from the name asked for, so a test can tell that the tool prints the
            // operation's answer and not its own argument.
            return name + "-2";
        };
        ops.checkout_root = [this](const fs::path& project, const std::string& workspace) {
            calls.push_back("checkout-root " + workspace);
            return project / ".derived" / workspace;
        };
        ops.update_head = [this](const fs::path& project, const std::string& workspace, const fs::path& checkout,
                                 const std::vector<std::string>& paths, const std::string& author,
                                 const std::string& summary) {
            // Recorded relative to the project to keep the entry short: a workspace checkout reads
            // .derived/ws-1, and the project folder itself reads as a single dot.
            std::string call = "update-head " + workspace + " " + fs::relative(checkout, project).string();
            for (const std::string& path : paths) call += " " + path;
            calls.push_back(call + " " + author + " " + summary);
            // The key takes the new length of the list: with key-a alone in it, the commit adds
            // key-2.
            if (commit_makes_revision) add_revision("key-" + std::to_string(revisions.size() + 1));
        };
        ops.sync_files = [this](const fs::path&, const std::string& workspace, const std::vector<std::string>& paths) {
            std::string call = "sync " + workspace;
            for (const std::string& path : paths) call += " " + path;
            calls.push_back(call);
        };
        ops.restore_revision = [this](const fs::path& project, const std::string& workspace,
                                      const std::string& target, const std::string& expected_head,
                                      const std::string& author, const std::string& summary,
                                      const std::string& project_id,
                                      const std::function<void(const fs::path&)>& check) {
            calls.push_back("restore " + workspace + " " + target + " " + expected_head + " " + author + " " +
                            summary + " " + project_id);
            // Runs before the live scene is written, and an exception from it passes straight
            // through. A proof that fails here therefore leaves state B in the scene and adds no
            // revision.
            check(historical_folder);
            if (restore_writes_state_a) write_text(resolve_project_scene_path(project), state_a);
            ProjectRestoreOutcome result = outcome;
            if (result.head_key.empty()) {
                // After key-a and key-2 this makes key-3, the restored head that the passing proof
                // prints.
                add_revision("key-" + std::to_string(revisions.size() + 1));
                result.head_key = revisions.front().key;
            }
            return result;
        };
        ops.revision_scene = [this](const fs::path&, const fs::path&, const std::string& workspace,
                                    const std::string& key) {
            calls.push_back("revision-scene " + workspace + " " + key);
            // The same path for any key; the key asked for shows only in the recorded call.
            return head_scene;
        };
        return ops;
    }
};

// The using declaration keeps the base's run, which takes operations, callable beside the shorter
// overload declared here; without it that overload would hide the base's.
class ProjectToolTest : public testing::ProjectToolFixture {
protected:
    using ProjectToolFixture::run;
    // Without history operations unless the test gives its own.
    ToolRun run(const std::vector<std::string>& words) { return run(words, ProjectHistoryOperations{}); }

    // A created package whose history holds one revision, with the fake
    // restore set up to find state A everywhere.
    FakeHistory created_history() {
        // A failing ASSERT_ returns without a value, which a function returning a FakeHistory
        // cannot do, so this has to be an EXPECT_.
        EXPECT_EQ(run({"create", project_.string()}).status, 0);
        FakeHistory history;
        history.add_revision("key-a");
        history.state_a = read_text(project_ / "Scenes/Main.usda");
        history.historical_folder = root_ / "historical";
        // The historical checkout and the head scene are separate copies of state A, so a failure
        // case can alter one while the other and the live scene stay right.
        write_text(history.historical_folder / "Scenes/Main.usda", history.state_a);
        history.head_scene = root_ / "head/Scenes/Main.usda";
        write_text(history.head_scene, history.state_a);
        return history;
    }
};

// Too few words, an unknown command and a command in the wrong case are all treated alike: status
// 2, nothing on standard output and the bare usage text as the error.
TEST_F(ProjectToolTest, UsageTextForEveryCommandLineItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"create"},
        {"id"},
        {"unknown", "X.tovelproject"},
        {"Create", "X.tovelproject"},
        {"create-workspace", "X.tovelproject", "main"},
        {"commit-workspace", "X.tovelproject", "ws"},
        {"sync-workspace", "X.tovelproject", "ws"},
    };
    for (const auto& words : cases) {
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string(project_tool_usage));
    }
    EXPECT_EQ(project_tool_usage.substr(0, 7), "usage:\n");
    // The tool prints the text with nothing added, so it has to bring its own last line feed.
    EXPECT_EQ(project_tool_usage.back(), '\n');
}

// A help word is honoured as the command or in the place of the path, and then the usage goes to
// standard output with status 0. Another option in the path's place is a mistake: status 2, with a
// line naming it before the usage.
TEST_F(ProjectToolTest, HelpAndAnOptionWhereThePathBelongs) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"create", "--help"}, {"sync-workspace", "-h"}, {"--help", "X.tovelproject"}}) {
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 0) << words[0];
        EXPECT_EQ(result.out, std::string(project_tool_usage));
        EXPECT_EQ(result.err, "");
    }
    // The path is checked before anything is made: no package called "--name".
    const ToolRun refused = run({"create", "--name", "Game"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tovel_project_tool: create needs a project path before --name\n" +
                               std::string(project_tool_usage));
    // A relative path, so this looks in the working directory, where a package taking the option
    // for its path would have appeared.
    EXPECT_FALSE(std::filesystem::exists("--name"));
    // Later arguments are the command's own: a help word there is ignored like any other.
    EXPECT_EQ(run({"create", project_.string(), "--help"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(project_));
}

TEST_F(ProjectToolTest, CreateSceneIdAndSceneRef) {
    // The --template here has no value after it, and create still succeeds and writes a scene.
    const ToolRun created = run({"create", project_.string(), "--name", "", "--template"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, absolute_normalized(project_).string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(project_ / "project.json"));
    EXPECT_TRUE(fs::is_regular_file(project_ / "Contents/Info.plist"));
    EXPECT_TRUE(fs::is_regular_file(project_ / "Scenes/Main.usda"));
    // An empty --name keeps the stem of the package path.
    EXPECT_EQ(read_project(project_).manifest.name, "Demo");

    const ToolRun id = run({"id", project_.string()});
    EXPECT_EQ(id.status, 0);
    EXPECT_EQ(id.out, read_project(project_).manifest.id + "\n");
    EXPECT_TRUE(is_valid_project_id(read_project(project_).manifest.id));
    EXPECT_EQ(run({"scene-ref", project_.string()}).out, "Scenes/Main.usda\n");
    EXPECT_EQ(run({"scene", project_.string()}).out,
              absolute_normalized(project_ / "Scenes/Main.usda").string() + "\n");
    // A path that is no package is printed absolute and normal, unread.
    EXPECT_EQ(run({"scene", (root_ / "missing/../a.usda").string()}).out, (root_ / "a.usda").string() + "\n");

    // Options in any order, a name and a template.
    const fs::path other = root_ / "Other.tovelproject";
    write_text(root_ / "template.usda", "#usda 1.0\n");
    // The stray word between the options is passed over, and the --name after it still counts.
    const ToolRun named = run({"create", other.string(), "--template", (root_ / "template.usda").string(), "ignored",
                               "--name", "Named"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(read_project(other).manifest.name, "Named");
    EXPECT_EQ(read_text(other / "Scenes/Main.usda"), "#usda 1.0\n");
}

// Compares the manifest and the scene byte for byte after each attempt, so a create that wrote
// anything to them before refusing would fail here.
TEST_F(ProjectToolTest, CreateRefusesAPackageThatIsThere) {
    ASSERT_EQ(run({"create", project_.string(), "--name", "First"}).status, 0);
    const std::string manifest = read_text(project_ / "project.json");
    // Gives the scene bytes that neither the default nor the template holds, so any overwrite
    // shows.
    write_text(project_ / "Scenes/Main.usda", "#usda 1.0\n# the user's work\n");
    write_text(root_ / "template.usda", "#usda 1.0\n");
    // The second row shows that a new name and a template do not turn create into a replacement.
    const struct {
        const char* name;
        std::vector<std::string> words;
    } rows[] = {
        {"plain", {"create", project_.string()}},
        {"with a name and a template",
         {"create", project_.string(), "--name", "Second", "--template", (root_ / "template.usda").string()}},
    };
    for (const auto& row : rows) {
        const ToolRun again = run(row.words);
        EXPECT_EQ(again.status, 1) << row.name;
        EXPECT_EQ(again.out, "") << row.name;
        EXPECT_EQ(again.err, "tovel_project_tool: Project already exists: " + project_.string() + "\n") << row.name;
        EXPECT_EQ(read_text(project_ / "project.json"), manifest) << row.name;
        EXPECT_EQ(read_text(project_ / "Scenes/Main.usda"), "#usda 1.0\n# the user's work\n") << row.name;
    }
    // A manifest that does not read is the user's to mend, not to replace;
    // a link standing where the manifest goes counts as one.
    write_text(project_ / "project.json", "{ broken");
    EXPECT_EQ(run({"create", project_.string()}).status, 1);
    EXPECT_EQ(read_text(project_ / "project.json"), "{ broken");
    fs::remove(project_ / "project.json");
    // The link's target does not exist. A test for the manifest that follows links would find
    // nothing and let create go on, so this case needs the link itself to be noticed.
    fs::create_symlink(root_ / "nowhere.json", project_ / "project.json");
    EXPECT_EQ(run({"create", project_.string()}).status, 1);
    EXPECT_TRUE(fs::is_symlink(project_ / "project.json"));
    // A folder that holds no package yet takes one.
    const fs::path empty = root_ / "Empty.tovelproject";
    fs::create_directories(empty);
    EXPECT_EQ(run({"create", empty.string()}).status, 0);
    EXPECT_TRUE(is_valid_project_id(read_project(empty).manifest.id));
}

TEST_F(ProjectToolTest, FailuresAreOneLineWithStatusOne) {
    const fs::path missing = root_ / "Missing.tovelproject";
    const ToolRun id = run({"id", missing.string()});
    EXPECT_EQ(id.status, 1);
    EXPECT_EQ(id.out, "");
    EXPECT_EQ(id.err, "tovel_project_tool: Project is not a directory: " + missing.string() + "\n");

    // Without history operations the history commands fail cleanly.
    ASSERT_EQ(run({"create", project_.string()}).status, 0);
    // The package is a real one, so the operations missing from the one-argument run are what
    // makes these commands fail. The message is the same for all five.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"initialize-history", project_.string()},
                                               {"create-workspace", project_.string(), "main", "feature"},
                                               {"commit-workspace", project_.string(), "ws", "Scenes/Main.usda"},
                                               {"sync-workspace", project_.string(), "ws", "Scenes/Main.usda"},
                                               {"restore-proof", project_.string()}}) {
        const ToolRun result = run(words);
        EXPECT_EQ(result.status, 1) << words[0];
        EXPECT_EQ(result.err, "tovel_project_tool: no workspace history operations were given\n") << words[0];
    }
}

// One fake serves the whole series, so its record shows which operations each command calls, in
// what order and with which arguments.
TEST_F(ProjectToolTest, HistoryCommandsCallTheirOperations) {
    ASSERT_EQ(run({"create", project_.string()}).status, 0);
    FakeHistory history;
    const ProjectHistoryOperations ops = history.operations();

    EXPECT_EQ(run({"initialize-history", project_.string()}, ops).out, "Initialized project history at revision 1\n");
    EXPECT_EQ(run({"create-workspace", project_.string(), "main", "my-feature"}, ops).out, "my-feature-2\n");
    // The extra word x is passed over, and of the two --author values the empty one does not
    // count: the call is recorded with Ann. The command before it names no author and gets
    // project-tool.
    EXPECT_EQ(run({"create-workspace", project_.string(), "main", "f", "x", "--author", "", "--author", "Ann"}, ops).out,
              "f-2\n");
    const ToolRun one = run({"commit-workspace", project_.string(), "ws-1", "Scenes/Main.usda"}, ops);
    EXPECT_EQ(one.out, "Committed 1 project files in workspace ws-1\n");
    // Two paths change both the printed count and the commit summary, which reads "files" here and
    // "file" for the single path above.
    const ToolRun two = run({"commit-workspace", project_.string(), "ws-1", "a.usda", "b.usda"}, ops);
    EXPECT_EQ(two.out, "Committed 2 project files in workspace ws-1\n");
    EXPECT_EQ(run({"sync-workspace", project_.string(), "ws-1", "a.usda", "b.usda", "c.usda"}, ops).out,
              "Synced 3 project files into workspace ws-1\n");
    // Some commands make two calls. initialize-history initializes and then lists one revision of
    // main; commit-workspace asks for the workspace's checkout root first and passes that folder
    // on to update-head.
    const std::vector<std::string> expected = {
        "initialize " + project_.string(),
        "list main 1",
        "create-workspace " + project_.string() + " Main.usda main my-feature project-tool",
        "create-workspace " + project_.string() + " Main.usda main f Ann",
        "checkout-root ws-1",
        "update-head ws-1 .derived/ws-1 Scenes/Main.usda project-tool Commit workspace file",
        "checkout-root ws-1",
        "update-head ws-1 .derived/ws-1 a.usda b.usda project-tool Commit workspace files",
        "sync ws-1 a.usda b.usda c.usda",
    };
    EXPECT_EQ(history.calls, expected);

    FakeHistory empty;
    ProjectHistoryOperations no_revision = empty.operations();
    // Replaced by one that does nothing, so the listing that follows comes back empty. The other
    // operations still point into the fake named empty.
    no_revision.initialize_repository = [](const fs::path&) {};
    const ToolRun none = run({"initialize-history", project_.string()}, no_revision);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tovel_project_tool: Skerry repository has no initial revision\n");
}

// One connection on a loopback port, answered with `status`: a project
// server as a reader of its folder meets it. The request it read is kept.
class OneAnswerServer {
public:
    // Binds with the port left at zero, so the system picks a free one, and reads it back before
    // the thread starts; address() is therefore valid as soon as the constructor returns. The
    // thread accepts one connection only, so a second client would get no answer.
    explicit OneAnswerServer(int status, std::string answer = {}) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, status, answer = std::move(answer)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            // Reached when the destructor shuts the listener down before anyone has connected.
            if (fd < 0) return;
            char buffer[1024];
            // The blank line ends the request's headers. Reading stops there, or earlier if the
            // client closes, and a request may arrive in several pieces, so they are gathered
            // until the blank line is found.
            while (request_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request_.append(buffer, std::size_t(got));
            }
            // Without a given answer the status picks the body: 200 gets the flush route's
            // confirmation, and any other status an error message the tests look for.
            const std::string body = !answer.empty() ? answer
                                     : status == 200 ? "{\"flushed\":true}"
                                                     : "{\"message\":\"disk full\"}";
            const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    // The order matters: the join would wait forever on a thread still in accept, and the listener
    // is closed last so that its descriptor stays valid while the thread uses it.
    ~OneAnswerServer() {
        ::shutdown(listener_, SHUT_RDWR);  // wakes an accept still waiting
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    // The thread holds a pointer to this object, and the destructor closes the listener, so there
    // can be no second copy.
    OneAnswerServer(const OneAnswerServer&) = delete;
    OneAnswerServer& operator=(const OneAnswerServer&) = delete;

    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Read once the answer is out (join first).
    [[nodiscard]] std::string request() {
        // The join makes the thread's writes to request_ visible here and keeps the two from
        // touching it at once. It also waits for a client, so call this only after a command has
        // connected.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

// A server that noted itself in the project writes its logged edits before a
// command reads the files; when it cannot, the command fails before it reads
// anything. A note whose server is gone asks no one.
TEST_F(ProjectToolTest, ACommandThatReadsTheFilesHasTheServingServerWriteThemFirst) {
    ASSERT_EQ(run({"create", project_.string()}).status, 0);
    // The command used in all the steps below. When it is let through it makes two history calls,
    // checkout-root and update-head; when refused it makes none.
    const std::vector<std::string> commit{"commit-workspace", project_.string(), "ws", "Scenes/Main.usda"};
    {
        OneAnswerServer server(200);
        // The note is how the command finds the server: it holds the address to ask.
        write_project_server_note(project_, server.address());
        FakeHistory history;
        EXPECT_EQ(run(commit, history.operations()).status, 0);
        EXPECT_TRUE(server.request().starts_with("POST /api/flush HTTP/1.1\r\n")) << server.request();
        EXPECT_EQ(history.calls.size(), 2u);
        // Commands that only read the manifest ask no one.
        EXPECT_EQ(run({"id", project_.string()}).status, 0);
    }
    {
        // The command repeats the status and the server's body in its own error, so the reason
        // given by the server reaches the user.
        OneAnswerServer server(500);
        write_project_server_note(project_, server.address());
        FakeHistory history;
        const ToolRun refused = run(commit, history.operations());
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("could not write its edits (HTTP 500): {\"message\":\"disk full\"}"),
                  std::string::npos)
            << refused.err;
        EXPECT_TRUE(history.calls.empty());
    }
    // A port bound and never listened on refuses connections, and no other
    // program can take it meanwhile: a killed server's port.
    const std::optional<HeldLoopbackPort> held = hold_loopback_port();
    // The steps below dereference held, so the test cannot go on without it.
    ASSERT_TRUE(held.has_value());
    write_project_server_note(project_, "127.0.0.1:" + std::to_string(held->port));
    // Its log: a header alone (everything it acknowledged was written), then
    // a record too (an acknowledged edit the files lack).
    const fs::path log = edit_log_folder(project_) / "Scenes%2FMain.usda.log";
    // The log is named after the scene's path with the slash written as %2F, so it sits directly
    // in the log folder and needs no subfolder.
    fs::create_directories(log.parent_path());
    const std::string header = std::string(kEditLogMagic) + edit_log_frame("Scenes/Main.usda\n");
    // The zero bytes after the header hold no record. The same 64 follow the record written
    // further down, so the framed edit is the only difference between the log that passes and the
    // one that is refused.
    write_text(log, header + std::string(64, '\0'));
    {
        FakeHistory history;
        // The note's address refuses the connection and the log has no edit waiting, so the commit
        // goes ahead.
        EXPECT_EQ(run(commit, history.operations()).status, 0);
    }
    write_text(log, header + edit_log_frame("an edit") + std::string(64, '\0'));
    // An unwritten edit in the log is enough for a refusal, whether or not a note is there:
    // removing the note does not let the command through.
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "the note of a server that is gone" : "no note");
        if (!noted) fs::remove(project_ / ".derived" / "project-server");
        FakeHistory history;
        const ToolRun refused = run(commit, history.operations());
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("a project server stopped before writing edits it had acknowledged into the "
                                   "files (they are in " +
                                   log.string() + ")"),
                  std::string::npos)
            << refused.err;
        EXPECT_TRUE(history.calls.empty());
    }
    ::close(held->fd);
}

// The note is outside input: anything in the project folder may have put
// it there. One that no server here can have written is refused before
// anyone is asked (the bearer token goes nowhere), and so is a 200 that is
// not the flush route's answer; each fails the command before it reads.
TEST_F(ProjectToolTest, ANoteNoServerHereWroteIsRefusedAndNothingIsRead) {
    ASSERT_EQ(run({"create", project_.string()}).status, 0);
    const fs::path note = project_ / ".derived" / "project-server";
    const std::vector<std::string> commit{"commit-workspace", project_.string(), "ws", "Scenes/Main.usda"};
    OneAnswerServer local(200);  // a real listener here, which a link's target names
    // Holds a proper note with a local address, so the case with the link is refused for being a
    // link and not for what it leads to.
    const fs::path elsewhere = root_ / "note-elsewhere";
    write_text(elsewhere, local.address() + "\n");
    // plant puts the note in place just before the command runs, and reason is a part of the error
    // text that must come back.
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"an address of another machine", [&] { write_project_server_note(project_, "192.0.2.1:8080"); },
         "not an address of this machine"},
        {"a host name", [&] { write_project_server_note(project_, "collector.invalid:8080"); },
         "not an address of this machine"},
        {"a port that is none", [&] { write_project_server_note(project_, "127.0.0.1:99999"); },
         "does not hold a host:port address"},
        {"a header smuggled in", [&] { write_text(note, "127.0.0.1:1\rX-Evil: 1\n"); }, "does not hold one address"},
        {"a link", [&] { fs::create_symlink(elsewhere, note); }, "it is a link"},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0); }, "not a regular file"},
        // Only root can give a file away.
        {"another user's note",
         [&] {
             // The address is a real local one, so the owner is the only thing left to refuse.
             write_project_server_note(project_, local.address());
             ASSERT_EQ(::chown(note.c_str(), 4242, 4242), 0);
         },
         "another user wrote it"},
    };
    // The token each run would send: the listener must never see this one.
    ASSERT_EQ(::setenv("TOVEL_AUTH_TOKEN", "sent-to-a-planted-note", 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "another user's note" && ::geteuid() != 0) continue;
        // A link or a pipe cannot be made where a file already stands, so the note of the case
        // before is cleared first.
        fs::remove(note);
        c.plant();
        FakeHistory history;
        const ToolRun refused = run(commit, history.operations());
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
        EXPECT_TRUE(history.calls.empty());
    }
    // The listener's one answer is still there for the server's own note:
    // nothing above reached it.
    ASSERT_EQ(::setenv("TOVEL_AUTH_TOKEN", "the-servers-token", 1), 0);
    // The last case to run leaves a pipe, or as root a file owned by another user. It has to go
    // before the server's own note is written.
    fs::remove(note);
    write_project_server_note(project_, local.address());
    FakeHistory served;
    EXPECT_EQ(run(commit, served.operations()).status, 0);
    // The listener answers a single connection, and this token differs from the one the cases
    // above would have sent, so finding it proves that this run was the first to arrive.
    EXPECT_NE(local.request().find("Authorization: Bearer the-servers-token\r\n"), std::string::npos)
        << local.request();

    // Whatever took a dead server's port and answers 200 to anything.
    OneAnswerServer squatter(200, "<html>ok</html>");
    write_project_server_note(project_, squatter.address());
    FakeHistory history;
    const ToolRun refused = run(commit, history.operations());
    ::unsetenv("TOVEL_AUTH_TOKEN");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("could not write its edits (HTTP 200): <html>ok</html>"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(history.calls.empty());
}

TEST_F(ProjectToolTest, PrepareLeavesStateBCommitted) {
    // Starts from key-a alone, so the commit of state B gets key-2.
    FakeHistory history = created_history();
    const ToolRun run_result = run({"prepare-visual-restore-proof", project_.string()}, history.operations());
    EXPECT_EQ(run_result.status, 0) << run_result.err;
    const std::string id = read_project(project_).manifest.id;
    EXPECT_EQ(run_result.out, "VISUAL_RESTORE_PROOF_READY\nproject=" + id + "\nstate_a=key-a\nstate_b=key-2\n");
    // Spelled out instead of calling restore_proof_state_b, so that a change to the text it adds
    // shows up here.
    EXPECT_EQ(read_text(project_ / "Scenes/Main.usda"),
              history.state_a +
                  "\ndef Xform \"VornRestoreProofB\" {\n  def Cube \"VisibleCube\" {\n    double size = 4\n"
                  "    color3f[] primvars:displayColor = [(0.05, 0.8, 0.15)]\n  }\n}\n");
    // The first listing finds state A's key and the second the revision the commit made current.
    // No restore follows at this stage, and the dot shows that the project folder was the
    // checkout.
    const std::vector<std::string> expected = {
        "list main 100",
        "update-head main . Scenes/Main.usda restore-proof Authored restore proof state B",
        "list main 100",
    };
    EXPECT_EQ(history.calls, expected);
    // The write replaced the scene whole: no temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(project_ / "Scenes")) {
        EXPECT_EQ(entry.path().filename(), "Main.usda");
    }
}

TEST_F(ProjectToolTest, RestoreProofPassesAndChecksEveryStep) {
    FakeHistory history = created_history();
    const ToolRun passed = run({"restore-proof", project_.string()}, history.operations());
    EXPECT_EQ(passed.status, 0) << passed.err;
    const std::string id = read_project(project_).manifest.id;
    EXPECT_EQ(passed.out, "RESTORE_PROOF_PASS\nproject=" + id +
                              "\nstate_a=key-a\nstate_b=key-2\nrestored_head=key-3\nverified_live_files=1\n");
    // Calls 0 to 2 are the listing, the commit and the second listing, as in the preparation. The
    // restore comes next with its target key-a before the expected head key-2.
    EXPECT_EQ(history.calls[3], "restore main key-a key-2 restore-proof Restore exact proof state A " + id);
    // The head's scene is asked for by the key the restore returned, key-3, and not by either of
    // the earlier keys.
    EXPECT_EQ(history.calls[4], "revision-scene main key-3");
    EXPECT_EQ(read_text(project_ / "Scenes/Main.usda"), history.state_a);
}

// Each case starts from a history that would pass and upsets it at one step; the error must be
// that step's own message, with nothing on standard output.
TEST_F(ProjectToolTest, RestoreProofFailuresNameTheStep) {
    struct Case {
        const char* name;
        std::function<void(FakeHistory&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no revision", [](FakeHistory& h) { h.revisions.clear(); }, "restore proof requires an initial revision"},
        {"commit made nothing", [](FakeHistory& h) { h.commit_makes_revision = false; },
         "state B did not create a distinct current revision"},
        {"no current revision",
         [](FakeHistory& h) {
             // Both changes are needed, as a commit would mark its own revision current. With none
             // marked the proof finds no key for state B at all, while in the case above it finds
             // key-a again; the message is the same.
             h.commit_makes_revision = false;
             h.revisions.front().current = false;
         },
         "state B did not create a distinct current revision"},
        {"historical checkout differs",
         [](FakeHistory& h) { write_text(h.historical_folder / "Scenes/Main.usda", "other"); },
         "historical checkout does not contain state A"},
        {"historical checkout empty", [](FakeHistory& h) { fs::remove_all(h.historical_folder); },
         "could not read " + (fs::path("HIST") / "Scenes/Main.usda").string()},
        {"unverified", [](FakeHistory& h) { h.outcome.live_checkout_verified = false; },
         "restore did not verify the live checkout"},
        {"nothing verified", [](FakeHistory& h) { h.outcome.verified_live_file_count = 0; },
         "restore did not verify the live checkout"},
        {"head is state A", [](FakeHistory& h) { h.outcome.head_key = "key-a"; },
         "restore did not create a distinct new revision"},
        {"head is state B", [](FakeHistory& h) { h.outcome.head_key = "key-2"; },
         "restore did not create a distinct new revision"},
        {"live scene not restored", [](FakeHistory& h) { h.restore_writes_state_a = false; },
         "live scene bytes do not equal restored state A"},
        {"head scene differs", [](FakeHistory& h) { write_text(h.head_scene, h.state_a + " "); },
         "restored Skerry head bytes do not equal state A"},
    };
    for (const Case& c : cases) {
        // create refuses a package that is there, so the last case's project goes first.
        fs::remove_all(project_);
        FakeHistory history = created_history();
        // Kept apart from the fake, which arrange is free to change.
        const std::string state_a = history.state_a;
        c.arrange(history);
        std::string message = c.message;
        // The cases are listed before any FakeHistory exists, so HIST holds the place of the
        // historical folder until the case has one.
        if (const auto at = message.find("HIST"); at != std::string::npos) {
            message.replace(at, 4, history.historical_folder.string());
        }
        const ToolRun result = run({"restore-proof", project_.string()}, history.operations());
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, "tovel_project_tool: " + message + "\n") << c.name;
        // This failure comes before state B is written. One in the historical check, by contrast,
        // leaves state B in the live scene, so the bytes are not compared for every case.
        if (c.message == "restore proof requires an initial revision") {
            EXPECT_EQ(read_text(project_ / "Scenes/Main.usda"), state_a) << "the scene is untouched";
        }
    }
}

TEST_F(ProjectToolTest, StateBWriteFailureKeepsTheScene) {
    FakeHistory history = created_history();
    // A file-size limit of zero makes every write of file content fail, for
    // root as well; the signal it raises is ignored so the write just fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    // Lowers the soft limit only. The hard limit stays as it was, so the process may raise the
    // soft one again without being root.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // Nothing is asserted until the limit is back: an early return would leave it at zero for the
    // tests that follow.
    const ToolRun result = run({"restore-proof", project_.string()}, history.operations());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous_handler);

    const fs::path scene = project_ / "Scenes/Main.usda";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tovel_project_tool: could not write " + scene.string() + "\n");
    EXPECT_EQ(read_text(scene), history.state_a);
    // The listing is the only call, so the failed write stopped the proof before it could commit
    // anything.
    EXPECT_EQ(history.calls, std::vector<std::string>{"list main 100"});
    for (const auto& entry : fs::directory_iterator(scene.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "Main.usda") << "no temporary file is left";
    }
}

}  // namespace
}  // namespace tovel::client

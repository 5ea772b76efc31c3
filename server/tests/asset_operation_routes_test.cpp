// The asset operation routes of the real program over a copy of the Garden
// sample: new scenes and scripts, uploads, replacements, duplicates and
// deletes with the names they take and the revision they raise, and the
// requests that must change nothing.

#include "client/transport/runtime_update_stream.hpp"
#include "libs/base/project_server_flush.hpp"
#include "libs/base/script_templates.hpp"
#include "project/project_history_init.hpp"
#include "project/workspace_create.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/running_program.hpp"
#include "server/tests/server_test_support.hpp"
#include "tools/clients/tests/child_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <fstream>
#include <map>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using client::testing::ProgramRun;
using client::testing::run_program;
using nlohmann::json;
using testing::RunningProgram;

// start() waits for a line with this text and cuts its whole length off the front to get the
// address, so the line has to begin with exactly these words, the trailing space included.
constexpr const char* kListening = "Project server listening on ";
// Sent as `p` to name the project. It has to be the id of the copied sample, which the requests
// rely on without ever reading it from the package.
constexpr const char* kGardenId = "garden-sample-0001";
// Compared with the whole file, so every byte counts: no newline follows the last brace.
constexpr std::string_view kNewScene = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\ndef Xform \"World\"\n{\n}";

// What post() made of an answer: `status` stays 0 when curl printed no head, and `body` is a
// discarded JSON value when the answer's body did not parse.
struct Reply {
    int status = 0;
    json body;
};

// Every file under the folder (hidden ones too) with its bytes.
std::map<std::string, std::string> files_under(const fs::path& folder) {
    // Keyed by relative path in a sorted map, so two snapshots can be compared with one EXPECT_EQ:
    // an added, removed or altered file makes them differ. An empty folder leaves no entry.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file() follows a link, so links need the second test; without it a link to a
        // file would be read as if its bytes lay in this folder. The iterator does not descend
        // into linked folders by default.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // For example Scenes/Main.usda, with forward slashes and without the temporary root.
        files[entry.path().lexically_relative(folder).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Gives each test its own copy of the sample and its own server process. start() is called by the
// test and not by SetUp, so a test can first lay out links, outside files or a repository, or pass
// further options. Revisions are checked relative to `base_`, as the sample's starting revision is
// not assumed.
class AssetOperationRoutesTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        package_ = root_ / "Garden.tovelproject";
        // The operations create, overwrite and delete real files, so they get a recursive copy and
        // the sample itself is left alone. root_ comes from the base class, which is why its SetUp
        // has to run first.
        fs::copy(TOVEL_GARDEN_SAMPLE, package_, fs::copy_options::recursive);
    }
    // The server goes before its project's folder: it may still be writing
    // there (a cook's derived files), which the folder's removal would race.
    void TearDown() override {
        server_.reset();
        TempFolderTest::TearDown();
    }
    // Call it inside ASSERT_NO_FATAL_FAILURE: the ASSERT below only leaves this function, and a
    // test that went on would talk to an empty address.
    void start(std::vector<std::string> extra = {}) {
        // Port 0 lets the system choose a free port, so several servers can run at once; the real
        // port is known only from the line the server prints.
        std::vector<std::string> arguments{"--address", "127.0.0.1:0", "--projects-root", (root_ / "none").string()};
        // Extra options go in before the package path, which stays the last argument.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(package_.string());
        server_ = std::make_unique<RunningProgram>(TOVEL_PROJECT_SERVER_PROGRAM, arguments);
        const auto ready = server_->wait_for_line(kListening);
        ASSERT_TRUE(ready) << "server did not start: " << server_->error_output();
        address_ = ready->substr(std::string(kListening).size());
        port_ = std::stoi(address_.substr(address_.rfind(':') + 1));
        // Without a bearer a signed-out reader cannot ask (the bearer test counts nothing).
        if (std::find(extra.begin(), extra.end(), "--token-file") == extra.end()) base_ = project_revision();
    }
    // Sends one request through curl and splits the printed answer into status and JSON body. It
    // judges nothing but the presence of an answer, so the caller checks the status. The path has
    // to bring its own query, already percent-encoded.
    Reply post(const std::string& path_and_query, const std::string& body,
               const std::string& type = "application/json", const std::vector<std::string>& headers = {}) {
        // `@-` makes curl read the body from its standard input, so a body of several megabytes or
        // one with NUL bytes never has to fit in an argument, and --data-binary sends it without
        // touching line breaks. `-i` puts the response head into the output, which the parsing
        // below needs.
        std::vector<std::string> arguments{"-s", "-i", "-X", "POST", "--data-binary", "@-", "-H", "Content-Type: " + type};
        for (const std::string& header : headers) {
            arguments.push_back("-H");
            arguments.push_back(header);
        }
        arguments.push_back("http://" + address_ + path_and_query);
        const ProgramRun run = run_program("/usr/bin/curl", arguments, {body, {}});
        Reply reply;
        // The last blank line ends the last head. Searching from the back works because a JSON
        // body escapes the line breaks inside its strings, so the body brings no such sequence of
        // its own.
        const std::size_t head_end = run.out.rfind("\r\n\r\n");
        if (head_end == std::string::npos) {
            // ADD_FAILURE records the failure without returning, as a fatal ASSERT cannot be used
            // in a function that returns a value. The caller then gets status 0.
            ADD_FAILURE() << "no reply: " << run.out << run.err;
            return reply;
        }
        // The last head: curl shows a "100 Continue" before the real one.
        const std::size_t head_start = run.out.rfind("HTTP/1.1 ", head_end);
        // "HTTP/1.1 " is nine characters long, so the three digits after it are the status:
        // "HTTP/1.1 413 ..." gives 413.
        reply.status = std::stoi(run.out.substr(head_start + 9, 3));
        // With the last argument false a body that is not JSON becomes a discarded value instead
        // of an exception, so the status can still be checked and reported.
        reply.body = json::parse(run.out.substr(head_end + 4), nullptr, false);
        return reply;
    }
    // `query` is appended behind the project id and so has to start with "&", as in
    // "&s=Scenes/Main.usda".
    Reply post_json(const std::string& path, const json& body, const std::string& query = "") {
        return post(path + "?p=" + kGardenId + query, body.dump());
    }
    // Sends raw bytes, with the file name and other parameters in the query. The default path
    // stores a new file; the replace route is given explicitly.
    Reply upload(const std::string& query, const std::string& bytes, const std::string& path = "/api/project-asset") {
        return post(path + "?p=" + std::string(kGardenId) + query, bytes, "application/octet-stream");
    }
    // Asks for the project without a scene or workspace, which is the count that `base_` is taken
    // from. An answer that is not JSON or has no revision throws, and so fails the test at once.
    // No bearer is sent.
    std::uint64_t project_revision() {
        const ProgramRun run = run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId});
        return json::parse(run.out).at("revision").get<std::uint64_t>();
    }
    // `revision` counts from the scene session's revision when the server started.
    void expect_accepted(const Reply& reply, std::uint64_t revision, const std::string& path,
                                const std::string& kind, const std::string& message) {
        // The fatal check leaves only this helper. The calling test goes on, so a test that cannot
        // continue without the reply has to check it itself.
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        EXPECT_EQ(reply.body["accepted"], true) << reply.body.dump();
        EXPECT_EQ(reply.body["revision"], base_ + revision);
        EXPECT_EQ(reply.body["path"], path);
        // Name and folder are derived from the expected path, so the reply's three fields have to
        // agree: "Scenes/Scene.usda" requires the name "Scene.usda" and the folder "Scenes".
        const std::size_t slash = path.rfind('/');
        EXPECT_EQ(reply.body["name"], path.substr(slash + 1));
        EXPECT_EQ(reply.body["folder"], path.substr(0, slash));
        EXPECT_EQ(reply.body["kind"], kind);
        EXPECT_EQ(reply.body["message"], message);
    }
    std::string file(const std::string& relative) { return read(package_ / relative); }

    fs::path package_;
    std::unique_ptr<RunningProgram> server_;
    std::string address_;
    // For the tests that speak over a raw socket instead of curl.
    int port_ = 0;
    std::uint64_t base_ = 0;  // the main scene's revision at start
};

// The expected revisions run on through the whole test: every accepted operation adds exactly one,
// deletes included. A step added in the middle shifts all the numbers after it.
TEST_F(AssetOperationRoutesTest, NewScenesAndScriptsTakeFreeNamesAndRaiseTheRevision) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Reading the project must not raise the revision by itself, or every later count would be
    // off.
    EXPECT_EQ(project_revision(), base_ + 0);
    // The same body is accepted three times below while the project's revision moves on, so the
    // revision sent with it does not decide whether the operation is taken.
    const json scene{{"kind", "usd"}, {"baseName", "Scene"}, {"revision", 7}};
    expect_accepted(post_json("/api/project-file", scene), 1, "Scenes/Scene.usda", "USD", "Created Scene.usda");
    expect_accepted(post_json("/api/project-file", scene), 2, "Scenes/Scene2.usda", "USD", "Created Scene2.usda");
    EXPECT_EQ(file("Scenes/Scene.usda"), kNewScene);
    // A gap is filled: the first free number wins.
    expect_accepted(post_json("/api/project-asset/delete",
                              {{"kind", "delete"}, {"path", "Scenes/Scene.usda"}, {"confirm", "delete"}}),
                    3, "Scenes/Scene.usda", "USD", "Deleted Scene.usda");
    expect_accepted(post_json("/api/project-file", scene), 4, "Scenes/Scene.usda", "USD", "Created Scene.usda");
    // Each character that a name cannot keep becomes one underscore, and a leading digit gets one
    // in front: "3 d-level" becomes "3_d_level" and then "_3_d_level".
    expect_accepted(post_json("/api/project-file", {{"kind", "usd"}, {"baseName", "3 d-level"}}), 5,
                    "Scenes/_3_d_level.usda", "USD", "Created _3_d_level.usda");
    // An empty base name falls back to Scene. Scene.usda was made again and Scene2.usda is still
    // there, so the first free name is Scene3.usda.
    expect_accepted(post_json("/api/project-file", {{"kind", "usd"}, {"baseName", ""}}), 6, "Scenes/Scene3.usda",
                    "USD", "Created Scene3.usda");

    // The file holds the module name, so the expected text is built by the shared template
    // function from "scripts.Enemy" and not written out here.
    expect_accepted(post_json("/api/project-file", {{"kind", "script"}, {"baseName", "Enemy"}}), 7,
                    "Scripts/Enemy.lua", "Script", "Created Enemy.lua");
    EXPECT_EQ(file("Scripts/Enemy.lua"), plainLuaScriptContents("scripts.Enemy"));
    // The second script declares the module of the name it got.
    expect_accepted(post_json("/api/project-file", {{"kind", "script"}, {"baseName", "Enemy"}}), 8,
                    "Scripts/Enemy2.lua", "Script", "Created Enemy2.lua");
    EXPECT_EQ(file("Scripts/Enemy2.lua"), plainLuaScriptContents("scripts.Enemy2"));
    // With `example` the contents come from the named example's template, while the file's name
    // still comes from `baseName`.
    const json example{{"kind", "script"}, {"baseName", "FpsController"}, {"example", "FpsController"}};
    expect_accepted(post_json("/api/project-file", example), 9, "Scripts/FpsController.lua", "Script",
                    "Created FpsController.lua");
    EXPECT_EQ(file("Scripts/FpsController.lua"), exampleLuaScriptContents("FpsController", "scripts.FpsController"));

    // An unknown example is answered with status 200 and accepted false, and with the revision as
    // it stands. The snapshots around the request show that no empty script was left behind.
    const auto before = files_under(package_);
    const Reply unknown = post_json("/api/project-file", {{"kind", "script"}, {"baseName", "X"}, {"example", "Nope"}});
    ASSERT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body["accepted"], false);
    EXPECT_EQ(unknown.body["revision"], base_ + 9);
    EXPECT_EQ(unknown.body["message"], "Unknown script example: Nope");
    EXPECT_EQ(files_under(package_), before);
    EXPECT_EQ(project_revision(), base_ + 9);
}

TEST_F(AssetOperationRoutesTest, UploadsGoToTheFolderOfTheirKindUnderTheirBaseName) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        std::string filename;  // percent-encoded for the query
        std::string path;
        std::string kind;
    };
    // The rows share one project and run in order, so earlier ones take names from later ones: the
    // second "My Photo.PNG" gets a 2. Spin.lua gets one at once because the sample already has
    // that script. Extensions come out in lower case, and a name of one unusable character is
    // still a name, "_".
    const std::vector<Case> cases{
        {"My%20Photo.PNG", "Assets/Images/My_Photo.png", "Image"},
        {"My%20Photo.PNG", "Assets/Images/My_Photo2.png", "Image"},
        {"3d%20tree.fbx", "Assets/Models/_3d_tree.fbx", "Mesh"},
        {"crate.usdz", "Assets/Models/crate.usdz", "USDZ"},
        {"level.usda", "Scenes/level.usda", "USD"},
        {"%C3%BCn%C3%AF.wav", "Assets/Audio/_n_.wav", "Audio"},  // one "_" per scalar, not per byte
        {"theme.mp3", "Assets/Audio/theme.mp3", "Audio"},
        {"Sans.ttf", "Assets/Fonts/Sans.ttf", "Font"},
        {"Spin.lua", "Scripts/Spin2.lua", "Script"},
        {"walk.bvh", "Assets/Animations/walk.bvh", "Animation"},
        {"%E2%82%AC.png", "Assets/Images/_.png", "Image"},
    };
    std::uint64_t revision = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.filename);
        // The content names its own target, so a file stored under another row's path would show.
        // The NUL in the middle is added as a counted string, because a plain literal would end
        // there; it shows that the bytes are not handled as text.
        const std::string bytes = "bytes of " + row.path + std::string(1, '\0') + "end";
        const Reply reply = upload("&filename=" + row.filename + "&revision=3", bytes);
        const std::string name = row.path.substr(row.path.rfind('/') + 1);
        expect_accepted(reply, ++revision, row.path, row.kind, "Uploaded " + name);
        EXPECT_EQ(file(row.path), bytes);
    }
    EXPECT_EQ(project_revision(), base_ + revision);
    const auto before = files_under(package_);
    // An extension of no known kind is a refusal with status 200 and a message for the user, not a
    // bad request. Neither the revision nor the files may move.
    const Reply refused = upload("&filename=notes.txt", "x");
    ASSERT_EQ(refused.status, 200);
    EXPECT_EQ(refused.body["accepted"], false);
    EXPECT_EQ(refused.body["revision"], base_ + revision);
    EXPECT_EQ(refused.body["message"],
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    EXPECT_EQ(files_under(package_), before);
}

TEST_F(AssetOperationRoutesTest, ReplaceDuplicateDeleteAndBatches) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Read before any operation, as the reference for the copies made of it later.
    const std::string spin = file("Scripts/Spin.lua");
    // A replacement keeps the name of the file at `path`; the uploaded name new.png is not used
    // for it. The reply therefore speaks of checker.png.
    expect_accepted(upload("&path=Textures/checker.png&filename=new.png&revision=0", "new pixels",
                           "/api/project-asset/replace"),
                    1, "Textures/checker.png", "Image", "Replaced checker.png");
    EXPECT_EQ(file("Textures/checker.png"), "new pixels");
    // Sent twice unchanged: the first copy takes Spin2.lua, so the second has to take Spin3.lua
    // although it is again a copy of Spin.lua.
    const json duplicate{{"kind", "duplicate"}, {"path", "Scripts/Spin.lua"}, {"revision", 1}};
    expect_accepted(post_json("/api/project-asset/duplicate", duplicate), 2, "Scripts/Spin2.lua", "Script",
                    "Duplicated Spin2.lua");
    expect_accepted(post_json("/api/project-asset/duplicate", duplicate), 3, "Scripts/Spin3.lua", "Script",
                    "Duplicated Spin3.lua");
    EXPECT_EQ(file("Scripts/Spin3.lua"), spin);

    // A batch names each path once however often it is listed.
    const Reply copies = post_json("/api/project-assets/batch",
                                   {{"operation", "duplicate"},
                                    {"paths", {"Scripts/Spin.lua", "Textures/checker.png", "Scripts/Spin.lua"}},
                                    {"revision", 3}});
    ASSERT_EQ(copies.status, 200);
    EXPECT_EQ(copies.body["accepted"], true) << copies.body.dump();
    // The batch counts as one change: two copies take the revision from 3 to 4, not to 5.
    EXPECT_EQ(copies.body["revision"], base_ + 4);
    EXPECT_EQ(copies.body["message"], "Duplicated 2 assets");
    // Numbers 2 and 3 are in use, so this copy is Spin4.lua. The copied texture has the new
    // pixels, which shows that the batch read the replaced file.
    EXPECT_EQ(file("Scripts/Spin4.lua"), spin);
    EXPECT_EQ(file("Textures/checker2.png"), "new pixels");

    // Deleting needs the confirm word for a batch just as for a single file, and again the whole
    // list raises the revision once.
    const Reply removed = post_json(
        "/api/project-assets/batch",
        {{"operation", "delete"}, {"paths", {"Scripts/Spin2.lua", "Scripts/Spin3.lua"}}, {"confirm", "delete"}});
    EXPECT_EQ(removed.body["accepted"], true) << removed.body.dump();
    EXPECT_EQ(removed.body["revision"], base_ + 5);
    EXPECT_EQ(removed.body["message"], "Deleted 2 assets");
    EXPECT_FALSE(fs::exists(package_ / "Scripts/Spin2.lua"));
    EXPECT_FALSE(fs::exists(package_ / "Scripts/Spin3.lua"));
    // The copy not listed stays, although its name differs from the deleted ones by one digit.
    EXPECT_TRUE(fs::exists(package_ / "Scripts/Spin4.lua"));
    EXPECT_EQ(project_revision(), base_ + 5);
}

TEST_F(AssetOperationRoutesTest, BadRequestsAre400AndChangeNothing) {
    // The outside file really exists, so a request for it that is refused is refused for where it
    // lies and not because nothing is there. The temporary stream is closed at the end of the
    // statement, which puts the bytes on disk before the server starts.
    std::ofstream(root_ / "outside.png") << "outside";
    fs::create_directories(package_ / "Assets");
    fs::create_symlink(root_ / "outside.png", package_ / "Assets" / "escape.png");
    // A link to the folder above the package: Assets/Up/outside.png has no parent step in it, and
    // yet it names an existing file outside the project.
    fs::create_symlink(root_, package_ / "Assets" / "Up");
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string outside = (root_ / "outside.png").string();
    const auto duplicate = [](const std::string& path) {
        return json{{"kind", "duplicate"}, {"path", path}}.dump();
    };
    // `path` may carry parameters after a "&"; the loop below puts the project id in front of
    // them. The type defaults to JSON, and the upload rows override it.
    struct Case {
        std::string label;
        std::string path;  // with its query, after "?p=<id>"
        std::string body;
        std::string type = "application/json";
    };
    // In the batch with one bad path the other path is a real script: the whole batch has to be
    // refused before anything is deleted. The rows that delete Scripts/Spin.lua name a file that
    // exists for the same reason, so a wrongly accepted request would show in the file comparison.
    const std::vector<Case> cases{
        {"parent step", "/api/project-asset/duplicate", duplicate("../outside.png")},
        {"inner parent step", "/api/project-asset/duplicate", duplicate("Scripts/../../outside.png")},
        {"absolute outside", "/api/project-asset/duplicate", duplicate(outside)},
        {"link leaving", "/api/project-asset/duplicate", duplicate("Assets/escape.png")},
        {"through a folder link", "/api/project-asset/duplicate", duplicate("Assets/Up/outside.png")},
        {"folder", "/api/project-asset/duplicate", duplicate("Scripts")},
        {"missing", "/api/project-asset/duplicate", duplicate("Scripts/None.lua")},
        {"manifest", "/api/project-asset/duplicate", duplicate("project.json")},
        {"empty path", "/api/project-asset/duplicate", duplicate("")},
        {"other kind", "/api/project-asset/duplicate", json{{"kind", "delete"}, {"path", "Scripts/Spin.lua"}}.dump()},
        {"no confirm", "/api/project-asset/delete", json{{"kind", "delete"}, {"path", "Scripts/Spin.lua"}}.dump()},
        {"wrong confirm", "/api/project-asset/delete",
         json{{"kind", "delete"}, {"path", "Scripts/Spin.lua"}, {"confirm", "yes"}}.dump()},
        {"file with a trailing slash", "/api/project-asset/delete",
         json{{"kind", "delete"}, {"path", "Scripts/Spin.lua/"}, {"confirm", "delete"}}.dump()},
        {"delete outside", "/api/project-asset/delete",
         json{{"kind", "delete"}, {"path", outside}, {"confirm", "delete"}}.dump()},
        {"batch with one bad path", "/api/project-assets/batch",
         json{{"operation", "delete"}, {"paths", {"Scripts/Spin.lua", "../outside.png"}}, {"confirm", "delete"}}.dump()},
        {"batch without confirm", "/api/project-assets/batch",
         json{{"operation", "delete"}, {"paths", {"Scripts/Spin.lua"}}}.dump()},
        {"batch of nothing", "/api/project-assets/batch", json{{"operation", "duplicate"}, {"paths", json::array()}}.dump()},
        {"batch operation", "/api/project-assets/batch", json{{"operation", "move"}, {"paths", {"Scripts/Spin.lua"}}}.dump()},
        {"not JSON", "/api/project-asset/duplicate", "{\"kind\":"},
        {"JSON array", "/api/project-file", "[]"},
        {"file kind", "/api/project-file", json{{"kind", "zip"}}.dump()},
        {"text revision", "/api/project-file", json{{"kind", "usd"}, {"revision", "3"}}.dump()},
        {"negative revision", "/api/project-file", json{{"kind", "usd"}, {"revision", -1}}.dump()},
        {"filename with slash", "/api/project-asset&filename=a%2Fb.png", "x", "application/octet-stream"},
        {"filename with NUL", "/api/project-asset&filename=a%00.png", "x", "application/octet-stream"},
        {"no filename", "/api/project-asset", "x", "application/octet-stream"},
        {"upload revision", "/api/project-asset&filename=a.png&revision=x1", "x", "application/octet-stream"},
        {"replace outside", "/api/project-asset/replace&path=..%2Foutside.png&filename=a.png", "x",
         "application/octet-stream"},
        {"replace a link", "/api/project-asset/replace&path=Assets%2Fescape.png&filename=a.png", "x",
         "application/octet-stream"},
        {"replace a folder", "/api/project-asset/replace&path=Textures&filename=a.png", "x",
         "application/octet-stream"},
    };
    // Taken over the whole temporary root and not just the package, so a file written, changed or
    // deleted beside the project shows as well. It is compared once after all the rows.
    const auto before = files_under(root_);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::string target = row.path;
        const std::size_t query = target.find('&');
        // The project id goes between route and parameters:
        // "/api/project-asset&filename=a%2Fb.png" becomes
        // "/api/project-asset?p=<id>&filename=a%2Fb.png", and a row without "&" just gets
        // "?p=<id>" at its end.
        target = query == std::string::npos ? target + "?p=" + kGardenId
                                            : target.substr(0, query) + "?p=" + kGardenId + target.substr(query);
        const Reply reply = post(target, row.body, row.type);
        // These requests are wrong in themselves and get 400 with a code, unlike the refusals that
        // answer 200. Both kinds carry accepted false, so a client can test that one field.
        EXPECT_EQ(reply.status, 400) << reply.body.dump();
        EXPECT_EQ(reply.body["code"], "bad_request") << reply.body.dump();
        EXPECT_EQ(reply.body["accepted"], false);
    }
    // A workspace the project does not have is not made by an operation.
    const Reply elsewhere = post_json("/api/project-file", {{"kind", "usd"}}, "&w=feature");
    // The route and the body are fine here, only the workspace is unknown, so the answer is 404
    // with its own code.
    EXPECT_EQ(elsewhere.status, 404);
    EXPECT_EQ(elsewhere.body["code"], "workspace_not_found") << elsewhere.body.dump();
    EXPECT_EQ(files_under(root_), before);
    EXPECT_EQ(project_revision(), base_ + 0);
}

// Folders the server names itself are confined like request paths, a class
// never takes its own upload, and one file named twice through a folder
// link is deleted once.
TEST_F(AssetOperationRoutesTest, LinkedFoldersAndSelfSourcesKeepFilesSafe) {
    // Three links with different targets: a folder outside that exists, one outside that does not,
    // and one inside the package. The first two must be refused, the last may be used. All are
    // made before the server starts.
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(package_ / "Assets");
    fs::create_symlink(root_ / "elsewhere", package_ / "Assets" / "Audio");
    fs::create_symlink(root_ / "not-yet", package_ / "Assets" / "Gone");
    fs::create_directory_symlink(package_ / "Textures", package_ / "Assets" / "Pictures");
    ASSERT_NO_FATAL_FAILURE(start());

    // The request names no folder. The server would choose Assets/Audio for a WAV, and that is the
    // link leading outside, so the upload is refused with status 200 and nothing arrives in the
    // linked folder.
    const Reply audio = upload("&filename=ping.wav", "RIFF");
    ASSERT_EQ(audio.status, 200) << audio.body.dump();
    EXPECT_EQ(audio.body["accepted"], false);
    EXPECT_EQ(audio.body["revision"], base_ + 0);
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));

    // A link that leads nowhere yet would let a folder be made outside later.
    const Reply gone = post_json("/api/asset-descriptor", {{"operation", "create"},
                                                           {"descriptor", "Assets/Gone/Rock.usda"},
                                                           {"assetType", "mesh"}});
    EXPECT_EQ(gone.status, 400) << gone.body.dump();
    EXPECT_FALSE(fs::exists(root_ / "not-yet"));

    const std::string rock = "Assets/Classes/Rock.usda";
    expect_accepted(post_json("/api/asset-descriptor",
                              {{"operation", "create"}, {"descriptor", rock}, {"assetType", "mesh"}}),
                    1, rock, "USD", "");
    const std::string rock_text = file(rock);
    // A file uploaded for a class takes the class's name and folder with its own extension. For
    // Rock.usda and layer.usda that is Assets/Classes/Rock.usda, the class file itself, so taking
    // it would overwrite the class with its own source.
    const Reply itself = upload("&filename=layer.usda&assetDescriptor=" + rock, "#usda 1.0\n");
    ASSERT_EQ(itself.status, 200) << itself.body.dump();
    EXPECT_EQ(itself.body["accepted"], false) << itself.body.dump();
    EXPECT_EQ(itself.body["revision"], base_ + 1);
    EXPECT_EQ(file(rock), rock_text);
    // Nor does it take a neighbouring class's name.
    const std::string rock_usd = "Assets/Classes/Rock.usd";
    expect_accepted(post_json("/api/asset-descriptor",
                              {{"operation", "create"}, {"descriptor", rock_usd}, {"assetType", "mesh"}}),
                    2, rock_usd, "USD", "");
    // Here the class is Rock.usd, and the same rule turns layer.usda into Rock.usda, which is the
    // class made first. Its text has to be the same as before.
    const Reply neighbour = upload("&filename=layer.usda&assetDescriptor=" + rock_usd, "#usda 1.0\n");
    EXPECT_EQ(neighbour.body["accepted"], false) << neighbour.body.dump();
    EXPECT_EQ(neighbour.body["revision"], base_ + 2);
    EXPECT_EQ(file(rock), rock_text);

    // The paths differ as text but lead to one file, as Assets/Pictures is a link to Textures.
    // Removing duplicates by text alone would count two and try the second delete on a file
    // already gone.
    const Reply removed = post_json("/api/project-assets/batch",
                                    {{"operation", "delete"},
                                     {"paths", {"Textures/checker.png", "Assets/Pictures/checker.png"}},
                                     {"confirm", "delete"}});
    EXPECT_EQ(removed.body["accepted"], true) << removed.body.dump();
    EXPECT_EQ(removed.body["message"], "Deleted 1 asset");
    EXPECT_EQ(removed.body["revision"], base_ + 3);
    EXPECT_FALSE(fs::exists(package_ / "Textures/checker.png"));
}

// Reads what the server answers on a raw connection until it closes it.
std::string exchange(int port, const std::string& bytes, bool close_sending) {
    // Sends bytes exactly as given, which curl would not do: the tests use it for a declared
    // length that does not match what is sent. Returns an empty string when no connection is made.
    const int fd = testing::connect_loopback(port);
    if (fd < 0) return {};
    std::size_t sent = 0;
    // send() may take only part of the bytes, so the loop goes on from where it stopped. The
    // server may refuse and close before it has read everything; MSG_NOSIGNAL turns that into an
    // error return instead of a signal that would end the test program. What was answered by then
    // is still read below.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Closes only the sending half: the server sees the end of the body while its answer can still
    // be received.
    if (close_sending) ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        // With the sending half open the server may keep the connection, and waiting for its close
        // could block. So reading stops as soon as there is a full head and a closing brace after
        // it, which is enough for a short error object.
        if (!close_sending && reply.find("\r\n\r\n") != std::string::npos &&
            reply.find("}", reply.find("\r\n\r\n")) != std::string::npos) {
            break;
        }
    }
    ::close(fd);
    return reply;
}

TEST_F(AssetOperationRoutesTest, UploadsHaveTheirOwnBodyLimit) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Ends after a header and without the blank line, so that each use can add its own
    // Content-Length and then close the head.
    const std::string head = std::string("POST /api/project-asset?p=") + kGardenId + "&filename=big.png HTTP/1.1\r\n" +
                             "Host: x\r\nContent-Type: application/octet-stream\r\n";
    // Refused from the declared length alone (one byte over 2 GiB).
    const std::string over = exchange(port_, head + "Content-Length: 2147483649\r\n\r\n", false);
    // rfind with position 0 can match only at the very start, so this asks whether the answer
    // begins with the 413 status line.
    EXPECT_EQ(over.rfind("HTTP/1.1 413", 0), 0u) << over;
    EXPECT_NE(over.find("payload_too_large"), std::string::npos);
    // A JSON route keeps the small limit.
    const Reply json_over = post(std::string("/api/project-file?p=") + kGardenId, std::string(2 << 20, ' '));
    // The body is 2 MiB of spaces. The status has to be about its size, though it would not parse
    // as JSON either.
    EXPECT_EQ(json_over.status, 413);
    // A body larger than any JSON body is taken as a file.
    const std::string large(3 << 20, 'p');
    // These 3 MiB are more than the 2 MiB refused just above, so the route and not the server as a
    // whole sets the limit.
    expect_accepted(upload("&filename=large.png", large), 1, "Assets/Images/large.png", "Image",
                    "Uploaded large.png");
    EXPECT_EQ(file("Assets/Images/large.png"), large);
    // A body cut short never reaches the route: no file, not even a hidden one.
    const auto before = files_under(package_);
    // Declares 100000 bytes, sends 5000 and ends the sending side. exchange() comes back once the
    // connection is over, and only then are the files compared. The answer itself is not checked.
    exchange(port_, head + "Content-Length: 100000\r\n\r\n" + std::string(5000, 'c'), true);
    EXPECT_EQ(files_under(package_), before);
    // One for large.png; the two refused requests and the broken-off one added nothing.
    EXPECT_EQ(project_revision(), base_ + 1);
}

// The peak resident memory of a process, in bytes (VmHWM), or 0.
std::size_t peak_resident_bytes(pid_t pid) {
    // Linux only. When the process or the entry is missing the loop finds nothing and 0 is
    // returned, so the caller has to check for 0 before comparing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The entry gives a number in kB behind some blanks, which stoull skips, and it stops at
        // the unit. A value of 2048 kB becomes 2097152 bytes.
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// An upload far larger than the server could hold at once is streamed to
// disk: it is stored whole while the server's peak memory stays far below
// its size, and a declared body over 2 GiB is refused before it is sent.
TEST_F(AssetOperationRoutesTest, ALargeUploadIsStoredWithoutBeingHeld) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The peak never falls during a process's life, so it is read before the upload: only the
    // growth from here on can be the upload's doing.
    const std::size_t peak_before = peak_resident_bytes(server_->pid());
    ASSERT_GT(peak_before, 0u);
    constexpr std::size_t kBody = std::size_t{300} << 20;
    // Each MiB is filled with one letter, going from a to z and starting again, so a block that is
    // lost, doubled or swapped with its neighbour shows when the file is read back.
    const auto block_byte = [](std::size_t block) { return static_cast<char>('a' + block % 26); };
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const int fd = testing::connect_loopback(port_);
    ASSERT_GE(fd, 0);
    // Connection: close makes the server end the connection after its answer, which is what ends
    // the receive loop below.
    const std::string head = std::string("POST /api/project-asset?p=") + kGardenId +
                             "&filename=huge.png HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                             "Connection: close\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // The body is made and sent one MiB at a time, so the test does not hold 300 MiB either. A
    // send that fails stops the test and says how far it came.
    for (std::size_t block = 0; block < kBody / kBlock; ++block) {
        const std::string bytes(kBlock, block_byte(block));
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "the server stopped reading at " << block << " MiB";
            sent += static_cast<std::size_t>(n);
        }
    }
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    const json body = json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_EQ(body["accepted"], true) << body.dump();
    EXPECT_EQ(body["path"], "Assets/Images/huge.png");
    const fs::path stored = package_ / "Assets/Images/huge.png";
    // Checked before the contents and fatally: with the right size, every block read below is a
    // full one.
    ASSERT_EQ(fs::file_size(stored), kBody);
    std::ifstream in(stored, std::ios::binary);
    std::string block(kBlock, '\0');
    for (std::size_t at = 0; at < kBody / kBlock; ++at) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_EQ(block, std::string(kBlock, block_byte(at))) << "MiB " << at;
    }
    const std::size_t peak_after = peak_resident_bytes(server_->pid());
    // The body is 300 MiB and the peak may grow by less than 64 MiB, so a server that kept the
    // whole body in memory would go far over, with room left for ordinary growth.
    EXPECT_LT(peak_after, peak_before + (std::size_t{64} << 20))
        << "peak " << (peak_before >> 20) << " MiB -> " << (peak_after >> 20) << " MiB";

    // Declares 3 GiB and sends the head alone, so the refusal can rest on nothing but the declared
    // length.
    const std::string over = exchange(port_, std::string("POST /api/project-asset?p=") + kGardenId +
                                                 "&filename=over.png HTTP/1.1\r\nHost: x\r\n"
                                                 "Content-Length: 3221225472\r\n\r\n",
                                      false);
    EXPECT_EQ(over.rfind("HTTP/1.1 413", 0), 0u) << over;
    EXPECT_FALSE(fs::exists(package_ / "Assets/Images/over.png"));
}

// Runs the open-scene route with a scene of the project, one outside it, an unknown workspace and
// an empty object. Only the scene created first may raise the revision.
TEST_F(AssetOperationRoutesTest, OpenSceneChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Made from the Lighting scene: its session's revision is the one raised.
    expect_accepted(post_json("/api/project-file", {{"kind", "usd"}}, "&s=Scenes/Lighting.usda"), 1,
                    "Scenes/Scene.usda", "USD", "Created Scene.usda");
    // Taken after the new scene was made, so that file is part of the expected state.
    const auto before = files_under(package_);
    // The notice carries no query: the scene's path names the project.
    const Reply opened = post("/api/open-scene", json{{"scene", (package_ / "Scenes/Lighting.usda").string()},
                                                      {"revision", 1}}.dump());
    ASSERT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body["accepted"], true);
    EXPECT_EQ(opened.body["revision"], base_ + 1);
    // The notice carries the absolute path, and the reply gives it back relative to the package.
    EXPECT_EQ(opened.body["path"], "Scenes/Lighting.usda");
    // This path lies beside the package, so it belongs to no project the server has.
    const Reply elsewhere = post("/api/open-scene", json{{"scene", (root_ / "Other.usda").string()}}.dump());
    EXPECT_EQ(elsewhere.body["accepted"], false);
    // A workspace the project does not have is refused, never given a revision.
    const Reply nowhere = post("/api/open-scene", json{{"scene", (package_ / "Scenes/Lighting.usda").string()},
                                                       {"workspace", "feature"}}.dump());
    EXPECT_EQ(nowhere.body["accepted"], false) << nowhere.body.dump();
    // Zero and not the main scene's revision: a client must not take another workspace's number as
    // the base of its next edit.
    EXPECT_EQ(nowhere.body["revision"], 0);
    EXPECT_EQ(nowhere.body["message"], "Workspace not found: feature");
    // Without a scene there is nothing to find the project by, so this is a bad request and not a
    // refusal.
    EXPECT_EQ(post("/api/open-scene", "{}").status, 400);
    EXPECT_EQ(files_under(package_), before);
    // The main scene's session heard of the new file once, of no notice.
    EXPECT_EQ(project_revision(), base_ + 1);
}

// Builds two mesh classes and a material and changes them step by step, so most steps rely on the
// ones before: who inherits from whom, and which revision is due. Results are read from the
// project listing and not only from the replies.
TEST_F(AssetOperationRoutesTest, ClassesAreCreatedEditedAndGivenUploads) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Asks for a fresh listing on every call. The result is null both when the path is not listed
    // and when it is listed without being a class, so a caller that needs fields should check for
    // an object first.
    const auto descriptor_of = [&](const std::string& path) -> json {
        const ProgramRun run =
            run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId});
        const json project = json::parse(run.out);
        for (const json& asset : project["assets"]) {
            if (asset["path"] == path && asset.contains("descriptor")) return asset["descriptor"];
        }
        return json();
    };
    const auto operation = [&](json body) { return post_json("/api/asset-descriptor", body); };
    const std::string rock = "Assets/Classes/Models/Rock.usda";
    Reply reply = operation({{"operation", "create"}, {"descriptor", rock}, {"displayName", "Rock"},
                             {"assetType", "mesh"}, {"abstract", true}, {"revision", 0}});
    // Class operations report the class file as their path and have an empty message, unlike
    // uploads and deletes.
    expect_accepted(reply, 1, rock, "USD", "");
    EXPECT_EQ(reply.body["descriptorPath"], rock);
    EXPECT_EQ(reply.body["assetName"], "Rock");
    EXPECT_EQ(descriptor_of(rock)["abstract"], true);

    // A file uploaded as a variant of the class gets a class of its own.
    reply = upload("&filename=boulder%20scan.fbx&baseDescriptor=" + rock, "mesh one");
    // One upload makes two files with one revision: the model under its cleaned name, and beside
    // it a class of the same name ending in .usda, which inherits from Rock and has the model as
    // its source.
    expect_accepted(reply, 2, "Assets/Models/boulder_scan.fbx", "Mesh", "Uploaded boulder_scan.fbx");
    const std::string boulder = "Assets/Models/boulder_scan.usda";
    EXPECT_EQ(reply.body["descriptorPath"], boulder);
    json descriptor = descriptor_of(boulder);
    ASSERT_TRUE(descriptor.is_object());
    EXPECT_EQ(descriptor["assetType"], "mesh");
    EXPECT_EQ(descriptor["baseAssetPath"], rock);
    EXPECT_EQ(descriptor["sourceAssetPath"], "Assets/Models/boulder_scan.fbx");
    EXPECT_TRUE(descriptor["diagnostics"].empty()) << descriptor.dump();
    EXPECT_EQ(descriptor["runtimeEligible"], true);

    // A file uploaded for a class takes its name and folder and becomes its source.
    reply = upload("&filename=new.FBX&assetDescriptor=" + boulder, "mesh two");
    // The uploaded name is dropped: for the class boulder_scan.usda, new.FBX becomes
    // boulder_scan.fbx. It overwrites the earlier source there instead of taking a number, as the
    // next check of the bytes shows.
    expect_accepted(reply, 3, "Assets/Models/boulder_scan.fbx", "Mesh", "Uploaded boulder_scan.fbx");
    EXPECT_EQ(file("Assets/Models/boulder_scan.fbx"), "mesh two");

    expect_accepted(operation({{"operation", "setAbstract"}, {"descriptor", boulder}, {"abstract", true}}), 4, boulder,
                    "USD", "");
    EXPECT_EQ(descriptor_of(boulder)["abstract"], true);

    // A class of another type, needed below as a base that a mesh class cannot have.
    const std::string wood = "Assets/Classes/Wood.usda";
    expect_accepted(operation({{"operation", "create"}, {"descriptor", wood}, {"assetType", "material"}}), 5, wood,
                    "USD", "");
    struct Refusal {
        std::string descriptor;
        std::string base;
        std::string message;
    };
    // In order: the class itself; a material as the base of a mesh; the base that the boulder
    // already has; and the boulder as the base of Rock, which would close the loop Rock, boulder,
    // Rock. None of them may move the revision from 5.
    for (const Refusal& row : {Refusal{boulder, boulder, "An asset cannot inherit from itself"},
                               Refusal{boulder, wood, "Choose a compatible base that does not create an inheritance cycle"},
                               Refusal{boulder, rock, "Choose a compatible base that does not create an inheritance cycle"},
                               Refusal{rock, boulder, "Choose a compatible base that does not create an inheritance cycle"}}) {
        SCOPED_TRACE(row.descriptor + " on " + row.base);
        const Reply refused = operation({{"operation", "setBase"}, {"descriptor", row.descriptor}, {"base", row.base}});
        ASSERT_EQ(refused.status, 200);
        EXPECT_EQ(refused.body["accepted"], false);
        EXPECT_EQ(refused.body["revision"], base_ + 5);
        EXPECT_EQ(refused.body["message"], row.message);
    }
    // With the link from boulder to Rock gone, the opposite direction, refused a moment ago, is
    // accepted in the next step. This shows that the refusal came from the current links and left
    // nothing behind.
    expect_accepted(operation({{"operation", "clearBase"}, {"descriptor", boulder}}), 6, boulder, "USD", "");
    EXPECT_FALSE(descriptor_of(boulder).contains("baseAssetPath"));
    expect_accepted(operation({{"operation", "setBase"}, {"descriptor", rock}, {"base", boulder}}), 7, rock, "USD", "");
    EXPECT_EQ(descriptor_of(rock)["baseAssetPath"], boulder);

    // The revision is one count for all classes: changes to wood and boulder take turns in it.
    expect_accepted(operation({{"operation", "setProperty"}, {"descriptor", wood}, {"property", "tovel:baseColor"},
                               {"valueType", "color3"}, {"value", "0.5,0.25,1"}}),
                    8, wood, "USD", "");
    expect_accepted(operation({{"operation", "setImportSetting"}, {"descriptor", boulder},
                               {"property", "tovel:import:doubleSided"}, {"valueType", "bool"}, {"value", "true"}}),
                    9, boulder, "USD", "");
    // Finds one entry among a class's settings, or gives null when the class has none of that
    // name.
    const auto setting = [&](const std::string& path, const std::string& name) -> json {
        const json descriptor = descriptor_of(path);
        for (const json& entry : descriptor["settings"]) {
            if (entry["name"] == name) return entry;
        }
        return json();
    };
    EXPECT_EQ(setting(wood, "tovel:baseColor")["value"], "0.5,0.25,1");
    EXPECT_EQ(setting(boulder, "tovel:import:doubleSided")["value"], "true");
    // A reset takes the entry away instead of writing a default value, so the lookup gives null
    // afterwards.
    expect_accepted(operation({{"operation", "resetImportSetting"}, {"descriptor", boulder},
                               {"property", "tovel:import:doubleSided"}, {"valueType", "bool"}}),
                    10, boulder, "USD", "");
    EXPECT_TRUE(setting(boulder, "tovel:import:doubleSided").is_null());
    expect_accepted(operation({{"operation", "setSource"}, {"descriptor", boulder}, {"source", "Textures/checker.png"}}),
                    11, boulder, "USD", "");
    EXPECT_EQ(descriptor_of(boulder)["sourceAssetPath"], "Textures/checker.png");

    // Creating a class at a path in use is refused; no number is added to the name as for scenes
    // and scripts, since the client chose the full path.
    const Reply taken = operation({{"operation", "create"}, {"descriptor", wood}, {"assetType", "material"}});
    EXPECT_EQ(taken.body["accepted"], false);
    EXPECT_EQ(taken.body["message"], "An asset already exists at " + wood);

    // Taken of the package only, so the outside file written next is not part of the comparison.
    const auto before = files_under(package_);
    std::ofstream(root_ / "outside.png") << "outside";
    // The bad values cover the folder, the type, the field types, missing fields and paths leaving
    // the project. The name with a NUL is given with its length, 10, because the literal would
    // otherwise end after "nul". Several rows aim at wood, an existing class, so a wrongly
    // accepted one would change a file.
    for (const json& bad : {
             json{{"operation", "create"}, {"descriptor", "Scenes/Class.usda"}, {"assetType", "mesh"}},
             json{{"operation", "create"}, {"descriptor", "Assets/Class.usda"}, {"assetType", "vehicle"}},
             json{{"operation", "create"}, {"descriptor", "Assets/Class.usda"}, {"assetType", "mesh"}, {"abstract", "no"}},
             json{{"operation", "create"}, {"descriptor", "../Class.usda"}, {"assetType", "mesh"}},
             json{{"operation", "setAbstract"}, {"descriptor", wood}},
             json{{"operation", "setAbstract"}, {"descriptor", "Assets/None.usda"}, {"abstract", true}},
             json{{"operation", "setBase"}, {"descriptor", wood}, {"base", "../outside.png"}},
             json{{"operation", "setSource"}, {"descriptor", wood}, {"source", (root_ / "outside.png").string()}},
             json{{"operation", "setProperty"}, {"descriptor", wood}, {"property", "tovel:roughness"},
                  {"valueType", "float"}, {"value", "rough"}},
             json{{"operation", "setProperty"}, {"descriptor", wood}, {"property", "tovel:roughness"},
                  {"valueType", "float"}},
             json{{"operation", "setProperty"}, {"descriptor", wood}, {"property", "not a name"},
                  {"valueType", "float"}, {"value", "1"}},
             json{{"operation", "setImportSetting"}, {"descriptor", wood}, {"property", "tovel:roughness"},
                  {"valueType", "float"}, {"value", "1"}},
             json{{"operation", "rename"}, {"descriptor", wood}},
             // A name no class layer can hold, and the fields that make a
             // class one: those have operations of their own.
             json{{"operation", "create"}, {"descriptor", "Assets/Class.usda"}, {"assetType", "mesh"},
                  {"displayName", "two\rlines"}},
             json{{"operation", "create"}, {"descriptor", "Assets/Class.usda"}, {"assetType", "mesh"},
                  {"displayName", std::string("nul\0inside", 10)}},
             json{{"operation", "setProperty"}, {"descriptor", wood}, {"property", "tovel:assetType"},
                  {"valueType", "token"}, {"value", "mesh"}},
             json{{"operation", "resetProperty"}, {"descriptor", wood}, {"property", "tovel:assetType"}},
             json{{"operation", "setProperty"}, {"descriptor", wood}, {"property", "tovel:source"},
                  {"valueType", "string"}, {"value", "x.png"}},
             json{{"operation", "resetProperty"}, {"descriptor", wood}, {"property", "tovel:abstract"}},
         }) {
        SCOPED_TRACE(bad.dump());
        const Reply refused = operation(bad);
        EXPECT_EQ(refused.status, 400) << refused.body.dump();
        EXPECT_EQ(refused.body["code"], "bad_request");
    }
    // Spin.lua exists in the project but is no class. That is a refusal with the current revision,
    // whereas the class file that does not exist got 400 above.
    const Reply not_a_class = operation({{"operation", "setAbstract"}, {"descriptor", "Scripts/Spin.lua"},
                                         {"abstract", true}});
    EXPECT_EQ(not_a_class.body["accepted"], false);
    EXPECT_EQ(not_a_class.body["revision"], base_ + 11);
    EXPECT_EQ(files_under(package_), before);
    EXPECT_EQ(project_revision(), base_ + 11);
}

// One revision: an asset operation raises the scene session's revision, so
// the editor, which takes the reply's revision as the base of its next edit,
// is in step with the stage; an edit based on the revision before is stale.
TEST_F(AssetOperationRoutesTest, AnEditBasedOnAnAssetReplysRevisionIsAccepted) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string scene = (package_ / "Scenes/Main.usda").string();
    // Runs the edit client as a separate program, with the base revision as an argument. Its exit
    // status tells whether the edit was taken: 0 for accepted, 1 for a stale base.
    const auto add_cube = [&](std::uint64_t base, const std::string& name) {
        return run_program(TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--scene", scene, "--client-id", "editor", address_,
                                                       std::to_string(base), "--prim-op", "add", "/World", name,
                                                       "cube"});
    };
    const ProgramRun first = add_cube(base_, "CubeA");
    ASSERT_EQ(first.exit_status, 0) << first.out << first.err;
    // The steps from here, with a base of 10: CubeA makes 11, the new script 12. CubeB still names
    // 11 and is refused, CubeC names 12 and makes 13.
    const std::uint64_t edited = base_ + 1;
    EXPECT_EQ(project_revision(), edited);

    const Reply made = post_json("/api/project-file", {{"kind", "script"}, {"baseName", "Mover"}, {"revision", edited}},
                                 "&s=Scenes/Main.usda&w=main");
    ASSERT_EQ(made.body["accepted"], true) << made.body.dump();
    const std::uint64_t raised = made.body["revision"].get<std::uint64_t>();
    EXPECT_EQ(raised, edited + 1);
    EXPECT_EQ(project_revision(), raised);
    // The stage report is a second way to the same number. If it stayed behind the project
    // listing, an editor that reads it would send stale edits.
    const json stage = json::parse(run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/stage?p=" +
                                                                            kGardenId + "&s=Scenes/Main.usda"})
                                       .out);
    EXPECT_EQ(stage["revision"], raised);

    const ProgramRun stale = add_cube(edited, "CubeB");
    EXPECT_EQ(stale.exit_status, 1) << stale.out << stale.err;
    // The message has to name the base that was sent, so exit status 1 for another reason does not
    // pass.
    EXPECT_NE(stale.out.find("stale base revision " + std::to_string(edited)), std::string::npos) << stale.out;
    const ProgramRun based = add_cube(raised, "CubeC");
    EXPECT_EQ(based.exit_status, 0) << based.out << based.err;
    EXPECT_EQ(project_revision(), raised + 1);

    // A refusal and the open-scene notice reply the revision as it is.
    const Reply refused = post_json("/api/project-file", {{"kind", "script"}, {"example", "no-such-example"}});
    // No base name and an unknown example: refused, and the reply gives the revision that CubeC
    // left.
    EXPECT_EQ(refused.body["accepted"], false);
    EXPECT_EQ(refused.body["revision"], raised + 1);
    const Reply opened = post("/api/open-scene", json{{"scene", scene}, {"revision", raised + 1}}.dump());
    EXPECT_EQ(opened.body["revision"], raised + 1);
}

// A runtime applies a patch only on the revision it holds. An operation that
// raises the revision without changing what the runtime shows must still
// bring the runtime to that revision, or the next edit's patch finds it one
// behind and is dropped ("Out of sync").
TEST_F(AssetOperationRoutesTest, ARuntimeFollowsTheRevisionAnOperationRaises) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string scene = (package_ / "Scenes/Main.usda").string();
    // Guards `held` and `dropped`, which the runtime thread writes and the test thread reads.
    // Every write is followed by a notify, so holds() sees it without polling.
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t held = 0;  // the revision the runtime holds
    std::vector<std::string> dropped;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Plays a runtime that keeps only its revision number. The callbacks use the test's locals by
    // reference, so this thread has to be joined before they go out of scope.
    std::thread runtime([&] {
        transport::RuntimeStreamOptions options;
        options.runtime_id = "stand-in";
        transport::stream_runtime_updates(
            address_, scene,
            [&](CookedSceneSnapshot snapshot) {
                std::lock_guard lock(mutex);
                // A snapshot replaces the whole state, so its revision is taken whatever was held
                // before.
                held = snapshot.revision;
                arrived.notify_all();
            },
            [&](LiveEditPatch patch) {
                std::lock_guard lock(mutex);
                // A patch counts only when it starts at the held revision. Holding 5, a patch from
                // 5 to 6 is taken, while one from 6 to 7 is written down as "6->7 on 5" and `held`
                // stays 5.
                if (patch.base_revision == held) {
                    held = patch.revision;
                } else {
                    dropped.push_back(std::to_string(patch.base_revision) + "->" + std::to_string(patch.revision) +
                                      " on " + std::to_string(held));
                }
                arrived.notify_all();
                return true;
            },
            {}, stop, false, {}, "", options);
    });
    // Waits at most 30 seconds, and stops early when a patch was dropped, since the wanted
    // revision may then never come. It is true only if the revision is really held at the end.
    const auto holds = [&](std::uint64_t revision) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return held == revision || !dropped.empty(); }) &&
               held == revision;
    };
    // The first snapshot has to be here before the operation. If the stream began later, its
    // snapshot could already carry the raised revision, and nothing would be shown about following
    // it.
    EXPECT_TRUE(holds(base_));

    // A new scene changes files, not the scene the runtime shows.
    const Reply image = post_json("/api/project-file", {{"kind", "usd"}}, "&s=Scenes/Main.usda");
    ASSERT_EQ(image.body["accepted"], true) << image.body.dump();
    const std::uint64_t raised = image.body["revision"].get<std::uint64_t>();
    EXPECT_EQ(raised, base_ + 1);
    // A real change of the scene, based on the raised revision. Its patch fits only if the runtime
    // has been brought from the base to that revision by then.
    const ProgramRun edit =
        run_program(TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--scene", scene, "--client-id", "editor", address_,
                                                std::to_string(raised), "--component-op", "set", "/World/Spinner",
                                                "Transform", "translation", "1,2,3"});
    EXPECT_EQ(edit.exit_status, 0) << edit.out << edit.err;
    EXPECT_TRUE(holds(raised + 1));
    // The flag has to be set before the join, as the stream call returns only when it is told to
    // stop.
    stop->store(true);
    runtime.join();
    std::lock_guard lock(mutex);
    // The message reads the first dropped patch. It is evaluated only when the check fails, and
    // then the list has an entry.
    EXPECT_TRUE(dropped.empty()) << dropped.front();
}

// Files changed for one scene are files of every scene of the workspace: the
// other open scenes read them again under a new revision at once, and an
// operation that changes nothing moves none of them.
TEST_F(AssetOperationRoutesTest, AFileChangeReachesTheOtherScenesOfTheWorkspace) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Reads the revision of one scene's session. Unlike project_revision(), it names the scene.
    const auto revision_of = [&](const std::string& scene) {
        const ProgramRun run = run_program(
            "/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId + "&s=" + scene});
        return json::parse(run.out).at("revision").get<std::uint64_t>();
    };
    // Read before the change. Lighting has a count of its own that need not equal `base_`, so it
    // is compared with this number.
    const std::uint64_t lighting = revision_of("Scenes/Lighting.usda");
    const Reply created = post_json("/api/project-file", {{"kind", "usd"}}, "&s=Scenes/Main.usda");
    ASSERT_EQ(created.body["accepted"], true) << created.body.dump();
    EXPECT_EQ(project_revision(), base_ + 1);
    EXPECT_EQ(revision_of("Scenes/Lighting.usda"), lighting + 1);
    // A refused operation changes no file: nobody moves.
    EXPECT_EQ(post_json("/api/project-asset/delete", {{"kind", "delete"}, {"path", "Scripts/Spin.lua"}},
                        "&s=Scenes/Main.usda")
                  .status,
              400);
    EXPECT_EQ(project_revision(), base_ + 1);
    EXPECT_EQ(revision_of("Scenes/Lighting.usda"), lighting + 1);
}

// A mono 16-bit WAV of a few samples.
std::string tiny_wav() {
    // Writes the low byte first, as WAV headers need it: le(8000, 2) gives the bytes 0x40 and
    // 0x1F.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int at = 0; at < bytes; ++at) out += static_cast<char>((value >> (8 * at)) & 0xFF);
        return out;
    };
    // 16 zero bytes are eight silent samples of two bytes each.
    const std::string samples(16, '\0');
    // The first size counts everything after itself: 4 bytes for "WAVE", 24 for the format chunk,
    // 8 for the data chunk's head and 16 for the samples, 52 in all. The format says PCM, one
    // channel, 8000 samples a second, 16000 bytes a second, 2 bytes a sample and 16 bits.
    return "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(samples.size(), 4) + samples;
}

// With "parentPath" a model becomes a mesh prim of its registered asset and a
// WAV an audio source under the parent, in the request's scene; a model is
// pending until the server's cook of it is done, which the listing reports.
TEST_F(AssetOperationRoutesTest, ModelsAndSoundsArePlacedUnderTheParent) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The smallest model with a surface: three corners and one face, whose indices count from 1.
    // It has to be a real model, as the server cooks it and the end of the test waits for that.
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string scene = "&s=Scenes/Main.usda";
    const Reply rock = upload("&filename=Rock.obj&parentPath=%2FWorld" + scene, triangle);
    ASSERT_EQ(rock.body["accepted"], true) << rock.body.dump();
    EXPECT_EQ(rock.body["path"], "Assets/Models/Rock.obj");
    EXPECT_EQ(rock.body["primPath"], "/World/Rock") << rock.body.dump();
    // Only the type is checked: the cook may or may not be finished when the reply is written, so
    // either value can be right.
    EXPECT_TRUE(rock.body["pending"].is_boolean()) << rock.body.dump();
    // Registered and placed as one change: one revision.
    EXPECT_EQ(rock.body["revision"], base_ + 1);
    EXPECT_EQ(project_revision(), base_ + 1);
    // A name a prim under the parent holds takes the next number.
    const Reply crate = upload("&filename=Crate.obj&parentPath=%2FWorld" + scene, triangle);
    // File and prim get their names separately. No model file is called Crate.obj, so the file
    // keeps its name, while /World/Crate is in the scene and the prim becomes Crate2.
    EXPECT_EQ(crate.body["path"], "Assets/Models/Crate.obj");
    EXPECT_EQ(crate.body["primPath"], "/World/Crate2") << crate.body.dump();
    const Reply ping = upload("&filename=ping.wav&parentPath=%2FWorld" + scene, tiny_wav());
    EXPECT_EQ(ping.body["primPath"], "/World/ping") << ping.body.dump();
    EXPECT_FALSE(ping.body.contains("pending"));
    // A parent the scene does not have: the file is stored, nothing is placed.
    const Reply stone = upload("&filename=Stone.obj&parentPath=%2FNowhere" + scene, triangle);
    EXPECT_EQ(stone.body["accepted"], true) << stone.body.dump();
    EXPECT_EQ(stone.body["path"], "Assets/Models/Stone.obj");
    EXPECT_FALSE(stone.body.contains("primPath"));
    EXPECT_NE(stone.body["message"].get<std::string>().find("not placed"), std::string::npos);
    // An image is stored, never placed.
    const Reply image = upload("&filename=leaf.png&parentPath=%2FWorld" + scene, "pixels");
    EXPECT_EQ(image.body["accepted"], true);
    EXPECT_FALSE(image.body.contains("primPath"));
    // Taken from the reply, not counted from the start, as the edit client below needs the number
    // a real editor would have at this point.
    const std::uint64_t revision = image.body["revision"].get<std::uint64_t>();
    EXPECT_EQ(project_revision(), revision);

    // The prims are in the scene the stage report reads.
    const std::string stage =
        run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/stage?p=" + kGardenId + scene}).out;
    // The quotes belong to the text searched for, so a longer path that merely begins with
    // /World/Rock does not count.
    for (const char* prim : {"\"/World/Rock\"", "\"/World/Crate2\"", "\"/World/ping\""}) {
        EXPECT_NE(stage.find(prim), std::string::npos) << prim;
    }
    // And the next edit is based on the last reply's revision.
    const ProgramRun edit = run_program(
        TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--scene", (package_ / "Scenes/Main.usda").string(), "--client-id",
                                    "editor", address_, std::to_string(revision), "--prim-op", "add", "/World", "Box",
                                    "cube"});
    EXPECT_EQ(edit.exit_status, 0) << edit.out << edit.err;

    // The model's cook ends; the listing says so. Bounded by tries, not by time.
    bool cooked = false;
    // Each try starts curl and reads the whole listing, which spaces the tries without a sleep.
    // The loop ends at the first listing that reports the cook done.
    for (int attempt = 0; attempt < 2000 && !cooked; ++attempt) {
        const json project = json::parse(
            run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId + scene}).out);
        for (const json& asset : project["assets"]) {
            // A missing `cooked` field counts as not done yet.
            if (asset["path"] == "Assets/Models/Rock.obj") cooked = asset.value("cooked", false);
        }
    }
    EXPECT_TRUE(cooked);

    // A parent that is no prim path changes nothing (the logged add written
    // out first, as for any reader of the files).
    ASSERT_EQ(flush_project_files(package_), "");
    const auto before = files_under(package_);
    // "World" lacks the leading slash and is no valid path, so the whole upload is refused. The
    // valid but absent /Nowhere above let the file be stored.
    EXPECT_EQ(upload("&filename=Rock.obj&parentPath=World" + scene, triangle).status, 400);
    EXPECT_EQ(files_under(package_), before);
}

// Whatever writes a model's bytes (an upload, a class's source, a
// replacement) says `pending` and queues its cook; a deleted model's cook
// state goes with it, so a file later put at its name is not reported cooked.
TEST_F(AssetOperationRoutesTest, AModelsCookStateFollowsItsBytes) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // The listing's entry for one path, or null when the path is not listed.
    const auto listed = [&](const std::string& path) {
        const json project = json::parse(
            run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId}).out);
        for (const json& asset : project["assets"]) {
            if (asset["path"] == path) return asset;
        }
        return json();
    };
    const Reply rock = upload("&filename=Rock.obj", triangle);
    ASSERT_EQ(rock.body["accepted"], true) << rock.body.dump();
    EXPECT_TRUE(rock.body["pending"].is_boolean()) << rock.body.dump();
    EXPECT_TRUE(listed("Assets/Models/Rock.obj")["cooked"].is_boolean());

    // Adds a fourth corner and a second face, so the new bytes differ from the old ones and are
    // still a valid model.
    const Reply replaced = upload("&path=Assets/Models/Rock.obj", triangle + "v 0 0 1\nf 1 2 4\n",
                                  "/api/project-asset/replace");
    ASSERT_EQ(replaced.body["accepted"], true) << replaced.body.dump();
    EXPECT_TRUE(replaced.body["pending"].is_boolean()) << replaced.body.dump();
    // Not a model: no cook, no `pending`.
    const Reply image = upload("&filename=leaf.png", "pixels");
    const Reply repainted = upload("&path=Assets/Images/leaf.png", "other pixels", "/api/project-asset/replace");
    EXPECT_FALSE(repainted.body.contains("pending")) << repainted.body.dump();

    const std::string shape = "Assets/Classes/Shape.usda";
    ASSERT_EQ(post_json("/api/asset-descriptor",
                        {{"operation", "create"}, {"descriptor", shape}, {"assetType", "mesh"}})
                  .body["accepted"],
              true);
    const Reply source = upload("&filename=scan.obj&assetDescriptor=" + shape, triangle);
    ASSERT_EQ(source.body["accepted"], true) << source.body.dump();
    // The source takes the class's name and folder: scan.obj for Shape.usda is stored as Shape.obj
    // beside it.
    EXPECT_EQ(source.body["path"], "Assets/Classes/Shape.obj");
    EXPECT_TRUE(source.body["pending"].is_boolean()) << source.body.dump();
    EXPECT_TRUE(listed("Assets/Classes/Shape.obj")["cooked"].is_boolean());

    const Reply removed = post_json("/api/project-asset/delete",
                                    {{"kind", "delete"}, {"path", "Assets/Models/Rock.obj"}, {"confirm", "delete"}});
    ASSERT_EQ(removed.body["accepted"], true) << removed.body.dump();
    // Another writer (a sync, the editor) puts a file at the name.
    std::ofstream(package_ / "Assets/Models/Rock.obj") << triangle;
    const json relisted = listed("Assets/Models/Rock.obj");
    // Checked first and fatally: a path that is not listed gives null, which has no `cooked` field
    // either, and the next check would then pass without meaning anything.
    ASSERT_TRUE(relisted.is_object());
    EXPECT_FALSE(relisted.contains("cooked")) << relisted.dump();
}

// An operation in another workspace changes that workspace's files (its
// checkout) and raises its own scene session's revision; main's stay as they were.
TEST_F(AssetOperationRoutesTest, OperationsActInTheRequestsWorkspace) {
    // The environment is set up before the repository is made and before the server starts, as a
    // child process takes its environment when it is started. The remote is a folder under the
    // temporary root.
    set_env("VORN_SKERRY_REMOTE_URL", nullptr);
    const std::string remote = "file://" + (root_ / "remote").string();
    set_env("TOVEL_SKERRY_REMOTE_URL", remote.c_str());
    initialize_project_skerry_repository(package_);
    // The id, not the display name "Feature", is what requests pass as `w`.
    const std::string feature = create_project_workspace(package_, {}, "", "Feature", "ada").id;
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string in_feature = "&s=Scenes/Main.usda&w=" + feature;
    const auto listing = [&](const std::string& query) {
        return json::parse(
            run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/project?p=" + kGardenId + query}).out);
    };
    const auto lists = [](const json& project, const std::string& path) {
        const json& assets = project["assets"];
        return std::any_of(assets.begin(), assets.end(), [&](const json& asset) { return asset["path"] == path; });
    };
    // The workspace's scene has a revision of its own, so it is read here and the later counts are
    // relative to it and not to `base_`.
    const std::uint64_t feature_base = listing(in_feature)["revision"].get<std::uint64_t>();

    const Reply made = post_json("/api/project-file", {{"kind", "usd"}, {"baseName", "Side"}}, in_feature);
    ASSERT_EQ(made.body["accepted"], true) << made.body.dump();
    EXPECT_EQ(made.body["path"], "Scenes/Side.usda");
    EXPECT_EQ(made.body["revision"], feature_base + 1);
    const Reply uploaded = upload("&filename=leaf.png" + in_feature, "pixels");
    EXPECT_EQ(uploaded.body["revision"], feature_base + 2);
    const json feature_project = listing(in_feature);
    EXPECT_EQ(feature_project["revision"], feature_base + 2);
    EXPECT_TRUE(lists(feature_project, "Scenes/Side.usda"));
    EXPECT_TRUE(lists(feature_project, "Assets/Images/leaf.png"));
    // The project's own folder and main's revision are untouched.
    EXPECT_FALSE(fs::exists(package_ / "Scenes/Side.usda"));
    // Checked in the package folder and in main's listing, so neither the files on disk nor the
    // server's view of main may have taken anything over.
    EXPECT_FALSE(fs::exists(package_ / "Assets/Images/leaf.png"));
    EXPECT_FALSE(lists(listing("&s=Scenes/Main.usda&w=main"), "Scenes/Side.usda"));
    EXPECT_EQ(project_revision(), base_);
    // A model placed in the workspace's scene: its prim is there, not in main's.
    const Reply rock = upload("&filename=Rock.obj&parentPath=%2FWorld" + in_feature, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(rock.body["accepted"], true) << rock.body.dump();
    EXPECT_EQ(rock.body["primPath"], "/World/Rock") << rock.body.dump();
    // Storing the model and placing its prim are one change here as well: the third after the
    // scene and the image.
    EXPECT_EQ(rock.body["revision"], feature_base + 3);
    const auto stage = [&](const std::string& query) {
        return run_program("/usr/bin/curl", {"-s", "http://" + address_ + "/api/stage?p=" + kGardenId + query}).out;
    };
    EXPECT_NE(stage(in_feature).find("\"/World/Rock\""), std::string::npos);
    // The same scene path without `w` is main's, whose stage must not have the prim. Searching
    // only the workspace's stage would not show a prim placed in both.
    EXPECT_EQ(stage("&s=Scenes/Main.usda").find("\"/World/Rock\""), std::string::npos);
    EXPECT_FALSE(fs::exists(package_ / "Assets/Models/Rock.obj"));
    EXPECT_EQ(project_revision(), base_);
    // Deleting in the workspace removes the workspace's file.
    const Reply removed = post_json("/api/project-asset/delete",
                                    {{"kind", "delete"}, {"path", "Scenes/Side.usda"}, {"confirm", "delete"}}, in_feature);
    EXPECT_EQ(removed.body["accepted"], true) << removed.body.dump();
    EXPECT_FALSE(lists(listing(in_feature), "Scenes/Side.usda"));
}

// With the edit log, an acknowledged edit may be in the log only; a layer
// replaced by an operation must not be written over when the log is saved
// later (here: when the server stops).
TEST_F(AssetOperationRoutesTest, AReplacedLayerIsNotWrittenOverByLoggedEdits) {
    ASSERT_NO_FATAL_FAILURE(start({"--edit-log"}));
    // The edit goes to Main.usda and is only acknowledged, so with the log it may still be unsaved
    // when another layer, Lighting.usda, is replaced.
    const ProgramRun edit = run_program(
        TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--scene", (package_ / "Scenes/Main.usda").string(), "--client-id",
                                    "editor", address_, std::to_string(base_), "--usd-property-op", "set",
                                    "/World/Crate", "size", "2"});
    ASSERT_EQ(edit.exit_status, 0) << edit.out << edit.err;
    // The old text plus one newline: still the same valid layer, but with other bytes. If the old
    // layer were written again, that newline would be gone.
    std::string replacement = file("Scenes/Lighting.usda");
    replacement += "\n";
    const Reply replaced = upload("&path=Scenes%2FLighting.usda&filename=Lighting.usda", replacement,
                                  "/api/project-asset/replace");
    ASSERT_EQ(replaced.body["accepted"], true) << replaced.body.dump();
    // The server is asked to stop and waited for before the file is read, so whatever it saves on
    // its way out has been written by then.
    server_->signal(SIGTERM);
    server_->wait();
    EXPECT_EQ(file("Scenes/Lighting.usda"), replacement);
}

TEST_F(AssetOperationRoutesTest, TheBearerIsRequired) {
    const fs::path token = root_ / "token";
    // The file ends with a newline, and the accepted request below sends the token without it, so
    // the newline is not part of the token.
    std::ofstream(token) << "s3cret-token\n";
    ASSERT_NO_FATAL_FAILURE(start({"--token-file", token.string()}));
    const std::string query = std::string("?p=") + kGardenId;
    for (const std::string path : {"/api/project-file", "/api/open-scene", "/api/project-asset",
                                   "/api/project-asset/replace", "/api/project-asset/duplicate",
                                   "/api/project-asset/delete", "/api/project-assets/batch", "/api/asset-descriptor"}) {
        SCOPED_TRACE(path);
        // All routes get the same body and query, which do not suit most of them: the delete
        // route, for one, gets no confirm word. They still have to answer 401 and not 400, so the
        // login is checked before the request is looked at.
        const Reply reply = post(path + query + "&filename=a.png", json{{"kind", "usd"}}.dump());
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body["code"], "login_required");
    }
    // The same body as in the refused requests, now with the bearer. It shows that the missing
    // login was the only thing wrong with the first of them.
    const Reply signed_in = post(std::string("/api/project-file") + query, json{{"kind", "usd"}}.dump(),
                                 "application/json", {"Authorization: Bearer s3cret-token"});
    EXPECT_EQ(signed_in.body["accepted"], true) << signed_in.body.dump();
    EXPECT_TRUE(fs::exists(package_ / "Scenes/Scene.usda"));
}

}  // namespace
}  // namespace tovel::server

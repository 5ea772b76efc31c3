// Creating and deleting projects over HTTP: both stay inside the projects
// folder, a package named on the command line is never deleted, and every
// refusal leaves the folder as it was.

#include "server/project_server.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts a server in the test process, sends it create, delete, list and identity requests over
// loopback HTTP, and compares the answers with what is on disk. A test picks a configuration,
// starts the server, and only then uses the helpers, which read the inherited port and root
// folder. Tests of refused requests usually take a snapshot of the root's entry names first and
// compare it afterwards, so a refusal that still touched the folder shows up even when its status
// is right. Package ids come from the create answer or the inherited fixture and are passed on to
// the delete requests.
class ProjectAdminRoutesTest : public testing::InProcessServerTest {
protected:
    // The server's projects folder is the one that holds the named "Demo" package.
    void start_with_root() {
        ProjectServerConfig config;
        config.projects_root = root_;
        start(std::move(config));
    }
    // Sends no Authorization header, so it suits servers started without a token; the token tests
    // build their own client. The result is empty when no response arrived, which is why callers
    // assert it before reading status or body.
    httplib::Result post(const std::string& path, const json& body) const {
        httplib::Client http("127.0.0.1", port_);
        return http.Post(path, body.dump(), "application/json");
    }
    json listed() const {
        httplib::Client http("127.0.0.1", port_);
        const auto reply = http.Get("/api/projects");
        EXPECT_TRUE(reply);
        return json::parse(reply->body);
    }
    // Lists only the top level, and a link appears under its own name. A change inside a package
    // does not alter this set, so tests that care about the contents check particular files as
    // well. The set makes comparisons independent of directory order.
    std::set<std::string> folder_entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(ProjectAdminRoutesTest, CreateWritesOnePackageInTheRootAndRefusesEverythingElse) {
    start_with_root();
    const auto before = folder_entries();
    struct Case {
        json body;
        int status;
    };
    // Nearly every body is malformed or names something other than a plain folder and gets 400.
    // "Demo" is a valid name that is already taken, so it gets 409, and the number 7 shows that a
    // name which is not a string is refused rather than converted.
    const Case refused[] = {
        {json::object(), 400},           {{{"name", ""}}, 400},       {{{"name", "   "}}, 400},
        {{{"name", "../Escape"}}, 400},  {{{"name", "a/b"}}, 400},    {{{"name", ".hidden"}}, 400},
        {{{"name", ".."}}, 400},         {{{"name", "Demo"}}, 409},   {{{"name", 7}}, 400},
    };
    for (const Case& c : refused) {
        const auto reply = post("/api/projects/create", c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.body.dump();
        // A missing "accepted" key would read as null, which is not equal to false, so the refusal
        // has to state it explicitly.
        EXPECT_EQ(json::parse(reply->body)["accepted"], false) << c.body.dump();
    }
    EXPECT_EQ(folder_entries(), before);
    // "../Escape" would land beside the root, where the snapshot of the root cannot see it, so
    // that place is checked separately.
    EXPECT_FALSE(fs::exists(root_.parent_path() / "Escape.tovelproject"));

    // The surrounding spaces are trimmed: " Orchard " becomes Orchard.tovelproject. The all-blank
    // name above is refused.
    const auto created = post("/api/projects/create", {{"name", " Orchard "}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const json answer = json::parse(created->body);
    const fs::path package = root_ / "Orchard.tovelproject";
    EXPECT_EQ(answer["projectPath"], package.string());
    EXPECT_TRUE(fs::is_regular_file(package / "project.json"));
    // The scene path is used as answered, without joining it to the package folder.
    EXPECT_TRUE(fs::is_regular_file(fs::path(answer["scene"].get<std::string>())));
    // The list shows it at once, with its package path; the root is named.
    const json projects = listed();
    EXPECT_EQ(projects["root"], root_.string());
    EXPECT_EQ(projects["current"], "");
    // Without this flag the test would pass when the new project is absent from the list, since
    // the checks in the loop would never run.
    bool found = false;
    for (const json& entry : projects["projects"]) {
        if (entry["id"] == answer["projectId"]) {
            found = true;
            EXPECT_EQ(entry["path"], package.string());
            EXPECT_EQ(entry["canInvite"], false);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ProjectAdminRoutesTest, WithoutAProjectsFolderNothingIsCreatedOrDeleted) {
    start();
    const auto created = post("/api/projects/create", {{"name", "Orchard"}});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 409);
    // The confirmation is complete, so the 409 comes from having no projects folder and not from a
    // bad body. With a root configured, the same request gets 403.
    const auto deleted = post("/api/projects/delete", {{"projectId", project_id_}, {"name", "Demo"}, {"confirm", "delete"}});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 409);
    EXPECT_TRUE(fs::exists(package_));
    EXPECT_FALSE(fs::exists(root_ / "Orchard.tovelproject"));
}

// A projects folder named before it exists (the default one, or a new
// folder on the command line) is made by the first create; a file standing
// where the folder should be is left alone and the create refused.
TEST_F(ProjectAdminRoutesTest, TheFirstCreateMakesANamedProjectsFolderThatIsNotThereYet) {
    // Two levels are missing, so the create has to make the parent folder as well as the projects
    // folder itself.
    const fs::path missing = root_ / "not" / "yet";
    ProjectServerConfig config;
    config.projects_root = missing;
    start(std::move(config));
    const auto created = post("/api/projects/create", {{"name", "Orchard"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    EXPECT_TRUE(fs::is_regular_file(missing / "Orchard.tovelproject" / "project.json"));
    bool listed_it = false;
    const json projects = listed();
    // The comparison binds tighter than |=, so one matching entry is enough and later entries
    // cannot clear the flag.
    for (const auto& project : projects["projects"]) listed_it |= project["path"] == (missing / "Orchard.tovelproject").string();
    EXPECT_TRUE(listed_it) << projects.dump();
    // The same fixture starts a second server below, so the first one is stopped before that.
    server_->stop();

    const fs::path file = root_ / "a-file";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(file) << "not a folder";
    ProjectServerConfig on_a_file;
    on_a_file.projects_root = file;
    start(std::move(on_a_file));
    const auto refused = post("/api/projects/create", {{"name", "Orchard"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(ProjectAdminRoutesTest, DeleteRemovesOnlyAConfirmedExactlyNamedPackageOfTheRoot) {
    // A package in the root reached through a link: served, never deleted.
    const fs::path elsewhere = sibling_folder("linked");
    const std::string linked_id = testing::make_project(elsewhere / "Linked.tovelproject", "Linked");
    fs::create_directory_symlink(elsewhere / "Linked.tovelproject", root_ / "Linked.tovelproject");
    start_with_root();
    const auto created = post("/api/projects/create", {{"name", "Orchard"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const std::string orchard = json::parse(created->body)["projectId"];

    struct Case {
        json body;
        int status;
    };
    // The first three lack a proper confirmation: no "confirm", the wrong word, and a name
    // differing only in case. The other three are fully confirmed, so their status depends on the
    // project: 404 for an unknown id, 403 for one the server knows but will not delete.
    const Case refused[] = {
        {{{"projectId", orchard}, {"name", "Orchard"}}, 400},
        {{{"projectId", orchard}, {"name", "Orchard"}, {"confirm", "yes"}}, 400},
        {{{"projectId", orchard}, {"name", "orchard"}, {"confirm", "delete"}}, 400},
        {{{"projectId", "no-such-project"}, {"name", "Orchard"}, {"confirm", "delete"}}, 404},
        {{{"projectId", project_id_}, {"name", "Demo"}, {"confirm", "delete"}}, 403},
        {{{"projectId", linked_id}, {"name", "Linked"}, {"confirm", "delete"}}, 403},
    };
    const auto before = folder_entries();
    for (const Case& c : refused) {
        const auto reply = post("/api/projects/delete", c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.body.dump();
    }
    EXPECT_EQ(folder_entries(), before);
    // The link's name would stay in the snapshot even if its target had been emptied, so the real
    // package is checked where it lives.
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "Linked.tovelproject" / "project.json"));

    const auto deleted =
        post("/api/projects/delete", {{"projectId", orchard}, {"name", "Orchard"}, {"confirm", "delete"}});
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_FALSE(fs::exists(root_ / "Orchard.tovelproject"));
    const json remaining = listed();
    for (const json& entry : remaining["projects"]) EXPECT_NE(entry["id"], orchard);
    // Gone means gone: a second delete finds nothing.
    const auto again =
        post("/api/projects/delete", {{"projectId", orchard}, {"name", "Orchard"}, {"confirm", "delete"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);
}

// The editor names the project by its listed path and confirms its name in
// "confirmName"; the older "projectId" and "name" keys are still taken.
TEST_F(ProjectAdminRoutesTest, DeleteTakesTheListedPathAndTheConfirmedName) {
    start_with_root();
    const auto created = post("/api/projects/create", {{"name", "Orchard"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const json answer = json::parse(created->body);
    const std::string orchard = answer["projectId"];
    std::string path;
    const json projects = listed();
    // The path is taken from the list, not from the create answer, so the delete below sends back
    // exactly the string a client would have read there.
    for (const json& entry : projects["projects"]) {
        if (entry["id"] == orchard) path = entry["path"];
    }
    ASSERT_FALSE(path.empty());

    const auto before = folder_entries();
    // The first body has the wrong case in "confirmName", the second has no "confirm". "revision"
    // is not what gets them refused, as the accepted delete below carries it too.
    const json refused[] = {
        {{"path", path}, {"confirm", "delete"}, {"confirmName", "orchard"}, {"revision", 3}},
        {{"path", path}, {"confirmName", "Orchard"}, {"revision", 3}},
    };
    for (const json& body : refused) {
        const auto reply = post("/api/projects/delete", body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << body.dump();
    }
    // Well confirmed and inside the root, but no such package exists, so the answer is 404 and not
    // 400.
    const auto unknown = post("/api/projects/delete", {{"path", (root_ / "Elsewhere.tovelproject").string()},
                                                       {"confirm", "delete"},
                                                       {"confirmName", "Elsewhere"},
                                                       {"revision", 3}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(folder_entries(), before);

    const auto deleted =
        post("/api/projects/delete", {{"path", path}, {"confirm", "delete"}, {"confirmName", "Orchard"}, {"revision", 3}});
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_EQ(json::parse(deleted->body)["accepted"], true);
    EXPECT_FALSE(fs::exists(root_ / "Orchard.tovelproject"));
}

// Both routes sit behind the bearer check like every other; a delete removes
// a link inside the package, never what it points at.
TEST_F(ProjectAdminRoutesTest, CreateAndDeleteAskForTheTokenAndFollowNoLinkInside) {
    ProjectServerConfig config;
    config.projects_root = root_;
    config.token = "admin-token";
    start(std::move(config));
    httplib::Client http("127.0.0.1", port_);
    const httplib::Headers bearer{{"Authorization", "Bearer admin-token"}};
    const std::string create = json{{"name", "Orchard"}}.dump();
    const auto before = folder_entries();
    EXPECT_EQ(http.Post("/api/projects/create", create, "application/json")->status, 401);
    EXPECT_EQ(folder_entries(), before);
    const auto created = http.Post("/api/projects/create", bearer, create, "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const std::string orchard = json::parse(created->body)["projectId"];

    const fs::path outside = sibling_folder("outside");
    std::ofstream(outside / "keep.txt") << "kept\n";
    // The link is added after the create and before the delete, so the removal meets a directory
    // link whose target lies outside the package.
    fs::create_directory_symlink(outside, root_ / "Orchard.tovelproject" / "shortcut");
    const std::string remove = json{{"projectId", orchard}, {"name", "Orchard"}, {"confirm", "delete"}}.dump();
    EXPECT_EQ(http.Post("/api/projects/delete", remove, "application/json")->status, 401);
    // The delete without a token was correct in every other respect, so the package must still be
    // whole here.
    EXPECT_TRUE(fs::is_regular_file(root_ / "Orchard.tovelproject" / "project.json"));
    const auto deleted = http.Post("/api/projects/delete", bearer, remove, "application/json");
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 200) << deleted->body;
    // symlink_status looks at the entry itself, so even a dangling link left under this name would
    // fail the check; a plain exists would follow it and report nothing there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "Orchard.tovelproject")));
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
}

// The server keeps no accounts: /api/me answers who passed the bearer check
// and names no user, for both methods.
TEST_F(ProjectAdminRoutesTest, MeIsAuthenticatedPastTheTokenAndNamesNoUser) {
    ProjectServerConfig config;
    config.token = "me-token";
    start(std::move(config));
    httplib::Client http("127.0.0.1", port_);
    EXPECT_EQ(http.Get("/api/me")->status, 401);
    const httplib::Headers bearer{{"Authorization", "Bearer me-token"}};
    // GET runs first, then POST. The posted body claims a name, and the answer must still carry no
    // "user" key.
    for (const bool posted : {false, true}) {
        const auto reply = posted ? http.Post("/api/me", bearer, R"({"name":"Someone Else"})", "application/json")
                                  : http.Get("/api/me", bearer);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << reply->body;
        const json me = json::parse(reply->body);
        EXPECT_EQ(me["authenticated"], true);
        EXPECT_EQ(me["authEnabled"], true);
        EXPECT_FALSE(me.contains("user"));
    }
}

}  // namespace
}  // namespace tovel::server

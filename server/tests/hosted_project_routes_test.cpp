// GET /api/project and /api/stage of the real program over a project in a
// temporary folder: entity tags and revalidation, the listing's confinement,
// an edit moving the stage, and the refusals.

#include "pipeline/catalog/tests/asset_class_fixture.hpp"
#include "pipeline/cook/tests/assimp_fixtures.hpp"
#include "project/project_history_init.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "server/http_entity_tag.hpp"
#include "server/tests/running_program.hpp"
#include "server/tests/served_project_test.hpp"
#include "tools/clients/tests/child_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <string>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using client::testing::ProgramRun;
using client::testing::run_program;
using nlohmann::json;
using testing::RunningProgram;

struct Reply {
    int status = 0;
    std::string etag;
    std::string coding;  // its Content-Encoding, "" for none
    std::string body;
};

class HostedProjectRoutesTest : public testing::ServedProjectTest {
protected:
    HostedProjectRoutesTest() { snapshot_entities = 2; }
    void SetUp() override {
        ServedProjectTest::SetUp();
        testing::write_entity_scene(scene_);
    }
    std::string start(std::vector<std::string> extra = {},
                      const std::map<std::string, std::optional<std::string>>& environment = {}) {
        std::vector<std::string> arguments{"--projects-root", (root_ / "none").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(package_.string());
        testing::ListeningServer started =
            testing::start_listening_server(TOVEL_PROJECT_SERVER_PROGRAM, arguments, environment);
        server_ = std::move(started.program);
        if (started.address.empty()) ADD_FAILURE() << "server did not start: " << server_->error_output();
        address_ = started.address;
        return address_;
    }
    Reply get(const std::string& path_and_query, const std::vector<std::string>& headers = {}) {
        return curl({}, path_and_query, headers);
    }
    Reply post(const std::string& path, const std::string& body, const std::vector<std::string>& headers = {}) {
        return curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", body}, path, headers);
    }
    Reply curl(std::vector<std::string> arguments, const std::string& path_and_query,
               const std::vector<std::string>& headers) {
        arguments.insert(arguments.begin(), {"-s", "-i"});
        for (const std::string& header : headers) {
            arguments.push_back("-H");
            arguments.push_back(header);
        }
        arguments.push_back("http://" + address_ + path_and_query);
        const ProgramRun run = run_program("/usr/bin/curl", arguments);
        Reply reply;
        const std::size_t head_end = run.out.find("\r\n\r\n");
        if (head_end == std::string::npos) {
            ADD_FAILURE() << "no reply: " << run.out << run.err;
            return reply;
        }
        const std::string head = run.out.substr(0, head_end);
        reply.body = run.out.substr(head_end + 4);
        reply.status = std::stoi(head.substr(head.find(' ') + 1, 3));
        for (std::size_t start = 0, end; start < head.size(); start = end + 2) {
            end = head.find("\r\n", start);
            if (end == std::string::npos) end = head.size();
            const std::string line = head.substr(start, end - start);
            if (line.rfind("ETag: ", 0) == 0) reply.etag = line.substr(6);
            if (line.rfind("Content-Encoding: ", 0) == 0) reply.coding = line.substr(18);
        }
        return reply;
    }
    static std::string openBody(const std::string& path, const std::string& tag) {
        return json{{"path", path}, {"activeLayer", ""}, {"includeStage", false}, {"stageETag", tag}, {"revision", 0}}
            .dump();
    }
    std::string query() const { return "?p=" + project_id_ + "&s=Scenes/Main.usda&w=main"; }
    // The edit lines, one per line, through the real stdio client, on the
    // main scene unless `scene` names another. Each line's revision is the
    // one the line before took, so every edit must be accepted.
    void edit(const std::string& lines, const std::string& scene = {}) {
        const ProgramRun run = run_program(
            TOVEL_EDIT_CLIENT_PROGRAM,
            {"--scene", scene.empty() ? scene_ : scene, "--client-id", "editor", "--stdio", address_}, {lines, {}});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        const auto count = [](const std::string& text, const std::string& word) {
            std::size_t found = 0;
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
            return found;
        };
        ASSERT_EQ(count(run.out, "\"accepted\":true"), count(lines, "\n")) << lines << run.out;
    }

    std::unique_ptr<RunningProgram> server_;
    std::string address_;
};

TEST_F(HostedProjectRoutesTest, BothRoutesRevalidateWithTheirTags) {
    ASSERT_FALSE(start().empty());
    for (const std::string route : {"/api/project", "/api/stage"}) {
        SCOPED_TRACE(route);
        const Reply first = get(route + query());
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(first.etag, body_entity_tag(first.body));
        const Reply again = get(route + query());
        EXPECT_EQ(again.etag, first.etag);  // nothing changed: the same tag
        struct Case {
            std::string header;
            int status;
        };
        const std::string weak = "W/" + first.etag;
        for (const Case& row : {Case{first.etag, 304}, Case{"\"other\", " + first.etag, 304}, Case{weak, 304},
                                Case{"*", 304}, Case{"\"other\"", 200}, Case{first.etag.substr(1), 200}}) {
            SCOPED_TRACE(row.header);
            const Reply revalidated = get(route + query(), {"If-None-Match: " + row.header});
            EXPECT_EQ(revalidated.status, row.status);
            EXPECT_EQ(revalidated.etag, first.etag);
            EXPECT_EQ(revalidated.body.empty(), row.status == 304);
        }
    }
    const json project = json::parse(get("/api/project" + query()).body);
    EXPECT_EQ(project["id"], project_id_);
    EXPECT_EQ(project["label"], "Demo");
    EXPECT_EQ(project["sceneRef"], "Scenes/Main.usda");
    EXPECT_EQ(project["mainScene"], "Scenes/Main.usda");
    EXPECT_EQ(project["workspace"], "main");
    EXPECT_EQ(project["assetCatalogComplete"], true);
    ASSERT_FALSE(project["workspaces"].empty());
    EXPECT_EQ(project["workspaces"][0]["current"], true);
}

// A stage of real size, asked for as the editor asks (Qt lists every coding
// it reads, brotli among them), comes as gzip at a fast level, or as it
// stands for a client that takes no gzip: never in brotli at its slowest
// quality, which cost many times the making of the reply. Decoded, every
// form is the same stage.
TEST_F(HostedProjectRoutesTest, AStageReplyIsCodedCheaplyInTheCodingTheClientTakes) {
    std::string text = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\ndef Xform \"World\"\n{\n";
    for (int at = 0; at < 6000; ++at) {
        const std::string name = "Prim_" + std::to_string(at);
        text += "    def Xform \"" + name + "\"\n    {\n        custom bool tovel:entity = true\n"
                "        custom string tovel:name = \"" + name + "\"\n"
                "        double3 xformOp:translate = (" + std::to_string(at) + ", 0, 0)\n"
                "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
    }
    text += "}\n";
    std::ofstream(scene_, std::ios::binary | std::ios::trunc) << text;
    ASSERT_FALSE(start().empty());
    const Reply plain = get("/api/stage" + query());
    ASSERT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(plain.coding, "");
    EXPECT_GT(plain.body.size(), std::size_t{10} << 20);
    EXPECT_NE(plain.body.find("Prim_5999"), std::string::npos);
    struct Case {
        const char* accepts;
        const char* coding;
    };
    for (const Case& row : {Case{"gzip, deflate, br, zstd", "gzip"}, Case{"br", ""}, Case{"br, gzip;q=0", ""},
                            Case{"*", "gzip"}, Case{"identity", ""}}) {
        SCOPED_TRACE(row.accepts);
        // curl decodes whatever coding comes; the header is sent as given.
        const Reply coded =
            curl({"--compressed"}, "/api/stage" + query(), {std::string("Accept-Encoding: ") + row.accepts});
        EXPECT_EQ(coded.status, 200);
        EXPECT_EQ(coded.coding, row.coding);
        EXPECT_EQ(coded.etag, plain.etag);
        EXPECT_TRUE(coded.body == plain.body) << "the decoded stage differs";
    }
}

// The edit is acknowledged through the edit log and its background save is
// held off: the stage route still reports it, since it opens the scene
// through the process's layers, which hold it (no save is forced, so a
// hosted editor refreshing after every edit keeps the log's batching).
TEST_F(HostedProjectRoutesTest, AnEditMovesTheStageAndItsTag) {
    ASSERT_FALSE(start({}, {{"TOVEL_EDIT_LOG_SAVE_DELAY_MS", "86400000"}}).empty());
    const Reply before = get("/api/stage" + query());
    ASSERT_EQ(before.status, 200) << before.body;
    EXPECT_EQ(json::parse(before.body)["revision"], 1);
    const ProgramRun edit = run_program(
        TOVEL_EDIT_CLIENT_PROGRAM, {"--scene", scene_, "--client-id", "editor", "--stdio", address_},
        {"ping\ncomponent\t1\tset\t/World/Spinner\tTransform\ttranslation\t1,2,3\n", {}});
    ASSERT_EQ(edit.exit_status, 0) << edit.out << edit.err;
    const auto scene_text = [&] {
        std::ifstream in(scene_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(scene_text().find("(1, 2, 3)"), std::string::npos) << "the edit is only in the log yet";
    const Reply after = get("/api/stage" + query(), {"If-None-Match: " + before.etag});
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(json::parse(after.body)["revision"], 2);
    EXPECT_NE(after.etag, before.etag);
    // The report is of the edited stage, not only a new revision number.
    const std::string moved = "\"value\":\"1,2,3\"";
    EXPECT_EQ(before.body.find(moved), std::string::npos);
    EXPECT_NE(after.body.find(moved), std::string::npos);
}

// The report after edits reads the stage the server keeps and edits in
// memory: it must be the stage the files give a server that reads them
// afresh, structural edits included.
TEST_F(HostedProjectRoutesTest, AStageReportedAfterEditsIsTheStageTheFilesGiveAfresh) {
    ASSERT_FALSE(start().empty());
    // Composed before the edits, so that they change a kept stage.
    ASSERT_EQ(get("/api/stage" + query()).status, 200);
    const std::string edits =
        "prim\t1\tadd\t/World\tShelf\tXform\n"
        "prim\t2\tadd\t/World/Shelf\tBox\tCube\n"
        "prim\t3\treparent\t/World/Spinner\t/World/Shelf\tSpinner\n"
        "component\t4\tset\t/World/Shelf/Spinner\tTransform\ttranslation\t1,2,3\n"
        "prim\t5\tdelete\t/World/Shelf/Box\n"
        "prim\t6\tduplicate\t/World/Shelf\t/World\tShelf2\n";
    ASSERT_NO_FATAL_FAILURE(edit(edits));
    const Reply edited = get("/api/stage" + query());
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(json::parse(edited.body)["revision"], 7);
    EXPECT_NE(edited.body.find("\"/World/Shelf2/Spinner\""), std::string::npos);

    server_.reset();
    ASSERT_FALSE(start().empty());
    const Reply afresh = get("/api/stage" + query());
    ASSERT_EQ(afresh.status, 200) << afresh.body;
    EXPECT_EQ(json::parse(edited.body)["stage"], json::parse(afresh.body)["stage"]);
}

// Garden's scene in the project: meshes, a material they point at, a script
// and the asset scope, where a change of the hierarchy reaches beyond the
// prims it names.
class GardenStageReportTest : public HostedProjectRoutesTest,
                              public ::testing::WithParamInterface<std::array<const char*, 2>> {
protected:
    void SetUp() override {
        HostedProjectRoutesTest::SetUp();
        for (const char* folder : {"Scenes", "Scripts", "Textures"}) {
            fs::copy(fs::path(TOVEL_GARDEN_SAMPLE) / folder, package_ / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
};

// The server reports each stage after an edit from the stage it keeps and
// edits in memory, hierarchy edits included: a report of the edited scene
// must be the one a server reading the files afresh gives, and name the
// revision the edits reached. A report between the edits reads a stage the
// later edits change again.
TEST_P(GardenStageReportTest, AfterEditsIsTheReportTheFilesGiveAfresh) {
    ASSERT_FALSE(start().empty());
    ASSERT_EQ(get("/api/stage" + query()).status, 200);
    const auto [first, second] = GetParam();
    ASSERT_NO_FATAL_FAILURE(edit(first));
    const Reply between = get("/api/stage" + query());
    ASSERT_EQ(between.status, 200) << between.body;
    ASSERT_NO_FATAL_FAILURE(edit(second));
    // An asset's key names its file as it is on disk: the edits are in it
    // first, as they are for the server reading the files afresh.
    ASSERT_EQ(post("/api/flush", "{}").status, 200);
    const Reply edited = get("/api/stage" + query());
    ASSERT_EQ(edited.status, 200) << edited.body;
    const std::size_t edits = std::count(first, first + std::strlen(first), '\n') +
                              std::count(second, second + std::strlen(second), '\n');
    EXPECT_EQ(json::parse(edited.body)["revision"], 1 + edits);

    server_.reset();
    ASSERT_FALSE(start().empty());
    const Reply afresh = get("/api/stage" + query());
    ASSERT_EQ(afresh.status, 200) << afresh.body;
    EXPECT_EQ(json::parse(edited.body)["stage"], json::parse(afresh.body)["stage"]);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, GardenStageReportTest,
    ::testing::Values(
        // Meshes and the material they point at.
        std::array<const char*, 2>{"prim\t1\tduplicate\t/World/Ground\t/World\tGround_1\n"
                                   "prim\t2\treparent\t/World/Crate\t/World/Spinner\tCrate\n"
                                   "component\t3\tset\t/World/Spinner/Crate\tTransform\ttranslation\t0,2,0\n",
                                   "component\t4\tset\t/World/Ground_1\tTransform\ttranslation\t0,0,3\n"
                                   "prim\t5\tdelete\t/World/Ground\n"
                                   "prim\t6\tadd\t/World/Spinner\tBall\tSphere\n"},
        // A prim with a script and its components.
        std::array<const char*, 2>{"prim\t1\tduplicate\t/World/Spinner\t/World\tSpinner_1\n"
                                   "component\t2\tset\t/World/Spinner_1\tTransform\ttranslation\t4,0,0\n",
                                   "prim\t3\treparent\t/World/MainCamera\t/World/Spinner_1\tMainCamera\n"
                                   "prim\t4\tdelete\t/World/Spinner\n"
                                   "prim\t5\tadd\t/World/Spinner_1\tBox\tCube\n"},
        // The material moved and renamed under the meshes that point at it.
        std::array<const char*, 2>{"prim\t1\treparent\t/World/Looks/Checker\t/World\tChecker\n"
                                   "prim\t2\tadd\t/World\tShelf\tXform\n",
                                   "prim\t3\treparent\t/World/Checker\t/World/Shelf\tTiles\n"
                                   "prim\t4\tduplicate\t/World/Crate\t/World/Shelf\tCrate_1\n"
                                   "prim\t5\tdelete\t/World/Looks\n"}));

// Two scenes of the project share Garden's lighting layer. An edit of the
// layer through one scene's session changes the other's stage too, though
// none of that scene's own edits touched it: the other's report after its
// next edit shows the layer as it is (and not what a record of the other
// scene kept by its own edits says).
TEST_F(GardenStageReportTest, AfterAnotherScenesEditOfASharedLayerShowsTheLayerAsItIs) {
    const std::string other = (package_ / "Scenes" / "Other.usda").string();
    std::ofstream(other) << "#usda 1.0\n(\n    defaultPrim = \"World\"\n    subLayers = [\n        @Lighting.usda@\n    ]\n)\n\n"
                            "def Xform \"World\"\n{\n    def Xform \"Thing\"\n    {\n    }\n}\n";
    const std::string other_query = "?p=" + project_id_ + "&s=Scenes/Other.usda&w=main";
    ASSERT_FALSE(start().empty());
    ASSERT_NO_FATAL_FAILURE(edit("component\t1\tset\t/World/Thing\tTransform\ttranslation\t1,0,0\n", other));
    ASSERT_EQ(get("/api/stage" + other_query).status, 200);
    ASSERT_NO_FATAL_FAILURE(edit("component\t1\tset\t/World/Sun\tTransform\ttranslation\t0,9,0\n"));
    ASSERT_NO_FATAL_FAILURE(edit("component\t2\tset\t/World/Thing\tTransform\ttranslation\t2,0,0\n", other));
    ASSERT_EQ(post("/api/flush", "{}").status, 200);
    const Reply edited = get("/api/stage" + other_query);
    ASSERT_EQ(edited.status, 200) << edited.body;

    server_.reset();
    ASSERT_FALSE(start().empty());
    const Reply afresh = get("/api/stage" + other_query);
    ASSERT_EQ(afresh.status, 200) << afresh.body;
    const json shown = json::parse(edited.body)["stage"];
    EXPECT_NE(shown.dump().find("0,9,0"), std::string::npos);
    EXPECT_EQ(shown, json::parse(afresh.body)["stage"]);
}

TEST_F(HostedProjectRoutesTest, TheListingStaysInsideTheProject) {
    const auto write = [&](const fs::path& relative) {
        fs::create_directories((package_ / relative).parent_path());
        std::ofstream(package_ / relative) << "x";
    };
    for (const char* file : {"Assets/Props/crate.png", ".hidden.png", "Assets/.secret.png", "Cooked/a.bin",
                             "Build/b.bin", "Contents/c.bin", ".derived/d.bin", "Scripts/.cache/e.lua"}) {
        write(file);
    }
    std::ofstream(package_ / "Assets" / "Chair.usda") << test::asset_class_layer(test::AssetClassText{});
    std::ofstream(root_ / "outside.png") << "x";
    fs::create_symlink(root_ / "outside.png", package_ / "Assets" / "escape.png");
    fs::create_symlink(root_, package_ / "Assets" / "Up");
    fs::create_symlink(package_ / "Assets" / "Props" / "crate.png", package_ / "Assets" / "alias.png");
    ASSERT_FALSE(start().empty());
    const Reply reply = get("/api/project" + query());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json assets = json::parse(reply.body)["assets"];
    std::set<std::string> paths;
    for (const json& asset : assets) paths.insert(asset["path"].get<std::string>());
    EXPECT_TRUE(paths.count("Assets/Props/crate.png"));
    EXPECT_TRUE(paths.count("Assets/alias.png"));  // a link inside the project lists
    EXPECT_TRUE(paths.count("Scenes/Main.usda"));
    for (const std::string& path : paths) {
        EXPECT_FALSE(path == "project.json" || path.find("/.") != std::string::npos || path.front() == '.' ||
                     path.rfind("Cooked/", 0) == 0 || path.rfind("Build/", 0) == 0 || path.rfind("Contents/", 0) == 0 ||
                     path.rfind("Assets/Up/", 0) == 0 || path == "Assets/escape.png")
            << path;
    }
    for (const json& asset : assets) {
        // An asset-class layer carries its descriptor; plain files none.
        EXPECT_EQ(asset.contains("descriptor"), asset["path"] == "Assets/Chair.usda") << asset.dump();
        if (asset["path"] == "Assets/Chair.usda") {
            const json& descriptor = asset["descriptor"];
            EXPECT_EQ(descriptor["assetType"], "mesh");
            EXPECT_EQ(descriptor["uri"], "Assets/Chair.usda");
            EXPECT_FALSE(descriptor["identifier"].get<std::string>().empty());
            EXPECT_TRUE(descriptor["settings"].is_array());
            EXPECT_TRUE(descriptor["diagnostics"].is_array());
            EXPECT_TRUE(descriptor["lineage"].is_array());
        }
        if (asset["path"] == "Assets/Props/crate.png") {
            EXPECT_EQ(asset["kind"], "Image");
            EXPECT_EQ(asset["folder"], "Assets/Props");
            EXPECT_EQ(asset["name"], "crate.png");
            EXPECT_EQ(asset["assetPath"], "/World/TovelAssets/crate");  // the project catalog names it
        }
    }
}
// A USD layer lists the bounds it brings into a scene it is referenced into:
// its default prim's geometry in that prim's own frame (the referencing
// prim's transform replaces the prim's own), from an authored extent or the
// points. An OBJ or FBX model lists the bounds of the mesh the cook makes of
// it, its own node transforms, unit and axis in them. A layer of no
// geometry, or a file that is no model, lists none; a layer written again is
// measured again.
TEST_F(HostedProjectRoutesTest, LayersListTheBoundsOfTheirGeometry) {
    const auto write = [&](const fs::path& relative, const std::string& text) {
        fs::create_directories((package_ / relative).parent_path());
        std::ofstream(package_ / relative) << text;
    };
    // Its base at its origin, as a model made to stand on the floor is.
    write("Assets/Marker.usda", R"(#usda 1.0
(
    defaultPrim = "Marker"
)
def Mesh "Marker"
{
    float3[] extent = [(-0.3, 0, -0.3), (0.3, 1.2, 0.3)]
    point3f[] points = [(-0.3, 0, 0.3), (0.3, 0, 0.3), (0.3, 1.2, 0.3), (-0.3, 1.2, -0.3)]
}
)");
    // Points only, under a moved child; the default prim's own move does not count.
    write("Assets/Shelf.usda", R"(#usda 1.0
(
    defaultPrim = "Shelf"
)
def Xform "Shelf"
{
    double3 xformOp:translate = (5, 5, 5)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Mesh "Board"
    {
        double3 xformOp:translate = (1, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
        point3f[] points = [(-1, -0.5, 0), (1, 0.5, 2)]
    }
}
)");
    // An OBJ model, measured as the cook makes its mesh: a box 1 wide, 2
    // high and 0.5 deep whose base is 1 above the model's origin.
    write("Assets/Models/Post.obj", "o Post\n"
                                    "v -0.5 1 -0.25\nv 0.5 1 -0.25\nv 0.5 3 -0.25\nv -0.5 3 -0.25\n"
                                    "v -0.5 1 0.25\nv 0.5 1 0.25\nv 0.5 3 0.25\nv -0.5 3 0.25\n"
                                    "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n");
    write("Assets/Models/Broken.obj", "v 1 2\nf 1 2 3\n");
    // An FBX model written by assimp's own exporter from a scene made here:
    // the file's top node, its root, carries the transform, and its unit is
    // the centimetre. The box is 100 cm wide, 200 high and 50 deep, its base
    // on its node's origin; the root turns it a quarter about Y ((x, y, z)
    // becomes (z, y, -x)) and moves it 300 cm along X and 100 up. In metres
    // it spans 2.75 to 3.25 in X, 1 to 3 in Y and -0.5 to 0.5 in Z. Without
    // the root's transform it would list (0, 1, 0) and (1, 2, 0.5); without
    // the unit, a hundred times that.
    {
        test::FixtureMesh box;
        for (int corner = 0; corner < 8; ++corner) {
            box.points.emplace_back(corner & 1 ? 50.0f : -50.0f, corner & 2 ? 200.0f : 0.0f,
                                    corner & 4 ? 25.0f : -25.0f);
        }
        box.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        const std::unique_ptr<aiScene> scene = test::make_scene({{"Grey", aiColor4D(0.5f, 0.5f, 0.5f, 1)}}, {box});
        aiMatrix4x4 turned;
        aiMatrix4x4::RotationY(static_cast<ai_real>(std::numbers::pi / 2), turned);
        aiMatrix4x4 moved;
        aiMatrix4x4::Translation(aiVector3D(300, 100, 0), moved);
        test::attach_mesh(test::add_node(scene->mRootNode, "Post", moved * turned), 0);
        test::set_fbx_space(*scene, 1, 1.0);
        fs::create_directories(package_ / "Assets/Models");
        test::export_scene(*scene, "fbxa", package_ / "Assets/Models/Post.fbx");
    }
    write("Assets/Empty.usda", "#usda 1.0\n(\n    defaultPrim = \"Nothing\"\n)\ndef Xform \"Nothing\"\n{\n}\n");
    write("Assets/Broken.usda", "#usda 1.0\ndef Mesh \"Marker\" {\n");
    write("Assets/crate.png", "x");
    ASSERT_FALSE(start().empty());
    const auto listed = [&]() {
        const Reply reply = get("/api/project" + query());
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::map<std::string, json> byPath;
        const json project = json::parse(reply.body);
        for (const json& asset : project["assets"]) byPath[asset["path"].get<std::string>()] = asset;
        return byPath;
    };
    const auto expectBounds = [](const json& asset, std::array<double, 3> center, std::array<double, 3> dimensions) {
        ASSERT_TRUE(asset.contains("boundsCenter") && asset.contains("boundsDimensions")) << asset.dump();
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(asset["boundsCenter"][axis].get<double>(), center[axis], 1e-6) << asset.dump();
            EXPECT_NEAR(asset["boundsDimensions"][axis].get<double>(), dimensions[axis], 1e-6) << asset.dump();
        }
    };
    auto assets = listed();
    expectBounds(assets["Assets/Marker.usda"], {0, 0.6, 0}, {0.6, 1.2, 0.6});
    expectBounds(assets["Assets/Shelf.usda"], {1, 0, 1}, {2, 1, 2});
    expectBounds(assets["Assets/Models/Post.obj"], {0, 2, 0}, {1, 2, 0.5});
    expectBounds(assets["Assets/Models/Post.fbx"], {3, 2, 0}, {0.5, 2, 1});
    for (const char* none : {"Assets/Empty.usda", "Assets/Broken.usda", "Assets/crate.png", "Assets/Models/Broken.obj"}) {
        EXPECT_FALSE(assets[none].contains("boundsCenter") || assets[none].contains("boundsDimensions"))
            << assets[none].dump();
    }
    write("Assets/Marker.usda", R"(#usda 1.0
(
    defaultPrim = "Marker"
)
def Mesh "Marker"
{
    float3[] extent = [(-1, 0, -1), (1, 3, 1)]
}
)");
    assets = listed();
    expectBounds(assets["Assets/Marker.usda"], {0, 1.5, 0}, {2, 3, 2});
}

// The open names the package by its folder and answers the tag GET
// /api/stage gives the main workspace's stage: the editor that holds that
// tag is told its stage is current.
TEST_F(HostedProjectRoutesTest, OpenConfirmsTheHeldStageByItsTag) {
    ASSERT_FALSE(start().empty());
    const Reply stage = get("/api/stage" + query());
    ASSERT_EQ(stage.status, 200) << stage.body;
    struct Case {
        std::string path;
        std::string held;
        bool notModified;
    };
    const std::string package = package_.string();
    for (const Case& row : {Case{package, stage.etag, true}, Case{package + "/", stage.etag, true},
                            Case{package, "W/" + stage.etag, true}, Case{package, "", false},
                            Case{package, "\"other\"", false}}) {
        SCOPED_TRACE(row.path + " " + row.held);
        const Reply reply = post("/api/projects/open", openBody(row.path, row.held));
        ASSERT_EQ(reply.status, 200) << reply.body;
        const json opened = json::parse(reply.body);
        EXPECT_EQ(opened["accepted"], true);
        EXPECT_EQ(opened["projectId"], project_id_);
        EXPECT_EQ(opened["workspace"], "main");
        EXPECT_EQ(opened["revision"], 1);
        EXPECT_EQ(opened["stageETag"], stage.etag);
        EXPECT_EQ(opened["stageNotModified"], row.notModified);
        EXPECT_FALSE(opened.contains("stageEnvelope"));
    }
    for (const std::string& outside : {(root_ / "none").string(), std::string("/etc"), std::string("Demo"),
                                       std::string(""), (package_ / "Scenes").string()}) {
        SCOPED_TRACE(outside);
        const Reply refused = post("/api/projects/open", openBody(outside, stage.etag));
        EXPECT_EQ(refused.status, 404);
        EXPECT_EQ(json::parse(refused.body)["code"], "project_not_found");
    }
    EXPECT_EQ(post("/api/projects/open", "[1]").status, 400);
}

TEST_F(HostedProjectRoutesTest, Refusals) {
    const fs::path token = root_ / "token";
    std::ofstream(token) << "s3cret-token\n";
    ASSERT_FALSE(start({"--token-file", token.string()}).empty());
    const std::string bearer = "Authorization: Bearer s3cret-token";
    struct Case {
        std::string request;
        bool signedIn;
        int status;
        const char* code;
    };
    for (const Case& row : {Case{"/api/project" + query(), false, 401, "login_required"},
                            Case{"/api/stage" + query(), false, 401, "login_required"},
                            Case{"/api/project?p=unknown", true, 404, "project_not_found"},
                            Case{"/api/stage?p=unknown", true, 404, "project_not_found"},
                            Case{"/api/project?p=" + project_id_ + "&s=/etc/passwd", true, 404, "invalid_link"},
                            Case{"/api/stage?p=" + project_id_ + "&s=../Other/Main.usda", true, 404, "invalid_link"}}) {
        SCOPED_TRACE(row.request);
        const Reply reply = get(row.request, row.signedIn ? std::vector<std::string>{bearer} : std::vector<std::string>{});
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(json::parse(reply.body)["code"], row.code);
    }
    // An unknown workspace is the caller's fault on both routes, with one body.
    const std::string elsewhere = "?p=" + project_id_ + "&s=Scenes/Main.usda&w=nowhere";
    const Reply project_reply = get("/api/project" + elsewhere, {bearer});
    const Reply stage_reply = get("/api/stage" + elsewhere, {bearer});
    EXPECT_EQ(project_reply.status, 404);
    EXPECT_EQ(stage_reply.status, 404);
    EXPECT_EQ(json::parse(stage_reply.body)["code"], "workspace_not_found");
    EXPECT_EQ(json::parse(stage_reply.body), json::parse(project_reply.body));
    EXPECT_EQ(get("/api/project" + query(), {bearer}).status, 200);
    EXPECT_EQ(get("/api/stage" + query(), {bearer}).status, 200);
    EXPECT_EQ(post("/api/projects/open", openBody(package_.string(), "")).status, 401);
    EXPECT_EQ(post("/api/projects/open", openBody(package_.string(), ""), {bearer}).status, 200);
    server_->signal(SIGINT);
    EXPECT_EQ(server_->wait(), 0);
}

// A history preview names a workspace that is not listed but is known: the
// preview of an earlier revision of a listed one. Its stage is the
// revision's, not the live scene's; its project document is not offered. A
// preview of a workspace the project does not have is refused like that
// workspace.
TEST_F(HostedProjectRoutesTest, AHistoryPreviewOfAKnownWorkspaceHasItsStage) {
    set_env("TOVEL_SKERRY_REMOTE_URL", ("file://" + (root_ / "remote").string()).c_str());
    set_env("VORN_SKERRY_REMOTE_URL", nullptr);
    initialize_new_project_skerry_repository(package_);
    const std::string first = list_project_workspace_revisions(package_, "main", 0).at(0).key;
    // The live scene moves on: a prim the first revision does not have.
    std::ofstream(scene_, std::ios::app) << "\ndef Xform \"AddedLater\"\n{\n}\n";
    (void)update_project_workspace_head(package_, "main", {}, {"Scenes/Main.usda"}, "", "");
    ASSERT_FALSE(start().empty());

    const std::string scene = "?p=" + project_id_ + "&s=Scenes/Main.usda&w=";
    const Reply live = get("/api/stage" + scene + "main");
    ASSERT_EQ(live.status, 200) << live.body;
    EXPECT_NE(live.body.find("/AddedLater"), std::string::npos);
    const std::string preview = history_preview_workspace_id("main", first);
    const Reply earlier = get("/api/stage" + scene + preview);
    ASSERT_EQ(earlier.status, 200) << earlier.body;
    EXPECT_NE(earlier.body.find("/World"), std::string::npos) << earlier.body;
    EXPECT_EQ(earlier.body.find("/AddedLater"), std::string::npos) << earlier.body;
    const Reply project_preview = get("/api/project" + scene + preview);
    EXPECT_EQ(project_preview.status, 404);
    EXPECT_EQ(json::parse(project_preview.body)["code"], "workspace_not_found");

    const Reply unknown = get("/api/stage" + scene + history_preview_workspace_id("nowhere", first));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(json::parse(unknown.body)["message"], "workspace not found: nowhere");
    server_->signal(SIGINT);
    EXPECT_EQ(server_->wait(), 0);
}

}  // namespace
}  // namespace tovel::server

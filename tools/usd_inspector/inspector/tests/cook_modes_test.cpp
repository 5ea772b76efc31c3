/*
 * Drives the inspector program through its cooking command lines and checks the JSON record it
 * prints, its exit status and what it leaves under the project's .derived folder. The fixture
 * writes a small project to disk before a test body starts, and the tests then run the program as
 * a child process from that project's parent folder. Cache behaviour is observed from outside, by
 * comparing folder listings taken before and after a run. Assets are addressed by an id computed
 * from their scene path, so a test can ask for one without first reading a report.
 */
#include "pipeline/cook/tests/font_fixtures.hpp"
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include "engine/core/ids/stable_id.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <set>

namespace tovel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::fresh_folder;
using testing_support::InspectorRun;
using testing_support::run_inspector;
using testing_support::write_text;

// The decimal form serves both as a command-line argument and as the expected value of id fields,
// which the records carry as JSON strings.
std::string id_text(const std::string& path) { return std::to_string(make_stable_asset_id(path).value); }

// Exactly one newline means one record and no stray output on stdout. The count is a non-fatal
// check, so parsing still runs after it fails, and text that is not a single JSON value then
// throws and fails the test.
json record_of(const InspectorRun& run) {
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    return json::parse(run.out);
}

// Reads in binary so that sizes and leading bytes match the file on disk. A file that cannot be
// opened gives an empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below the project's cook cache with its size and modification
// time: a run served from the cache leaves this unchanged.
std::set<std::string> cache_listing(const fs::path& project) {
    std::set<std::string> files;
    // With the error code, a project that has no .derived folder yet gives an empty listing
    // instead of an exception.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(project / ".derived", error);
         !error && it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        // Path, size and time are joined into one string, so a file rewritten in place with the
        // same bytes still changes the set once its time moves.
        files.insert(it->path().string() + "|" + std::to_string(it->file_size()) + "|" +
                     std::to_string(it->last_write_time().time_since_epoch().count()));
    }
    return files;
}

// A project whose scene has a quad split by two face subsets bound to two
// materials, a texture inside the project, one outside it, a font, and a
// material whose colour the preview cook bakes.
class CookModes : public ::testing::Test {
protected:
    // The order matters in places: checker.png has to be inside the project before it is copied
    // out again, and the target of copy_file needs its Textures folder created first, while
    // write_text creates parent folders itself.
    void SetUp() override {
        root = fresh_folder("cook-modes");
        project = root / "P.tovelproject";
        write_text(project / "project.json", "{}\n");
        fs::create_directories(project / "Textures");
        fs::copy_file(fs::path(TOVEL_SAMPLES_DIR) / "Garden.tovelproject/Textures/checker.png",
                      project / "Textures/checker.png");
        // Lies beside the project folder, not in it. From Scenes, ../../outside.png climbs to this
        // copy, so the picture exists and is readable, and only its place can be the reason for a
        // refusal.
        fs::copy_file(project / "Textures/checker.png", root / "outside.png");
        // The font is cut down to two letters to keep the cook small.
        const auto font = test::subset_font(test::read_font("DejaVuSans.ttf"), {'A', 'B'});
        write_text(project / "Fonts/f.ttf", std::string(reinterpret_cast<const char*>(font.data()), font.size()));
        // Board is two triangles over four points, with face 0 bound to Red and face 1 to Blue.
        // Several tests rely on these numbers: six face corners, two slots and a 2 by 1 extent.
        write_text(project / "Scenes/scene.usda", R"(#usda 1.0
(
    defaultPrim = "World"
)
def Xform "World"
{
    def Mesh "Board" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (2, 0, 0), (2, 1, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 0, 2, 3]
        def GeomSubset "Left" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [0]
            rel material:binding = </World/Looks/Red>
        }
        def GeomSubset "Right" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [1]
            rel material:binding = </World/Looks/Blue>
        }
    }
    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface.connect = </World/Looks/Red/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (1, 0, 0)
                token outputs:surface
            }
        }
        def Material "Blue"
        {
            token outputs:surface.connect = </World/Looks/Blue/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (0, 0, 1)
                token outputs:surface
            }
        }
    }
    def Scope "Assets"
    {
        def "Checker" { custom token tovel:assetType = "texture"
                        custom asset tovel:source = @../Textures/checker.png@ }
        def "Outside" { custom token tovel:assetType = "texture"
                        custom asset tovel:source = @../../outside.png@ }
        def "Font" { custom token tovel:assetType = "font"
                     custom asset tovel:source = @../Fonts/f.ttf@ }
    }
}
)");
        scene = (project / "Scenes/scene.usda").string();
    }

    // Runs from the root folder, which is outside the project, so the program has to find the
    // project from the paths it is given.
    InspectorRun run(std::vector<std::string> arguments) const { return run_inspector(arguments, root); }

    fs::path root, project;
    std::string scene;
};

// Follows one mesh through a first cook, a repeat, another output mode, an edit that does not
// matter and an edit that does, comparing the cache with the listing taken after the first cook.
TEST_F(CookModes, MeshBlobNamesBothBoundSlotsAndASecondRunIsServedFromTheCache) {
    const InspectorRun first = run({scene, "--mesh-blob", id_text("/World/Board")});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const json blob = record_of(first);
    EXPECT_EQ(blob["accepted"], true);
    EXPECT_EQ(blob["materialSlotCount"], 2);
    EXPECT_EQ(blob["boundMaterialSlotCount"], 2);
    // Collected into a set because the order of the slots is not part of what is checked.
    std::set<std::pair<std::string, std::string>> slots;
    for (const json& slot : blob["materialSlots"]) {
        slots.insert({slot["materialPath"].get<std::string>(), slot["materialId"].get<std::string>()});
        EXPECT_TRUE(slot["materialId"].is_string());
    }
    EXPECT_EQ(slots, (std::set<std::pair<std::string, std::string>>{{"/World/Looks/Red", id_text("/World/Looks/Red")},
                                                                    {"/World/Looks/Blue", id_text("/World/Looks/Blue")}}));
    EXPECT_EQ(blob["boundsDimensions"], (json{2, 1, 0.001}));  // a flat mesh keeps a sliver of depth
    // A mesh without a skeleton reports zero frames and leaves the bounds key out altogether,
    // rather than writing an empty list.
    EXPECT_EQ(blob["animationFrameCount"], 0);
    EXPECT_FALSE(blob.contains("animationBounds"));

    const auto cached = cache_listing(project);
    // Guards the comparisons below: two empty listings would be equal and would prove nothing
    // about the cache.
    EXPECT_FALSE(cached.empty());
    const InspectorRun second = run({scene, "--mesh-blob", id_text("/World/Board")});
    EXPECT_EQ(second.out, first.out);
    // Equal output alone could come from cooking again. The unchanged sizes and times show that no
    // cooked file was rewritten.
    EXPECT_EQ(cache_listing(project), cached);

    const json mesh = record_of(run({scene, "--mesh", id_text("/World/Board")}));
    // Corners are not shared between triangles: 2 faces of 3 corners give 6 vertices although the
    // scene has 4 points, and 6 vertices of 3 coordinates give 18 positions.
    EXPECT_EQ(mesh["vertexCount"], 6);
    EXPECT_EQ(mesh["positions"].size(), 18u);
    EXPECT_EQ(mesh["indices"].size(), 6u);
    EXPECT_EQ(mesh["animationClips"], json::array());
    // The full mesh record reuses what the blob run cooked, so the change of output mode adds no
    // file.
    EXPECT_EQ(cache_listing(project), cached);

    // The file written again with nothing the mesh reads changed names the
    // same cook; a change of the mesh names a new cooked file.
    write_text(project / "Scenes/scene.usda", file_text(scene) + "\n");
    ASSERT_EQ(run({scene, "--mesh-blob", id_text("/World/Board")}).status, 0);
    EXPECT_EQ(cache_listing(project), cached);
    std::string text = file_text(scene);
    // The first match is the third entry of Board's points. The replacement has the same nine
    // characters, so the scene keeps its length and only its content differs.
    const std::size_t corner = text.find("(2, 1, 0)");
    ASSERT_NE(corner, std::string::npos);
    text.replace(corner, 9, "(3, 1, 0)");
    write_text(project / "Scenes/scene.usda", text);
    ASSERT_EQ(run({scene, "--mesh-blob", id_text("/World/Board")}).status, 0);
    // More entries than before means a file was added. Overwriting the old cooked file would
    // change its entry but leave the count as it was.
    EXPECT_GT(cache_listing(project).size(), cached.size());
}

// Covers the three ways a texture or font can be handed over, in the record, in a file or in the
// project's store, and then the requests that must be turned down.
TEST_F(CookModes, TextureAndFontBlobsAndTheirRefusals) {
    // Nothing here creates the out folder, so the program has to make it before it writes the
    // payload.
    const fs::path out_file = root / "out" / "checker.bin";
    const InspectorRun texture =
        run({scene, "--texture-blob", "00" + id_text("/World/Assets/Checker"), "--payload-out", out_file.string()});
    ASSERT_EQ(texture.status, 0) << texture.out;
    const json record = record_of(texture);
    EXPECT_EQ(record["payloadPath"], out_file.string());
    EXPECT_FALSE(record.contains("payload"));
    // The hash is a 64-bit number, which a JSON reader that stores numbers as doubles may round.
    // The text field has to carry the same digits.
    EXPECT_EQ(record["contentHashText"], std::to_string(record["contentHash"].get<std::uint64_t>()));
    // The file holds the uncompressed payload, so its length is compared with uncompressedSize,
    // not with the compressed size.
    EXPECT_EQ(file_text(out_file).size(), record["uncompressedSize"].get<std::size_t>());
    EXPECT_EQ(file_text(out_file).substr(0, 4), "VTXF");

    // Stored in the project's mirror: named by key and URL, not carried.
    const json stored = record_of(run({scene, "--texture-blob", id_text("/World/Assets/Checker"), "--store-project-root",
                                       project.string(), "--content-url-prefix", "/c"}));
    // The hash identifies the payload itself, so it stays the same whichever way the payload is
    // delivered.
    EXPECT_EQ(stored["contentHash"], record["contentHash"]);
    EXPECT_GT(stored["compressedSize"].get<std::size_t>(), 0u);
    EXPECT_TRUE(stored["contentUrl"].get<std::string>().starts_with("/c/")) << stored;
    EXPECT_FALSE(stored["contentKey"].get<std::string>().empty());
    EXPECT_FALSE(stored.contains("payload"));

    const json font = record_of(run({scene, "--font-blob", id_text("/World/Assets/Font")}));
    EXPECT_EQ(font["accepted"], true);
    // With no output file and no store given, the payload travels inside the record.
    EXPECT_TRUE(font.contains("payload"));

    // Besides the picture outside the project, the rows cover ids of the wrong kind, an id that
    // names nothing in the scene, and missing files. A missing scene gets the message about
    // opening it, while a missing file after --mesh-file gets the message about geometry.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refusals[] = {
        // Outside the project: never read.
        {{scene, "--texture-blob", id_text("/World/Assets/Outside")}, "texture asset has no payload"},
        {{scene, "--texture-blob", id_text("/World/Assets/Font")}, "texture asset has no payload"},
        {{scene, "--font-blob", id_text("/World/Assets/Checker")}, "font asset has no payload"},
        {{scene, "--mesh", "12345"}, "mesh asset has no cooked geometry"},
        {{scene, "--mesh-blob", id_text("/World/Assets/Checker")}, "mesh asset has no cooked geometry"},
        {{(root / "none.usda").string(), "--mesh", "12345"}, "OpenUSD could not open scene: " + (root / "none.usda").string()},
        {{"--mesh-file", (root / "none.usda").string()}, "mesh asset has no cooked geometry"},
    };
    for (const auto& c : refusals) {
        const InspectorRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, 3) << c.message;
        // The whole record is compared, so a refusal may carry no further keys. It still arrives
        // on stdout as one line, next to exit status 3.
        EXPECT_EQ(record_of(refused), (json{{"accepted", false}, {"message", c.message}}));
    }
}

// After --mesh-file the path takes the place of both scene and asset id, so --mesh-blob stands
// here without an id behind it.
TEST_F(CookModes, MeshFilesCookOnTheirOwnWithOrWithoutPreviewColours) {
    const std::string model = (project / "Scenes/scene.usda").string();
    const json plain = record_of(run({"--mesh-file", model}));
    EXPECT_EQ(plain["vertexCount"], 6);
    const json metadata = record_of(run({"--mesh-file", model, "--metadata-only"}));
    EXPECT_EQ(metadata["accepted"], true);
    // Metadata only means that the payload is neither embedded nor written to a file.
    EXPECT_FALSE(metadata.contains("payload"));
    EXPECT_FALSE(metadata.contains("payloadPath"));
    EXPECT_EQ(record_of(run({"--mesh-file", model, "--mesh-blob"}))["materialSlotCount"], 2);

    const json preview = record_of(run({"--mesh-file", model, "--preview-colors"}));
    std::set<std::vector<float>> colours;
    const json& values = preview["colors"];
    // Colours come as four floats a vertex. The step of 4 keeps the first three, and the test on i
    // + 3 stops before an incomplete group without subtracting from an unsigned size.
    for (std::size_t i = 0; i + 3 < values.size(); i += 4)
        colours.insert({values[i].get<float>(), values[i + 1].get<float>(), values[i + 2].get<float>()});
    // Six vertices reduce to two distinct colours, the diffuseColor values of Red and Blue.
    EXPECT_EQ(colours, (std::set<std::vector<float>>{{1, 0, 0}, {0, 0, 1}}));
}

TEST_F(CookModes, RefreshModesReportWhatTheCacheChanged) {
    // Runs before any mesh has been cooked in this project. Board is still counted as the one
    // mesh, and nothing is reported as changed.
    EXPECT_EQ(record_of(run({scene, "--refresh-all-dependencies"})),
              (json{{"accepted", true}, {"meshCount", 1}, {"changedAssetCount", 0}}));
    // Cooks Board first, so the refresh that follows has a cache entry to look at.
    ASSERT_EQ(run({scene, "--mesh", id_text("/World/Board")}).status, 0);
    const json refreshed = record_of(run({scene, "--refresh-dependencies", id_text("/World/Board")}));
    EXPECT_EQ(refreshed["accepted"], true);
    for (const json& id : refreshed["changedAssetIds"]) EXPECT_TRUE(id.is_string());
    // An id that names no asset is accepted with an empty list here, whereas --mesh refuses the
    // same id.
    EXPECT_EQ(record_of(run({scene, "--refresh-dependencies", "12345"})),
              (json{{"accepted", true}, {"changedAssetIds", json::array()}}));
}

TEST_F(CookModes, TheReportCooksMeshesForBoundsAndSlotsUnlessAskedNotTo) {
    // The run without cooking goes first, while the project has no cache, so bounds could not come
    // from an earlier cook.
    for (const bool cook : {false, true}) {
        std::vector<std::string> arguments{scene};
        if (!cook) arguments.push_back("--no-asset-cook");
        const json report = record_of(run(arguments));
        // Points into report, which lives until the end of the loop body. It stays null when Board
        // is missing, and the fatal check below stops the test before it is dereferenced.
        const json* board = nullptr;
        for (const json& asset : report["assets"])
            if (asset["path"] == "/World/Board") board = &asset;
        ASSERT_NE(board, nullptr);
        // One flag decides both expectations: bounds and the two slots appear with the cook, and
        // neither without it.
        EXPECT_EQ(board->contains("boundsCenter"), cook);
        EXPECT_EQ((*board)["materialSlots"].size(), cook ? 2u : 0u);
        if (cook) {
            EXPECT_NE((*board)["sourceRecipeHash"], "0");
        }
    }
}

// Uses a scene of its own with one joint that carries a triangle along x, so the expected bounds
// can be worked out by hand.
TEST_F(CookModes, ASkinnedMeshBlobCarriesItsClipAndAnimationBounds) {
    const std::string rig = (project / "Scenes/rig.usda").string();
    write_text(rig, R"(#usda 1.0
(
    timeCodesPerSecond = 24
)
def SkelRoot "Rig"
{
    def Skeleton "Skel" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        uniform token[] joints = ["Root"]
        uniform matrix4d[] bindTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]
        uniform matrix4d[] restTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]
        rel skel:animationSource = </Rig/Skel/Slide>
        def SkelAnimation "Slide"
        {
            uniform token[] joints = ["Root"]
            float3[] translations.timeSamples = { 0: [(0, 0, 0)], 24: [(4, 0, 0)] }
            quatf[] rotations = [(1, 0, 0, 0)]
            half3[] scales = [(1, 1, 1)]
        }
    }
    def Mesh "Body" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        int[] primvars:skel:jointIndices = [0, 0, 0] (elementSize = 1
                                                       interpolation = "vertex")
        float[] primvars:skel:jointWeights = [1, 1, 1] (elementSize = 1
                                                         interpolation = "vertex")
        uniform token[] skel:joints = ["Root"]
        rel skel:skeleton = </Rig/Skel>
    }
}
)");
    const json blob = record_of(run({rig, "--mesh-blob", id_text("/Rig/Body")}));
    ASSERT_EQ(blob["accepted"], true) << blob;
    // The clip runs from time code 0 to 24 at 24 codes a second, which is one second. Thirty-one
    // frames over that second are 30 steps plus the starting frame.
    EXPECT_EQ(blob["animationFrameCount"], 31);
    EXPECT_EQ(blob["animationClips"][0]["name"], "Slide");
    ASSERT_EQ(blob["animationBounds"].size(), 3u);
    // The triangle slides 4 along x over the clip: first, middle, last frame.
    const float centres[] = {0.5f, 2.5f, 4.5f};
    // At rest the triangle spans x from 0 to 1, so its centre is 0.5. Frame 15 of 30 is halfway
    // through the slide, which adds 2 and gives 2.5, and frame 30 adds the full 4 and gives 4.5.
    const int frames[] = {0, 15, 30};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blob["animationBounds"][i]["frame"], frames[i]);
        EXPECT_NEAR(blob["animationBounds"][i]["center"][0].get<float>(), centres[i], 1e-4f);
    }
    const json mesh = record_of(run({rig, "--mesh", id_text("/Rig/Body")}));
    // The single joint has no parent, which the record expresses as index -1.
    EXPECT_EQ(mesh["skeletonJoints"], (json::array({json{{"name", "Root"}, {"parentIndex", -1}}})));
}

}  // namespace
}  // namespace tovel

/*
 * Runs the inspector program on small USD scenes written to disk and checks its exit status, its
 * standard error and the one line of JSON on its standard output. Where a test needs input, it
 * writes its files into a folder first and then runs the program there through run_inspector.
 * Output that should be a record goes through parse_record, which also holds the program to a
 * single line, and find_prim or paths_of then pick out the prims a test looks at. Some checks read
 * the raw text instead, since parsing loses the order of keys and the way characters were escaped.
 * write_layered_scene gives several of the stage report tests the same stack of layers, so a
 * change to its prims or layers reaches all of those.
 */
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace tovel {
namespace {

using testing_support::fresh_folder;
using testing_support::InspectorRun;
using testing_support::run_inspector;
using testing_support::write_text;
using nlohmann::json;

// The first line break must also be the last character: `{"a":1}` with its line break is 8
// characters long, and the search has to give 7. A second line, or a message printed before the
// record, moves the first break forward and fails here. Text that is not JSON makes the parse
// throw, which fails the calling test.
json parse_record(const InspectorRun& run) {
    EXPECT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    return json::parse(run.out);
}

// Keeps the order of the array, so a caller can compare order as well as content. Each record must
// have a "path", because reading an absent key of a const json object is not defined.
std::vector<std::string> paths_of(const json& records) {
    std::vector<std::string> paths;
    for (const json& record : records) paths.push_back(record["path"]);
    return paths;
}

// The pointer leads into `report`, so the report must be a named value that outlives it, not the
// temporary a parse returns. A prim that is not in the flat list gives null; callers that go on to
// read the prim assert on that first.
const json* find_prim(const json& report, const std::string& path) {
    for (const json& prim : report["prims"]) {
        if (prim["path"] == path) return &prim;
    }
    return nullptr;
}

TEST(InspectorProgramTest, NoArgumentsWritesTheUsageOnStandardError) {
    const InspectorRun run = run_inspector({}, fresh_folder("w"));
    // Status 2 is for a call without arguments, apart from the 3 of a refused scene or id.
    // Standard output stays empty, so a client reading records there is not handed the usage text.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "usage: tovel_usd_inspector <scene.usda> [--active-layer <identifier>] [--no-asset-cook] "
              "[--mesh <asset-id>|--mesh-blob <asset-id>|--texture-blob <asset-id>|--font-blob <asset-id>]\n"
              "       tovel_usd_inspector --mesh-file <file> [--asset-name <name>] "
              "[--source-content-identity <identity>] [--mesh-blob|--metadata-only] [--payload-out <file>]\n");
}

TEST(InspectorProgramTest, RefusalsAreOneRecordWithStatusThree) {
    const auto folder = fresh_folder("w");
    // This scene exists and opens, so in the rows that use it the refusal can only come from the
    // id. The ids tried are zero, an empty text, letters, and digits with letters after them:
    // "12abc" must be refused whole, not read as 12.
    write_text(folder / "s.usda", "#usda 1.0\ndef Xform \"World\" {}\n");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--warm-usdz"}, "missing USDZ file"},
        {{"--mesh-file"}, "missing mesh file"},
        {{"--derived-asset", "proj", "0"}, "invalid asset id"},
        {{"--derived-asset", "proj", "12abc"}, "invalid asset id"},
        {{"s.usda", "--mesh", "0"}, "invalid mesh asset id"},
        {{"s.usda", "--mesh-blob", "12abc"}, "invalid mesh asset id"},
        {{"s.usda", "--refresh-dependencies", ""}, "invalid mesh asset id"},
        {{"s.usda", "--texture-blob", "x"}, "invalid texture asset id"},
        {{"s.usda", "--font-blob", "0"}, "invalid font asset id"},
        {{"missing.usda"}, "OpenUSD could not open scene: missing.usda"},
        {{"missing.usda", "--active-layer", "x"}, "OpenUSD could not open scene: missing.usda"},
        // A project package that cannot be read is refused like any other scene that does not open.
        {{"missing.tovelproject"}, "Project is not a directory: missing.tovelproject"},
        {{"missing.tovelproject", "--mesh-blob", "5"}, "Project is not a directory: missing.tovelproject"},
        {{"missing.tovelproj", "--refresh-all-dependencies"}, "Project is not a directory: missing.tovelproj"},
    };
    for (const auto& c : cases) {
        const InspectorRun run = run_inspector(c.arguments, folder);
        EXPECT_EQ(run.status, 3) << c.message;
        const json record = parse_record(run);
        // The whole record is compared, so a further field beside `accepted` and `message` fails
        // too.
        EXPECT_EQ(record, (json{{"accepted", false}, {"message", c.message}})) << run.out;
    }
}

TEST(InspectorProgramTest, WarmLoadCountsEntitiesAndAssets) {
    const auto folder = fresh_folder("w");
    write_text(folder / "s.usda",
               "#usda 1.0\ndef Xform \"World\"\n{\n    def Cube \"A\" {}\n    def Mesh \"B\" {}\n"
               "    def Material \"M\" {}\n}\n");
    const InspectorRun run = run_inspector({"--warm-usdz", "s.usda"}, folder);
    EXPECT_EQ(run.status, 0) << run.out;
    // World itself adds no entity: the next test counts 0 for an Xform World alone and 1 once a
    // Cube stands in it. Comparing the whole record also keeps it to these three fields.
    EXPECT_EQ(parse_record(run), (json{{"accepted", true}, {"entities", 2}, {"assets", 2}}));
    const InspectorRun missing = run_inspector({"--warm-usdz", "nope.usdz"}, folder);
    EXPECT_EQ(missing.status, 3);
    // A warm load names the missing file by its full path, while a plain scene argument is
    // repeated in the message as it was typed, as the refusals above show.
    EXPECT_EQ(parse_record(missing)["message"], "OpenUSD could not open scene: " + (folder / "nope.usdz").string());
}

// Box is defined in extra.usda and nowhere else, so the entity count tells whether that sublayer
// was composed: 1 when it is heard, 0 when the root layer's own data lists it as muted.
TEST(InspectorProgramTest, WarmLoadLeavesMutedSublayersOut) {
    const auto folder = fresh_folder("w");
    write_text(folder / "extra.usda", "#usda 1.0\nover \"World\" { def Cube \"Box\" {} }\n");
    for (const bool muted : {false, true}) {
        std::string root = "#usda 1.0\n(\n";
        if (muted) root += "    customLayerData = { string \"tovel:mutedLayers\" = \"extra.usda\" }\n";
        root += "    subLayers = [@extra.usda@]\n)\ndef Xform \"World\" {}\n";
        write_text(folder / "s.usda", root);
        const InspectorRun run = run_inspector({"--warm-usdz", "s.usda"}, folder);
        EXPECT_EQ(parse_record(run)["entities"], muted ? 0 : 1) << run.out;
    }
}

TEST(InspectorProgramTest, AFolderOrPipeAsSceneIsRefusedWithoutBlocking) {
    const auto folder = fresh_folder("w");
    std::filesystem::create_directories(folder / "dir.usda");
    // Opening a pipe for reading waits until something opens it for writing, and nothing here ever
    // does. A program that opened the path without looking at its kind would hang, and this test
    // with it.
    ASSERT_EQ(::mkfifo((folder / "pipe.usda").c_str(), 0600), 0);
    for (const std::string name : {"dir.usda", "pipe.usda"}) {
        const InspectorRun run = run_inspector({name}, folder);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(parse_record(run)["message"], "OpenUSD could not open scene: " + name);
    }
    // A package whose manifest is a pipe or a folder is refused, never waited on.
    for (const std::string package : {"piped.tovelproject", "foldered.tovelproject"}) {
        std::filesystem::create_directories(folder / package);
        if (package == "piped.tovelproject") {
            ASSERT_EQ(::mkfifo((folder / package / "project.json").c_str(), 0600), 0);
        } else {
            std::filesystem::create_directories(folder / package / "project.json");
        }
        const InspectorRun run = run_inspector({package}, folder);
        EXPECT_EQ(run.status, 3);
        // The manifest is named by the package argument as it was typed, with the file name added,
        // not by a full path.
        EXPECT_EQ(parse_record(run)["message"], "Could not open " + package + "/project.json");
    }
}

// scene.usda sublayers a.usda (which sublayers c.usda), b.usda and a
// missing file; c.usda sublayers a.usda again (a cycle).
void write_layered_scene(const std::filesystem::path& folder, const std::string& muted) {
    std::string root = "#usda 1.0\n(\n";
    // `muted` goes into a quoted USD string as it is, so a line break in the list has to arrive as
    // a backslash and an n. With an empty text the data is left out altogether, which is not the
    // same as an empty list.
    if (!muted.empty()) root += "    customLayerData = {\n        string \"tovel:mutedLayers\" = \"" + muted + "\"\n    }\n";
    // Prims the report should leave out stand beside ones it should show: TovelAssets is hidden
    // and TovelAssetsBackup is not, so matching by the start of a name would fail. Chair is
    // inactive, OnlyOver has no definition, TovelComponents lies below an entity, and two helper
    // roots stand beside World. A prim added here must also be added to the list of visible prims
    // in the tree test if it shows.
    root += "    subLayers = [@./a.usda@, @./b.usda@, @./gone.usda@]\n)\n"
            "def Xform \"World\"\n{\n"
            "    def Cube \"Box\" { double size = 2 }\n"
            "    def Xform \"Chair\" (active = false) { def Cube \"Leg\" {} }\n"
            "    def Xform \"TovelAssetsBackup\" {}\n"
            "    def Xform \"TovelAssets\" { def Xform \"Hidden\" {} }\n"
            "    def Xform \"Player\"\n    {\n        custom bool tovel:entity = true\n"
            "        def \"TovelComponents\" { def \"Script\" {} }\n"
            "        def Xform \"Hand\" {}\n    }\n"
            "    def DistantLight \"Sun\" {}\n"
            "    def Camera \"Eye\" {}\n"
            "    def RectLight \"Panel\" {}\n"
            "    over \"OnlyOver\" {}\n"
            "    class \"Template\" {}\n"
            "}\n"
            "def Xform \"__VornPrototypes\" { def Xform \"P\" {} }\n"
            "def Xform \"_TovelAssets\" {}\n";
    write_text(folder / "scene.usda", root);
    // Box gets a size of 3 here and 2 in the stronger root layer. The composed value is therefore
    // 2 while the attribute has opinions in two layers, which the test of override marks relies
    // on.
    write_text(folder / "a.usda", "#usda 1.0\n(\n    subLayers = [@c.usda@]\n)\nover \"World\" { over \"Box\" { double size = 3 } }\n");
    // The intensity of 4 is written in this layer alone, so a report that shows it has composed
    // b.usda.
    write_text(folder / "b.usda", "#usda 1.0\nover \"World\" { over \"Sun\" { float inputs:intensity = 4 } }\n");
    write_text(folder / "c.usda", "#usda 1.0\n(\n    subLayers = [@./a.usda@]\n)\n");
}

TEST(StageReportTest, LayersArePreOrderWithCyclesCutAndMissingFilesLeftOut) {
    const auto folder = fresh_folder("scene");
    write_layered_scene(folder, "");
    const InspectorRun run = run_inspector({"scene.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the output begins with these fields in this order. It has to look at the raw text, because
    // the parsed object keeps its keys sorted by name.
    EXPECT_EQ(run.out.rfind("{\"sceneUri\":\"scene.usda\",\"usdLayersEnabled\":true,"
                            "\"requiresLayerStackInitialization\":false,\"layers\":[",
                            0),
              0u);
    const struct {
        std::string name;
        std::string path;
        int depth;
        bool root;
    } expected[] = {
        {"scene.usda", (folder / "scene.usda").string(), 0, true},
        {"a.usda", "./a.usda", 1, false},
        {"c.usda", "c.usda", 2, false},
        {"a.usda", "./a.usda", 3, false},  // listed again below c.usda, not expanded again
        {"b.usda", "./b.usda", 1, false},
    };
    const json& layers = report["layers"];
    // Five rows for four files: a.usda appears below the scene and again below c.usda, and
    // gone.usda has no row. The size is asserted first so that the loop cannot index past the
    // table.
    ASSERT_EQ(layers.size(), std::size(expected)) << layers.dump();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i]["name"], expected[i].name);
        EXPECT_EQ(layers[i]["path"], expected[i].path);
        EXPECT_EQ(layers[i]["depth"], expected[i].depth);
        EXPECT_EQ(layers[i]["root"], expected[i].root);
        EXPECT_EQ(layers[i]["muted"], false);
        EXPECT_EQ(layers[i]["writable"], true);
        EXPECT_EQ(layers[i]["system"], false);
    }
    // The identifier is the resolved full path, while `path` above keeps what the parent layer
    // wrote, with "./" or without.
    EXPECT_EQ(layers[1]["identifier"], (folder / "a.usda").string());
    // The catalog is pinned by position: of its 21 items, indices 19 and 20 are the ones with
    // dimensions and the loop below covers 0 to 18. An item added, removed or moved means going
    // over these indices and the bound of that loop together.
    EXPECT_EQ(report["storeCatalog"].size(), 21u);
    EXPECT_EQ(report["storeCatalog"][0]["uri"], "tovel-store://material/brushed-copper");
    EXPECT_EQ(report["storeCatalog"][20]["name"], "Tall Marker");
    // A mesh item carries the size of the box it brings into a scene; no
    // other item has one.
    EXPECT_EQ(report["storeCatalog"][20]["dimensions"], json::parse("[0.38,1.05,0.38]"));
    EXPECT_EQ(report["storeCatalog"][19]["dimensions"], json::parse("[0.82,0.62,0.82]"));
    for (std::size_t item = 0; item < 19; ++item) {
        EXPECT_FALSE(report["storeCatalog"][item].contains("dimensions")) << report["storeCatalog"][item].dump();
    }
    // A scene with no store uses still has the field, as an empty array.
    EXPECT_EQ(report["cartItems"], json::array());
}

TEST(StageReportTest, MutedLayersFromRootDataApplyWhateverSpellingTheListUses) {
    // The list may name a layer as the sublayer entry spells it or by its full path. The second
    // depends on the folder, which is made inside the loop, so a marker stands for it here.
    for (const std::string& spelling : {std::string("./b.usda"), std::string("B_ABSOLUTE")}) {
        const auto folder = fresh_folder("scene");
        const std::string muted = spelling == "B_ABSOLUTE" ? (folder / "b.usda").string() : spelling;
        // The doubled backslashes put the two characters \n into the file twice, and USD reads
        // them as line breaks. The list therefore ends in two breaks, and these must neither keep
        // b.usda from matching nor mute another layer.
        write_layered_scene(folder, muted + "\\n\\n");
        const InspectorRun run = run_inspector({"scene.usda"}, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const json report = parse_record(run);
        for (const json& layer : report["layers"]) EXPECT_EQ(layer["muted"], layer["name"] == "b.usda") << layer.dump();
        // b.usda's opinion on the Sun is gone from the composed stage.
        const json* sun = find_prim(report, "/World/Sun");
        ASSERT_NE(sun, nullptr);
        // The Sun itself is defined in scene.usda and so remains. Without b.usda its intensity may
        // be absent or have some other value, and both pass; only the 4 would show that the muted
        // layer was still composed.
        for (const json& attribute : (*sun)["attributes"]) {
            if (attribute["name"] == "inputs:intensity") {
                EXPECT_NE(attribute["value"], "4") << spelling;
            }
        }
    }
}

TEST(StageReportTest, TreeAndDetailsCoverTheSameVisiblePrimsWithBadges) {
    const auto folder = fresh_folder("scene");
    write_layered_scene(folder, "");
    const InspectorRun run = run_inspector({"scene.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    ASSERT_EQ(report["rootPrims"].size(), 1u);
    const json& world = report["rootPrims"][0];
    EXPECT_EQ(world["parent"], "/");
    std::vector<std::string> tree_paths;
    std::vector<const json*> stack{&world};
    while (!stack.empty()) {
        const json* node = stack.back();
        stack.pop_back();
        tree_paths.push_back((*node)["path"]);
        // Children are pushed last to first, so the first child comes off the stack next and its
        // whole subtree is walked before its sibling. For World that visits Player, then Hand,
        // then Sun. Pushed in forward order, the paths would not match the pre-order of the flat
        // list.
        for (auto it = (*node)["children"].rbegin(); it != (*node)["children"].rend(); ++it) stack.push_back(&*it);
    }
    const std::vector<std::string> visible{"/World",        "/World/Box",   "/World/TovelAssetsBackup",
                                           "/World/Player", "/World/Player/Hand", "/World/Sun",
                                           "/World/Eye",    "/World/Panel", "/World/Template"};
    // Same prims, same pre-order, in both lists.
    EXPECT_EQ(paths_of(report["prims"]), tree_paths);
    // Sorting both copies makes this a check of which prims are shown. Their order is covered by
    // the comparison above, which holds the tree and the flat list to each other.
    std::vector<std::string> sorted_tree = tree_paths;
    std::vector<std::string> sorted_visible = visible;
    std::sort(sorted_tree.begin(), sorted_tree.end());
    std::sort(sorted_visible.begin(), sorted_visible.end());
    EXPECT_EQ(sorted_tree, sorted_visible);

    // Panel is here because a RectLight gets no "light" badge although the DistantLight does. An
    // expected list without badges must match an empty array.
    const struct {
        std::string path;
        std::vector<std::string> badges;
    } badges[] = {
        {"/World/Player", {"entity"}}, {"/World/Sun", {"light"}}, {"/World/Eye", {"camera"}},
        {"/World/Panel", {}},          {"/World/Box", {}},
    };
    for (const auto& c : badges) {
        const json* prim = find_prim(report, c.path);
        ASSERT_NE(prim, nullptr) << c.path;
        EXPECT_EQ((*prim)["badges"], json(c.badges)) << c.path;
        // `instanceable` is read from the nodes of the tree in the test of instances below; the
        // flat records must not carry it, not even as false.
        EXPECT_FALSE(prim->contains("instanceable"));
        EXPECT_FALSE(prim->contains("instanceProxy"));
    }
    // A class prim has no def opinion and so no defining layer.
    const json& template_node = world["children"].back();
    EXPECT_EQ(template_node["path"], "/World/Template");
    EXPECT_FALSE(template_node.contains("definingLayer"));
    EXPECT_EQ(world["definingLayer"], (folder / "scene.usda").string());
}

// Box has a size of 2 in scene.usda and 3 in a.usda, and the stronger opinion is the root's
// throughout. So `overridden` and the layer named stay the same in all three cases, and only the
// marks for the active layer turn. Making a.usda active does not set them, though it holds an
// opinion, because that opinion is the weaker one. An active layer that matches nothing is
// accepted and clears the marks.
TEST(StageReportTest, OverrideMarksFollowTheStrongestOpinionAndTheActiveLayer) {
    const auto folder = fresh_folder("scene");
    write_layered_scene(folder, "");
    const std::string root = (folder / "scene.usda").string();
    const std::string a = (folder / "a.usda").string();
    const struct {
        std::vector<std::string> extra;
        bool box_in_active;
        bool size_in_active;
    } cases[] = {
        {{}, true, true},                          // the root layer is the default active layer
        {{"--active-layer", a}, false, false},     // strongest opinions still lie in the root
        {{"--active-layer", "nothing"}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"scene.usda"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const InspectorRun run = run_inspector(arguments, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const json report = parse_record(run);
        const json* box = find_prim(report, "/World/Box");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ((*box)["overridden"], true);  // opinions in two layers
        EXPECT_EQ((*box)["overriddenInActiveLayer"], c.box_in_active);
        EXPECT_EQ((*box)["overrideLayer"], root);
        EXPECT_EQ((*box)["overrideLayerName"], "scene.usda");
        // Without this flag the test would pass if the size were missing, since the checks in the
        // loop would then not run.
        bool seen_size = false;
        for (const json& attribute : (*box)["attributes"]) {
            if (attribute["name"] == "size") {
                seen_size = true;
                EXPECT_EQ(attribute["type"], "double");
                EXPECT_EQ(attribute["value"], "2");
                EXPECT_EQ(attribute["overridden"], true);
                EXPECT_EQ(attribute["overriddenInActiveLayer"], c.size_in_active);
            }
            if (attribute["name"] == "doubleSided") {  // schema fallback only: no opinion anywhere
                EXPECT_EQ(attribute["value"], "false");
                EXPECT_EQ(attribute["overridden"], false);
                EXPECT_EQ(attribute["overrideLayer"], "");
            }
        }
        EXPECT_TRUE(seen_size);
    }
}

TEST(StageReportTest, WorkspaceComposedRootShowsTheBaseSceneAndListsTheEditLayer) {
    const auto project = fresh_folder("p");
    write_text(project / "scene.usda", "#usda 1.0\ndef Xform \"World\" {}\n");
    const auto workspace = project / ".derived" / "workspaces" / "main";
    write_text(workspace / "edit.usda", "#usda 1.0\n(\n    subLayers = [@notes.usda@]\n)\nover \"World\" { custom int x = 1 }\n");
    write_text(workspace / "notes.usda", "#usda 1.0\n");
    // From .derived/workspaces/main the three steps up lead to the project folder, so the second
    // sublayer is the project's own scene.usda. The edit layer is listed first and is therefore
    // the stronger one.
    write_text(workspace / "composed.usda",
               "#usda 1.0\n(\n    subLayers = [@edit.usda@, @../../../scene.usda@]\n)\n");
    const InspectorRun run = run_inspector({(workspace / "composed.usda").string()}, project);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    EXPECT_EQ(report["sceneUri"], (project / "scene.usda").string());
    // Of the four layers in the stack, the composed root, the edit layer and the base scene are
    // not listed. What remains is the edit layer's own sublayer, which starts at depth 0 and is
    // not marked as root.
    ASSERT_EQ(report["layers"].size(), 1u);
    EXPECT_EQ(report["layers"][0]["name"], "notes.usda");
    EXPECT_EQ(report["layers"][0]["depth"], 0);
    EXPECT_EQ(report["layers"][0]["root"], false);
    const json* world = find_prim(report, "/World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ((*world)["overrideLayer"], (workspace / "edit.usda").string());
    // No active layer was passed. For an ordinary scene the root layer is then the active one, but
    // here the edit layer has to take that place, or this mark would be false.
    EXPECT_EQ((*world)["overriddenInActiveLayer"], true);
}

// Each scene settles one condition: alone.usda has prims and no sublayers and gives true,
// empty.usda has no sublayers but no prims either, and scene.usda has prims but already has
// sublayers.
TEST(StageReportTest, ALoneRootLayerWithPrimsAsksForALayerStack) {
    const auto folder = fresh_folder("scene");
    write_text(folder / "alone.usda", "#usda 1.0\ndef Xform \"World\" {}\n");
    write_text(folder / "empty.usda", "#usda 1.0\n");
    write_layered_scene(folder, "");
    const struct {
        const char* scene;
        bool expected;
    } cases[] = {{"alone.usda", true}, {"empty.usda", false}, {"scene.usda", false}};
    for (const auto& c : cases) {
        const InspectorRun run = run_inspector({c.scene}, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(parse_record(run)["requiresLayerStackInitialization"], c.expected) << c.scene;
    }
}

TEST(StageReportTest, InstancesArePresentWithoutTheirPrototypesChildren) {
    const auto folder = fresh_folder("scene");
    // A takes its child C from B through the reference, so C may be listed below B but not below
    // the instance. P's payload file does not exist; the scene must still open, and Q is left out
    // even though it is written in this very file.
    write_text(folder / "s.usda",
               "#usda 1.0\ndef Xform \"A\" (instanceable = true\n    references = </B>) {}\n"
               "def Xform \"B\" { def Xform \"C\" {} }\n"
               "def Xform \"P\" (payload = @missing.usda@) { def Xform \"Q\" {} }\n");
    const InspectorRun run = run_inspector({"s.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    EXPECT_EQ(paths_of(report["prims"]), (std::vector<std::string>{"/A", "/B", "/B/C", "/P"}));
    const json& instance = report["rootPrims"][0];
    // Badges are compared as arrays, so their order counts: "reference" comes before "instance".
    EXPECT_EQ(instance["badges"], json({"reference", "instance"}));
    EXPECT_EQ(instance["instanceable"], true);
    EXPECT_EQ(instance["children"], json::array());
    const json& payload = report["rootPrims"][2];
    EXPECT_EQ(payload["badges"], json({"payload"}));
    EXPECT_EQ(payload["instanceable"], false);
    EXPECT_EQ(payload["children"], json::array());
}

TEST(StageReportTest, TextsAreEscapedAndBadUtf8IsReplaced) {
    const auto folder = fresh_folder("scene");
    write_text(folder / "s.usda", "#usda 1.0\ndef Xform \"World\"\n{\n    custom string note = \"a\\tb\\nc\\xff\"\n}\n");
    const InspectorRun run = run_inspector({"s.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("value":"a\u0009b\nc\ufffd")"), std::string::npos) << run.out;
    const json report = parse_record(run);
    EXPECT_EQ(report["prims"][0]["attributes"][0]["value"], "a\tb\nc\xEF\xBF\xBD");
}

TEST(StageReportTest, ProfileLinesFollowThePhasesWhateverTheValue) {
    const auto folder = fresh_folder("scene");
    write_text(folder / "s.usda", "#usda 1.0\ndef Xform \"World\" {}\n");
    // Being set is what turns profiling on: an empty value and "0" both give the lines. Only the
    // run at the end, which passes no setting, must leave standard error empty.
    for (const std::string setting : {"TOVEL_PROFILE_STAGE=", "TOVEL_PROFILE_STAGE=0"}) {
        const InspectorRun run = run_inspector({"s.usda"}, folder, {setting});
        ASSERT_EQ(run.status, 0);
        std::vector<std::string> phases, loader_phases;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("source_scene_profile phase=", 0) == 0) {
                // The loader's lines all come before the report's first.
                EXPECT_TRUE(phases.empty()) << line;
                // 27 is the length of the prefix matched above, so the phase runs from there to
                // the next space. The other kind of line has a prefix of 20: in "stage_profile
                // phase=write_json elapsed_ms=3" the space is found at 30, and the 10 characters
                // from 20 are "write_json". Changing a prefix means changing its number everywhere
                // it is used.
                loader_phases.push_back(line.substr(27, line.find(' ', 27) - 27));
                continue;
            }
            if (line.rfind("stage_profile phase=", 0) != 0) continue;
            const auto space = line.find(' ', 20);
            phases.push_back(line.substr(20, space - 20));
            EXPECT_EQ(line.substr(space, 12), " elapsed_ms=");
        }
        EXPECT_EQ(phases, (std::vector<std::string>{"load_source_scene", "prewarm_asset_sources",
                                                    "build_asset_metadata", "open_inspection_stage",
                                                    "build_hierarchy", "build_prim_details", "write_json"}));
        EXPECT_EQ(loader_phases,
                  (std::vector<std::string>{"open_stage", "collect_scene_prims", "attach_project_catalog",
                                            "prewarm_skerry_asset_hashes", "attach_mesh_recipe_hashes",
                                            "attach_script_dependencies", "attach_cached_dependencies",
                                            "resolve_material_textures", "attach_cached_manifests",
                                            "attach_store_previews"}));
    }
    EXPECT_EQ(run_inspector({"s.usda"}, folder).err, "");
}

TEST(StageReportTest, DeepNamespacesAndLongReferenceChainsGiveAWellFormedRecord) {
    const auto folder = fresh_folder("scene");
    constexpr int chain = 130;  // longer than composition follows
    constexpr int depth = 190;
    std::string text = "#usda 1.0\n";
    for (int i = 0; i < chain; ++i) {
        // Each R refers to the next, and the last one to an R130 that is not there. Each also
        // defines its own C, and a C that arrives through the reference merges with it by name, so
        // every R has one child however far the chain is followed.
        text += "def Xform \"R" + std::to_string(i) + "\" (references = </R" + std::to_string(i + 1) +
                ">) { def Xform \"C\" {} }\n";
    }
    for (int i = 0; i < depth; ++i) text += "def Xform \"N\" {\n";
    text += std::string(depth, '}') + "\n";
    write_text(folder / "deep.usda", text);
    const InspectorRun run = run_inspector({"deep.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    // 130 roots with one child each and 190 nested prims make 2 * 130 + 190 = 450. The broken end
    // of the chain and the references left unfollowed must neither lose a prim nor change the exit
    // status.
    EXPECT_EQ(report["prims"].size(), static_cast<std::size_t>(2 * chain + depth));
    const json* deepest = &report["rootPrims"].back();
    int levels = 1;
    // Each N has at most one child, so following the first child reaches the bottom. The count
    // starts at 1 for the root N and must end at 190.
    while (!(*deepest)["children"].empty()) {
        deepest = &(*deepest)["children"][0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(report["prims"][0]["badges"], json({"reference"}));
}

TEST(StageReportTest, ComponentPropertiesCarryTheOverridesOfTheirComponentPrims) {
    const auto folder = fresh_folder("scene");
    write_text(folder / "scene.usda",
               "#usda 1.0\n(\n    subLayers = [@edit.usda@]\n)\n"
               "def Xform \"World\"\n{\n    def Xform \"Lamp\"\n    {\n        custom bool tovel:entity = true\n"
               "        def \"TovelComponents\"\n        {\n            def \"Light\"\n            {\n"
               "                custom float tovel:intensity = 2\n                custom float tovel:range = 3\n"
               "            }\n        }\n    }\n}\n");
    write_text(folder / "edit.usda",
               "#usda 1.0\nover \"World\" { over \"Lamp\" { over \"TovelComponents\" { over \"Light\" {\n"
               "    custom float tovel:color = 1\n} } } }\n");
    const std::string edit = (folder / "edit.usda").string();
    const InspectorRun run = run_inspector({"scene.usda", "--active-layer", edit}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    const json* lamp = find_prim(report, "/World/Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ((*lamp)["badges"], json({"entity"}));
    EXPECT_EQ((*lamp)["entityPath"], "/World/Lamp");
    json light;
    for (const json& component : (*lamp)["components"]) {
        if (component["type"] == "Light") light = component;
    }
    ASSERT_FALSE(light.is_null()) << (*lamp)["components"].dump();
    // Looking up a name that was not reported gives a null value in this map, so a missing
    // property shows up as a failed comparison rather than stopping the test.
    std::map<std::string, json> properties;
    for (const json& property : light["properties"]) properties[property["name"]] = property;
    EXPECT_EQ(properties["intensity"]["value"], "2");
    // A single opinion is not always an override. This one lies in the root layer, which is not
    // the active layer here, and gives false; the color below has its single opinion in the active
    // edit.usda and gives true. The layer holding the opinion is named in both cases.
    EXPECT_EQ(properties["intensity"]["overridden"], false);
    EXPECT_EQ(properties["intensity"]["overrideLayer"], (folder / "scene.usda").string());
    EXPECT_EQ(properties["intensity"]["control"], "slider");
    // The scene writes no `kind`, so the component reports the property without a layer.
    EXPECT_EQ(properties["kind"]["overrideLayer"], "");
    // tovel:color holds a float, not a float3: the record keeps the default
    // colour, while the attribute's only opinion lies in the active layer.
    EXPECT_EQ(properties["color"]["value"], "1,1,1");
    EXPECT_EQ(properties["color"]["overridden"], true);
    EXPECT_EQ(properties["color"]["overriddenInActiveLayer"], true);
    EXPECT_EQ(properties["color"]["overrideLayerName"], "edit.usda");
}

TEST(StageReportTest, CartItemsGatherStoreUsesOfEntityComponents) {
    const auto folder = fresh_folder("scene");
    std::string scene = "#usda 1.0\ndef Xform \"World\"\n{\n";
    // Two entities use the same item and must end up in one cart entry. The third address has
    // nothing after its scheme, so no catalog item can supply its name.
    const char* uses[][2] = {{"Crate", "tovel-store://mesh/beveled-crate"},
                             {"Marker", "tovel-store://mesh/beveled-crate"},
                             {"Odd", "tovel-store://"}};
    for (const auto& use : uses) {
        scene += std::string("    def Xform \"") + use[0] + "\"\n    {\n        custom bool tovel:entity = true\n"
                 "        def \"TovelComponents\" { def \"MeshCollider\" { custom string tovel:assetPath = \"" +
                 use[1] + "\" } }\n    }\n";
    }
    scene += "}\n";
    write_text(folder / "s.usda", scene);
    const InspectorRun run = run_inspector({"s.usda"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = parse_record(run);
    // The first entry takes its name and kind from the catalog and lists its two users in scene
    // order, each as the entity's path, the component and the property. The second falls back to
    // the address as its name and to "asset:mesh" as its kind, so an unknown item is still shown.
    EXPECT_EQ(report["cartItems"],
              json::parse(R"([{"uri":"tovel-store://mesh/beveled-crate","name":"Beveled Crate","kind":"mesh","price":0,)"
                          R"("usages":["/World/Crate MeshCollider.asset","/World/Marker MeshCollider.asset"]},)"
                          R"({"uri":"tovel-store://","name":"tovel-store://","kind":"asset:mesh","price":0,)"
                          R"("usages":["/World/Odd MeshCollider.asset"]}])"));
}

TEST(StageReportTest, UiComponentsAreReadAndOneOverItsLimitIsLeftOutWithALine) {
    const auto folder = fresh_folder("scene");
    // This is 1024 * 1024 + 1 characters, long enough to put the UiText below over its limit.
    const std::string huge(1048577, 'x');
    write_text(folder / "s.usda",
               "#usda 1.0\ndef Xform \"World\"\n{\n    def Xform \"Hud\"\n    {\n        custom bool tovel:entity = true\n"
               "        def \"TovelComponents\"\n        {\n"
               "            def \"UiLayout\" { custom float tovel:width = 50\n"
               "                custom token tovel:widthUnit = \"percent\"\n"
               "                custom token tovel:direction = \"Row\" }\n"
               "            def \"UiText\" { custom string tovel:text = \"" + huge + "\" }\n"
               "            def \"Label\" { custom token tovel:componentType = \"UiText\" }\n"
               "        }\n    }\n}\n");
    const InspectorRun run = run_inspector({"s.usda"}, folder);
    // The failure message is cut to 300 characters, because the output could carry the huge text.
    ASSERT_EQ(run.status, 0) << run.out.substr(0, 300);
    EXPECT_NE(run.err.find("prim /World/Hud/TovelComponents/UiText: "), std::string::npos) << run.err;
    // One line break means one message, so the other components of the entity are read without
    // complaint.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    const json report = parse_record(run);
    const json* hud = find_prim(report, "/World/Hud");
    ASSERT_NE(hud, nullptr);
    std::vector<std::string> types;
    std::map<std::string, std::string> layout;
    std::map<std::string, std::string> text;
    for (const json& component : (*hud)["components"]) {
        types.push_back(component["type"]);
        // Only UiLayout goes into its own map. The properties of every other component, Transform
        // included, share `text`, where a later one of the same name replaces an earlier one.
        for (const json& property : component["properties"]) {
            (component["type"] == "UiLayout" ? layout : text)[property["name"]] = property["value"];
        }
    }
    // The UiText here comes from the prim Label, whose tovel:componentType overrides its name. The
    // prim that is itself called UiText was left out, and Transform is reported although the scene
    // does not write one.
    EXPECT_EQ(types, (std::vector<std::string>{"UiLayout", "UiText", "Transform"}));
    EXPECT_EQ(layout["width"], "50");
    EXPECT_EQ(layout["widthUnit"], "percent");
    // The scene writes "Row" with a capital letter, and that spelling is not taken as a row.
    // `align` below is not written at all and gets its default.
    EXPECT_EQ(layout["direction"], "column");
    EXPECT_EQ(layout["align"], "stretch");
    // Label sets no text, so this is the default. It also shows that the long text was dropped and
    // not cut short.
    EXPECT_EQ(text["text"], "Text");
    EXPECT_EQ(text["fontSize"], "18");
    EXPECT_EQ(text["verticalAlign"], "center");
}

// Script sources are read only inside the scene's project scope, only as
// regular files, and only as far as the declaration bounds allow.
TEST(StageReportTest, ScriptSchemasComeOnlyFromBoundedSourcesInsideTheScope) {
    const auto root = fresh_folder("root");
    const auto project = root / "Game.tovelproject";
    // The same text as inside.lua, so only the place of the file can explain why one gives a
    // property and the other none.
    write_text(root / "outside.lua", "return { properties = { speed = { type = 'number', default = 3 } } }");
    write_text(project / "Scripts" / "inside.lua", "return { properties = { speed = { type = 'number', default = 3 } } }");
    // This script never returns by itself. The run only ends if evaluating a declaration is
    // bounded, and it must then end with no properties rather than fail the report.
    write_text(project / "Scripts" / "forever.lua", "while true do end");
    ASSERT_EQ(::mkfifo((project / "Scripts" / "pipe.lua").c_str(), 0600), 0);
    // The link has a name inside Scripts but leads to outside.lua, so checking the path as written
    // would let it through; where it leads has to be looked at.
    std::filesystem::create_symlink(root / "outside.lua", project / "Scripts" / "link.lua");
    std::string scene = "#usda 1.0\ndef Xform \"World\"\n{\n    def Xform \"TovelAssets\"\n    {\n";
    for (const char* name : {"inside", "outside", "forever", "pipe", "link"}) {
        // Sources are resolved from the Scenes folder: one step up is the project, two steps up is
        // the folder around it, where outside.lua lies.
        const std::string file = std::string(name) == "outside" ? "../../outside.lua" : std::string("../Scripts/") + name + ".lua";
        scene += std::string("        def \"") + name + "\" { custom token tovel:assetType = \"script\"\n"
                 "            custom asset tovel:source = @" + file + "@ }\n";
    }
    scene += "    }\n}\n";
    write_text(project / "Scenes" / "Main.usda", scene);
    write_text(project / "project.json", "{\"mainScene\": \"Scenes/Main.usda\"}");
    const InspectorRun run = run_inspector({project.string()}, project);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::map<std::string, std::size_t> declared;
    const json report = parse_record(run);
    for (const json& asset : report["assets"]) declared[asset["name"]] = asset["scriptProperties"].size();
    // The project's catalog adds the regular files of its Scripts folder
    // under their own names, read by the same rules; a link that leads out of
    // the project is not one of its files, so no "scripts.link" is added.
    EXPECT_EQ(declared, (std::map<std::string, std::size_t>{{"inside", 1},
                                                            {"outside", 0},
                                                            {"forever", 0},
                                                            {"pipe", 0},
                                                            {"link", 0},
                                                            {"scripts.inside", 1},
                                                            {"scripts.forever", 0}}));
}

}  // namespace
}  // namespace tovel

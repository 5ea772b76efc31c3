/*
 * Checks the summary as exact text, because its layout is what a person reads. One recorded
 * inspection serves as the realistic case: it is summarized whole, under different bases, with
 * single members spoiled, and through the program's command line. Small records built in place
 * cover the states and the empty stage. The expected text of the recorded case is shared by the
 * direct call and the program, so a change of layout has to be made there once for both.
 */
#include "tools/usd_inspector/summary/inspection_summary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tovel {
namespace {

using nlohmann::json;

const std::filesystem::path fixtures = TOVEL_INSPECTION_FIXTURES;
// The fixture is the inspector's record of samples/Garden.tovelproject with
// the checkout's path replaced by this one.
const std::string garden = "/checkout/samples/Garden.tovelproject";

// A file that does not open gives an empty string, so a missing fixture shows up as "the record is
// not JSON" rather than as a file error.
std::string read_fixture(const std::string& name) {
    std::ifstream in(fixtures / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Prims are indented two spaces per level, starting at one level. The kind column is as wide as
// the longest kind plus two: "material" has 8 letters, so "mesh" is followed by 8 - 4 + 2 = 6
// spaces. The script's source does not start with '/', so it stands as the record wrote it, even
// with a base.
const std::string garden_summary =
    "layer stack: Scenes/Main.usda (root), Scenes/Lighting.usda\n"
    "prims:\n"
    "  /World  Xform\n"
    "    /World/Sun  DistantLight  [Transform, Light]\n"
    "    /World/Crate  Cube  [Transform, RenderShape]\n"
    "    /World/Ground  Mesh  [Transform, MeshAsset, MaterialBinding]\n"
    "    /World/Spinner  Xform  [RenderShape, Script: scripts.Spin, Transform]\n"
    "    /World/MainCamera  Camera  [Transform, Camera]\n"
    "    /World/Looks  Scope\n"
    "      /World/Looks/Checker  Material\n"
    "        /World/Looks/Checker/Surface  Shader\n"
    "        /World/Looks/Checker/Texture  Shader\n"
    "        /World/Looks/Checker/StReader  Shader\n"
    "cooked assets:\n"
    "  material  /World/Looks/Checker  base color texture Textures/checker.png\n"
    "  mesh      /World/Ground  bounds 8 x 0.001 x 8, material slot Checker -> /World/Looks/Checker\n"
    "  script    scripts.Spin (../Scripts/Spin.lua)  properties speed = 45, clockwise = true\n"
    "  texture   Textures/checker.png\n"
    "left out here: attributes and component properties, the component catalog (19 types), the store catalog "
    "(21 items)\n";

TEST(InspectionSummaryTest, TheGardenRecordReadsAsItsLayersPrimsAndAssets) {
    EXPECT_EQ(summarize_inspection(read_fixture("garden-inspection.json"), garden), garden_summary);
}

// Only paths that really lie below the base are shortened; prim paths and
// paths the scene wrote relative to its layer stand as they are.
TEST(InspectionSummaryTest, PathsAreShortenedOnlyBelowTheBase) {
    struct Case {
        std::string base;
        std::string layer_line;
        std::string texture_line;
    };
    const std::string absolute_layers = "layer stack: " + garden + "/Scenes/Main.usda (root), " + garden +
                                        "/Scenes/Lighting.usda\n";
    const std::string absolute_texture = "  texture   " + garden + "/Textures/checker.png\n";
    const std::string short_layers = "layer stack: Scenes/Main.usda (root), Scenes/Lighting.usda\n";
    const std::string short_texture = "  texture   Textures/checker.png\n";
    // A trailing slash and a "." in the base are normalized away. "/checkout/samples/Garden" is a
    // prefix of the text but not a parent folder: the relative path would start with "..", so the
    // full path stays. With the Scenes folder as base the layers shorten, while the texture, which
    // lies beside that folder, does not. A relative base has no relation to an absolute path and
    // shortens nothing.
    const std::vector<Case> cases = {
        {"", absolute_layers, absolute_texture},
        {garden + "/", short_layers, short_texture},
        {"/checkout/samples/./Garden.tovelproject", short_layers, short_texture},
        {"/checkout/samples/Garden", absolute_layers, absolute_texture},
        {"/checkout/samples/Garden.tovelproject/Scenes", "layer stack: Main.usda (root), Lighting.usda\n",
         absolute_texture},
        {"relative/folder", absolute_layers, absolute_texture},
    };
    const std::string record = read_fixture("garden-inspection.json");
    for (const Case& c : cases) {
        const std::string summary = summarize_inspection(record, c.base);
        // The layer stack is the first line of a summary; the + 1 keeps its line end for the
        // comparison.
        EXPECT_EQ(summary.substr(0, summary.find('\n') + 1), c.layer_line) << c.base;
        EXPECT_NE(summary.find(c.texture_line), std::string::npos) << c.base << "\n" << summary;
        // The leading spaces match the end of the deeper indentation, so this finds the tree line
        // at whatever depth it stands.
        EXPECT_NE(summary.find("  /World/Looks/Checker  Material\n"), std::string::npos) << c.base;
    }
}

json prim(const std::string& path, const std::string& type, json children, bool active = true, bool defined = true) {
    // nlohmann::json makes an object of a braced list when each entry is a pair starting with a
    // string, as here. The summary does not read "badges"; members it does not know are ignored.
    return {{"path", path},         {"typeName", type}, {"active", active},
            {"defined", defined},   {"badges", json::array()}, {"children", std::move(children)}};
}

json component(const std::string& type, const std::string& label, bool enabled) {
    return {{"type", type}, {"label", label}, {"enabled", enabled}, {"properties", json::array()}};
}

// The marks a record can carry: a muted layer, an over, an inactive prim, a
// disabled component, a component without a label, a slot without a
// material, an asset kind the summary has no details for.
TEST(InspectionSummaryTest, MarksEveryStateTheRecordCarries) {
    // Components are joined to the tree by path, so "/A", which has no entry in "prims", gets no
    // list. The mesh comes before the audio asset here to show that the output is sorted by kind.
    const json record = {
        {"layers",
         {{{"identifier", "/p/Main.usda"}, {"root", true}, {"muted", false}},
          {{"identifier", "/p/Old.usda"}, {"root", false}, {"muted", true}}}},
        {"rootPrims",
         {prim("/A", "", {prim("/A/B", "Mesh", {prim("/A/B/C", "Sphere", json::array(), false)}, true, false)})}},
        {"prims",
         {{{"path", "/A/B"},
           {"components", {component("Transform", "Transform", true), component("Light", "Light", false)}}},
          {{"path", "/A/B/C"}, {"components", {component("RenderShape", "", true)}}}}},
        {"assets",
         {{{"kind", "mesh"},
           {"path", "/A/B"},
           {"name", "B"},
           {"materialSlots", {{{"name", "side"}, {"material", ""}}}}},
          {{"kind", "audio"}, {"path", "/p/Sounds/hit.ogg"}, {"name", "hit"}}}},
    };
    // "/A/B" also starts with '/' but does not lie below "/p", so it is not shortened. Without
    // catalog members in the record, the last line gives no counts.
    EXPECT_EQ(summarize_inspection(record.dump(), "/p"),
              "layer stack: Main.usda (root), Old.usda (muted)\n"
              "prims:\n"
              "  /A  untyped\n"
              "    /A/B  Mesh  (over)  [Transform, Light (disabled)]\n"
              "      /A/B/C  Sphere  (inactive)  [RenderShape]\n"
              "cooked assets:\n"
              "  audio  Sounds/hit.ogg\n"
              "  mesh   /A/B  material slot side -> none\n"
              "left out here: attributes and component properties\n");
}

// The four arrays have to be present even when they are empty; leaving one out is an error, not an
// empty stage.
TEST(InspectionSummaryTest, AnEmptyStageSaysSo) {
    const json record = {{"layers", json::array()},
                         {"rootPrims", json::array()},
                         {"prims", json::array()},
                         {"assets", json::array()}};
    EXPECT_EQ(summarize_inspection(record.dump(), ""),
              "layer stack: none\nprims: none\ncooked assets: none\n"
              "left out here: attributes and component properties\n");
}

TEST(InspectionSummaryTest, ARecordOfAnotherShapeIsRefusedNamingTheMember) {
    const std::string garden_record = read_fixture("garden-inspection.json");
    json wrong_components = json::parse(garden_record);
    // Each copy is spoiled in one place only, so the message can come from that place alone.
    wrong_components["prims"][1]["components"] = "Transform";
    json nested_not_object = json::parse(garden_record);
    // The walk carries each prim's name down with it, which is how the message can spell out the
    // whole way to a nested entry.
    nested_not_object["rootPrims"][0]["children"][5]["children"][0] = 7;
    json text_bounds = json::parse(garden_record);
    // Bounds are read wherever the member is present, whatever the asset's kind, so the first
    // asset serves. The 8 passes and "thin" is refused.
    text_bounds["assets"][0]["boundsDimensions"] = {8, "thin", 8};
    json no_layers = json::parse(garden_record);
    no_layers.erase("layers");
    struct Case {
        std::string record;
        std::string message;
    };
    // Text that does not parse and text cut off halfway get the same message. The refusal record
    // has no layers either, yet the inspector's message wins because "accepted" is looked at
    // first.
    const std::vector<Case> cases = {
        {"", "the record is not JSON"},
        {garden_record.substr(0, garden_record.size() / 2), "the record is not JSON"},
        {"[1,2]", "the record is not a JSON object"},
        {R"({"accepted":false,"message":"OpenUSD could not open scene: --help"})",
         "the inspector refused: OpenUSD could not open scene: --help"},
        {no_layers.dump(), "the record's layers is missing or not an array"},
        {wrong_components.dump(), "the record's prims[1].components is missing or not an array"},
        {nested_not_object.dump(), "the record's rootPrims[0].children[5].children[0] is not an object"},
        {text_bounds.dump(), "the record's assets[0].boundsDimensions is not an array of numbers"},
    };
    for (const Case& c : cases) {
        // Only std::runtime_error is caught: a type error from the JSON library is not one, so it
        // would escape and fail the test.
        try {
            (void)summarize_inspection(c.record, garden);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(InspectionSummaryTest, TheProgramAnswersEachCommandLine) {
    // The cases hold string_views into these strings, so they have to outlive the loop below.
    const std::string record = (fixtures / "garden-inspection.json").string();
    const std::string missing = (fixtures / "no-such-record.json").string();
    const std::string usage(inspection_summary_usage);
    struct Case {
        std::vector<std::string_view> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // "-h" answers before the record after it is opened. After "--base", "--help" counts as a
    // missing folder, so the result is 2 and not the usage with 0.
    const std::vector<Case> cases = {
        {{"--base", garden, record}, 0, garden_summary, ""},
        {{record, "--base", garden}, 0, garden_summary, ""},
        {{"--help"}, 0, usage, ""},
        {{"-h", record}, 0, usage, ""},
        {{"--no-such-option", record}, 2, "", "tovel_inspection_summary: unknown option --no-such-option\n" + usage},
        {{record, "--base"}, 2, "", "tovel_inspection_summary: --base needs a folder\n" + usage},
        {{"--base", "--help", record}, 2, "", "tovel_inspection_summary: --base needs a folder\n" + usage},
        {{}, 2, "", "tovel_inspection_summary: give one record file\n" + usage},
        {{record, record}, 2, "", "tovel_inspection_summary: give one record file\n" + usage},
        {{missing}, 1, "", "tovel_inspection_summary: " + missing + ": cannot read the file\n"},
    };
    // Fresh streams for each case, both compared whole, so text on the wrong stream fails as well.
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_inspection_summary(c.arguments, out, err), c.status) << err.str();
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

}  // namespace
}  // namespace tovel

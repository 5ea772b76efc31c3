/*
 * Feeds argument lists, without the program name, to the command line functions and compares the
 * results; no scene or mesh file is opened. Tables cover how the leading arguments pick a mode,
 * which first words ask for help or are refused, and how asset ids are read. The remaining tests
 * follow the option scans, where a word can be a flag, the value of the word before it, or
 * something to skip.
 */
#include "tools/usd_inspector/inspector/command_line.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

TEST(InspectorCommandLineTest, FirstArgumentsChooseTheMode) {
    using M = InspectorMode;
    // Two shapes are covered: a scene path followed by a mode word, and a mode word followed by
    // its own operands. In the second shape the path is the second argument, so --derived-asset
    // proj 5 gives path proj and id 5.
    const struct {
        std::vector<std::string> arguments;
        InspectorMode mode;
        std::string path;
        std::string asset_id;
    } cases[] = {
        {{}, M::usage, "", ""},
        {{"s.usda"}, M::report, "s.usda", ""},
        {{"s.usda", "--mesh"}, M::report, "s.usda", ""},  // a mode word without its id is no mode
        {{"s.usda", "--mesh", "7"}, M::mesh, "s.usda", "7"},
        {{"s.usda", "--mesh-blob", "8"}, M::mesh_blob, "s.usda", "8"},
        {{"s.usda", "--texture-blob", "0042"}, M::texture_blob, "s.usda", "0042"},
        {{"s.usda", "--font-blob", "9"}, M::font_blob, "s.usda", "9"},
        {{"s.usda", "--refresh-dependencies", "3"}, M::refresh_dependencies, "s.usda", "3"},
        {{"s.usda", "--refresh-all-dependencies"}, M::refresh_all_dependencies, "s.usda", ""},
        {{"s.usda", "--no-asset-cook", "--mesh", "7"}, M::report, "s.usda", ""},  // only the second argument
        {{"s.usda", "--MESH", "7"}, M::report, "s.usda", ""},
        {{"--derived-asset", "proj", "5"}, M::derived_asset, "proj", "5"},
        {{"--derived-asset", "proj"}, M::report, "--derived-asset", ""},  // falls through to a scene path
        {{"--warm-usdz", "x.usdz"}, M::warm_usdz, "x.usdz", ""},
        {{"--mesh-file", "m.obj"}, M::mesh_file, "m.obj", ""},
    };
    for (const auto& c : cases) {
        const InspectorRequest request = parse_inspector_command_line(c.arguments);
        EXPECT_EQ(request.mode, c.mode) << testing::PrintToString(c.arguments);
        EXPECT_EQ(request.path, c.path);
        // The id is still text at this stage: 0042 keeps its zeros, and turning it into a number
        // is a separate step.
        EXPECT_EQ(request.asset_id_text, c.asset_id);
    }
    // The mode word alone still parses; has_path is what tells a run that its file was not given.
    EXPECT_FALSE(parse_inspector_command_line({"--warm-usdz"}).has_path);
    EXPECT_FALSE(parse_inspector_command_line({"--mesh-file"}).has_path);
}

// The first argument is where help is asked for and where an option word
// would otherwise be opened as a scene.
TEST(InspectorCommandLineTest, HelpAndOptionWordsInTheScenePlace) {
    // Help and a problem are separate answers: -h asks for help and is not reported as an unknown
    // option. A lone dash is not treated as an option word either.
    const struct {
        std::vector<std::string> arguments;
        bool help;
        std::string problem;
    } cases[] = {
        {{"--help"}, true, ""},
        {{"-h", "s.usda"}, true, ""},
        {{"s.usda", "--help"}, false, ""},  // an unknown word after the scene is skipped
        {{}, false, ""},
        {{"s.usda"}, false, ""},
        {{"-"}, false, ""},
        {{"--warm-usdz"}, false, ""},              // refused by its own run mode
        {{"--derived-asset", "proj"}, false, ""},  // a form word, even when it falls through
        {{"--no-such-option"}, false, "tovel_usd_inspector: unknown option --no-such-option"},
        {{"--no-asset-cook", "s.usda"}, false, "tovel_usd_inspector: unknown option --no-asset-cook"},
        {{"-x"}, false, "tovel_usd_inspector: unknown option -x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inspector_help_requested(c.arguments), c.help) << testing::PrintToString(c.arguments);
        // No problem is an empty optional, which value_or turns into the empty text used in the
        // table.
        EXPECT_EQ(inspector_command_line_problem(c.arguments).value_or(""), c.problem)
            << testing::PrintToString(c.arguments);
    }
    const std::string help = inspector_help_text();
    // The help text has to begin with the usage text, so a change to one must be carried into the
    // other.
    EXPECT_TRUE(help.starts_with(inspector_usage_text())) << help;
    for (const char* word : {"--mesh-file <file>", "--warm-usdz <file>", "--derived-asset <project-folder> <asset-id>",
                             "--mesh <asset-id>", "--refresh-all-dependencies", "--active-layer <identifier>",
                             "--no-asset-cook", "--streaming-stage", "--store-project-root <folder>",
                             "--content-url-prefix <prefix>", "--asset-name <name>",
                             "--source-content-identity <identity>", "--metadata-only", "--preview-colors",
                             "--payload-out <file>", "-h, --help"}) {
        // Looks for each option spelled together with its operand; the order and the descriptions
        // are not fixed by this test.
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

TEST(InspectorCommandLineTest, SceneOptionsTakeValuesOnlyWhenOneFollows) {
    auto options = [](std::vector<std::string> arguments) {
        return parse_inspector_command_line(arguments).scene;
    };
    // The word after --active-layer is its value even if it looks like an option. It is used up by
    // that, so the flag on the next line stays false.
    EXPECT_EQ(options({"s", "--active-layer", "--no-asset-cook"}).active_layer, "--no-asset-cook");
    EXPECT_FALSE(options({"s", "--active-layer", "--no-asset-cook"}).no_asset_cook);
    // As the last word it has no value to take, and the field stays empty without an error.
    EXPECT_EQ(options({"s", "--active-layer"}).active_layer, "");
    // A repeated option overwrites the earlier value, so the last one wins.
    EXPECT_EQ(options({"s", "--active-layer", "a", "--active-layer", "b"}).active_layer, "b");
    // The scan also passes over the mode word, its id 4 and the unknown word junk, and still finds
    // the options behind them.
    const SceneRunOptions all = options({"s", "--mesh-blob", "4", "junk", "--no-asset-cook", "--streaming-stage",
                                         "--payload-out", "p.bin", "--store-project-root", "root",
                                         "--content-url-prefix", "/c"});
    EXPECT_TRUE(all.no_asset_cook);
    EXPECT_TRUE(all.streaming_stage);
    EXPECT_EQ(all.payload_out, "p.bin");
    EXPECT_EQ(all.store_project_root, "root");
    EXPECT_EQ(all.content_url_prefix, "/c");
    // This prefix holds when the option is not given.
    EXPECT_EQ(options({"s"}).content_url_prefix, "/api/content");
}

TEST(InspectorCommandLineTest, MeshFileOptionsAreScannedFromTheThirdArgument) {
    // The word in the file place is taken as the path even though it is spelled like an option, so
    // the scan starts at --preview-colors. The closing --payload-out has no value after it and
    // leaves its field empty.
    const MeshFileRunOptions options =
        parse_inspector_command_line({"--mesh-file", "--metadata-only", "--preview-colors", "--asset-name", "Rock",
                                      "--source-content-identity", "abc", "--mesh-blob", "--payload-out"})
            .mesh_file;
    EXPECT_FALSE(options.metadata_only);  // the second argument is the file
    EXPECT_TRUE(options.preview_colors);
    EXPECT_EQ(options.asset_name, "Rock");
    EXPECT_EQ(options.source_content_identity, "abc");
    EXPECT_TRUE(options.mesh_blob);
    EXPECT_EQ(options.payload_out, "");
}

TEST(InspectorCommandLineTest, AssetIdsReadAsBaseTenWithoutTrailingText) {
    // Leading zeros, a leading space and a plus sign are accepted, and 0042 is 42, not octal. The
    // largest 64-bit value, 18446744073709551615, must survive intact. Zero counts as no id, and
    // anything after the digits refuses the text, even one space.
    const struct {
        const char* text;
        std::optional<std::uint64_t> id;
    } cases[] = {
        {"42", 42},    {"0042", 42},       {" 7", 7},  {"+9", 9}, {"18446744073709551615", 18446744073709551615ull},
        {"0", {}},     {"12abc", {}},      {"", {}},   {" ", {}}, {"abc", {}},
        {"7 ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_command_line_asset_id(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace tovel

/*
 * Runs the parser over short argument lists and checks the resulting options, the help decision
 * and the usage text. The parsing cases go through parse, which puts a program name in front
 * because the parser skips the first argument. The project test builds a real package in the temp
 * directory, so that "--project" has a manifest to resolve.
 */
#include "apps/player/shell/player_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultServer = "https://vorn.example";

PlayerOptions parse(std::vector<std::string_view> arguments) {
    arguments.insert(arguments.begin(), "tovel_runtime_varev");
    return parse_player_options(arguments, kDefaultServer);
}

TEST(PlayerOptions, StartValuesAndNames) {
    const auto options = parse({});
    EXPECT_EQ(options.scene_uri, "demo/hello_world.usda");
    EXPECT_EQ(options.authoring_address, "127.0.0.1:50051");
    EXPECT_EQ(options.client_id, "varev-runtime");
    EXPECT_EQ(options.current_server_url, kDefaultServer);
    EXPECT_FALSE(options.local_development_mode);
    EXPECT_EQ(player_window_title(false), "Vorn Hello World");
    EXPECT_EQ(player_application_name(false), "Vorn Player");
    EXPECT_EQ(player_window_title(true), "Vorn Player (Local)");
    EXPECT_EQ(player_application_name(true), "Vorn Player (Local)");
}

TEST(PlayerOptions, OptionTable) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::function<void(const PlayerOptions&)> check;
    };
    // Each row is parsed into fresh options, so a check sees the start values plus what its own
    // arguments set. The two rows with both workspace spellings swap their order to show that the
    // names share one field and the last one counts.
    const Case cases[] = {
        {{"--scene", "--local-mode"},
         [](const PlayerOptions& o) {
             // The walk takes the next argument as the scene even though it looks like an option.
             EXPECT_EQ(o.scene_uri, "--local-mode");
             // Set by the pre-scan alone, since the walk has already spent this argument as a
             // value.
             EXPECT_TRUE(o.local_development_mode);
         }},
        {{"--address"}, [](const PlayerOptions& o) { EXPECT_EQ(o.authoring_address, "127.0.0.1:50051"); }},
        {{"--address", "node:9000"}, [](const PlayerOptions& o) { EXPECT_EQ(o.authoring_address, "node:9000"); }},
        {{"--ws", "one", "--workspace", "two"}, [](const PlayerOptions& o) { EXPECT_EQ(o.workspace, "two"); }},
        {{"--workspace", "two", "--ws", "one"}, [](const PlayerOptions& o) { EXPECT_EQ(o.workspace, "one"); }},
        {{"--project-id", "p1", "--client-id", "c1", "--tool-mode", "--debug-overlay"},
         [](const PlayerOptions& o) {
             EXPECT_EQ(o.project_id, "p1");
             EXPECT_EQ(o.client_id, "c1");
             EXPECT_TRUE(o.tool_mode);
             EXPECT_TRUE(o.debug_overlay);
         }},
        {{"--project-server-url", "https://other.example"},
         [](const PlayerOptions& o) { EXPECT_EQ(o.current_server_url, "https://other.example"); }},
        {{"--bogus", "value", "--Scene", "x"},
         [](const PlayerOptions& o) { EXPECT_EQ(o.scene_uri, "demo/hello_world.usda"); }},
        {{"--headless", "--frames-dir", "out", "--exit-after-frames", "240"},
         [](const PlayerOptions& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.frames_dir, "out");
             EXPECT_EQ(o.exit_after_frames, 240u);
         }},
        {{"--exit-after-frames", "12x"}, [](const PlayerOptions& o) { EXPECT_EQ(o.exit_after_frames, 0u); }},
        {{"--exit-after-frames", "-1"}, [](const PlayerOptions& o) { EXPECT_EQ(o.exit_after_frames, 0u); }},
        {{"vorn://open?projectId=p1&scene=Scenes/A.usda", "vorn://open?projectId=p2&scene=Scenes/B.usda"},
         [](const PlayerOptions& o) {
             ASSERT_TRUE(o.launch_link.has_value());
             // Both links name a project and a scene; the second replaces the first in the link
             // and in the text.
             EXPECT_EQ(o.launch_link->project_id, "p2");
             EXPECT_EQ(o.launch_url_text, "vorn://open?projectId=p2&scene=Scenes/B.usda");
         }},
        {{"VORN://auth-callback?token=t"},
         [](const PlayerOptions& o) {
             // There is no destination to open, so no launch link is set. The scheme test ignores
             // case, and the text is kept as typed.
             EXPECT_FALSE(o.launch_link.has_value());
             EXPECT_EQ(o.launch_url_text, "VORN://auth-callback?token=t");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        c.check(parse(c.arguments));
    }
}

TEST(PlayerOptions, HelpOnlyWhereAnOptionStandsAndTheUsageListsEveryOption) {
    // The table does not know "--bogus", so the "--help" after it stands in an option's place;
    // after "--scene" or "--ws" such a word is a value.
    const std::vector<std::pair<std::vector<std::string_view>, bool>> cases = {
        {{"tovel_runtime_varev", "--help"}, true},
        {{"tovel_runtime_varev", "--tool-mode", "-h"}, true},
        {{"tovel_runtime_varev", "--bogus", "--help"}, true},
        // The value of an option: a scene that happens to be called -h.
        {{"tovel_runtime_varev", "--scene", "-h"}, false},
        {{"tovel_runtime_varev", "--ws", "--help"}, false},
        // The program name is no option.
        {{"-h"}, false},
        {{"tovel_runtime_varev"}, false},
        {{}, false},
    };
    for (const auto& [arguments, help] : cases) {
        EXPECT_EQ(player_help_requested(arguments), help) << ::testing::PrintToString(arguments);
    }
    const std::string usage = player_usage_text();
    EXPECT_TRUE(usage.starts_with("usage: tovel_runtime_varev ")) << usage;
    for (const char* option :
         {"--scene <", "--project <", "--address <", "--project-id <", "--workspace, --ws <", "--client-id <",
          "--project-server-url <", "--tool-mode", "--debug-overlay", "--local-mode", "--headless", "--frames-dir <",
          "--exit-after-frames <", "--register-url-handler", "-h, --help"}) {
        // The two leading spaces tie the match to the start of a column, not to an option
        // mentioned inside a sentence.
        EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
    }
}

TEST(PlayerOptions, SceneAndProjectOverrideEachOtherInOrder) {
    const fs::path package = fs::temp_directory_path() / ("tovel-options-" + std::to_string(::getpid())) /
                             "Sample.tovelproject";
    fs::create_directories(package / "Scenes");
    std::ofstream(package / "project.json") << R"({"name":"Sample","mainScene":"Scenes/Main.usda"})";
    std::ofstream(package / "Scenes" / "Main.usda") << "#usda 1.0\n";
    // Kept in a named string because the argument lists hold views into it.
    const std::string package_text = package.string();
    // This call and the next differ just in order: both options write scene_uri, so the last one
    // stands.
    const auto project_last = parse({"--scene", "/x/a.usda", "--project", package_text});
    EXPECT_EQ(project_last.scene_uri, (package / "Scenes" / "Main.usda").string());
    const auto scene_last = parse({"--project", package_text, "--scene", "/x/a.usda"});
    EXPECT_EQ(scene_last.scene_uri, "/x/a.usda");
    EXPECT_TRUE(project_last.messages.empty());

    // A package whose manifest cannot be read: one line, start-up goes on.
    fs::remove(package / "project.json");
    // A directory in the manifest's place exists but cannot be read as a file, which makes
    // resolving the scene throw.
    fs::create_directory(package / "project.json");
    const auto broken = parse({"--scene", "/x/a.usda", "--project", package_text});
    // The failed project yields an empty scene, which the parser does not store, so the value from
    // "--scene" stays.
    EXPECT_EQ(broken.scene_uri, "/x/a.usda");
    ASSERT_EQ(broken.messages.size(), 1u);
    // rfind with position 0 tests for a prefix; the exception text after it is left open.
    EXPECT_EQ(broken.messages[0].rfind("Vorn Player: could not read project " + package_text + ": ", 0), 0u)
        << broken.messages[0];
    fs::remove_all(package.parent_path());
}

}  // namespace
}  // namespace tovel::runtime

/*
 * Pins the tool client's command line and its JSON output. The argument tests feed word lists
 * through the real parser, then walk its option table, so that the help text and the parser cannot
 * drift apart unnoticed. The JSON tests fill transport structs and compare whole lines, which
 * fixes key order, escaping and the form of empty values. No server is contacted; everything runs
 * on values built in the tests.
 */
#include "tools/clients/tool_client_arguments.hpp"
#include "tools/clients/tool_client_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {
namespace {

// Takes a vector because a braced list of words converts to one, while a C++20 span cannot be
// built from a braced list. The views point at string literals, so they outlive the call.
std::optional<ToolClientSettings> parse(const std::vector<std::string_view>& arguments) {
    return parse_tool_client_arguments(arguments);
}

TEST(ToolClientArguments, DefaultsValuesAndRepeats) {
    const auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->address, "127.0.0.1:50051");
    EXPECT_EQ(defaults->client_id, "tovel-tool-client");
    EXPECT_TRUE(defaults->selected_paths.empty());
    EXPECT_FALSE(defaults->watch || defaults->json_lines || defaults->watch_only());

    // Two options are repeated on purpose: "--address" ends as "h:2" because a plain value is
    // overwritten, while "--select" keeps both paths in the order given. Having selected paths
    // also makes watch_only() false although "--watch" is present.
    const auto full = parse({"--select", "/World/A", "--address", "h:1", "--client-id", "c", "--display-name", "Ann",
                             "--color", "#ff0000", "--scene", "s.usda", "--ws", "main", "--activeLayer", "L1",
                             "--select", "/World/B", "--watch", "--json-lines", "--address", "h:2"});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->address, "h:2");
    EXPECT_EQ(full->client_id, "c");
    EXPECT_EQ(full->display_name, "Ann");
    EXPECT_EQ(full->color, "#ff0000");
    EXPECT_EQ(full->scene, "s.usda");
    EXPECT_EQ(full->workspace, "main");
    EXPECT_EQ(full->active_layer, "L1");
    EXPECT_EQ(full->selected_paths, (std::vector<std::string>{"/World/A", "/World/B"}));
    EXPECT_TRUE(full->watch && full->json_lines && !full->watch_only());

    EXPECT_EQ(parse({"--active-layer", "L2", "--workspace", "w"})->active_layer, "L2");
    EXPECT_EQ(parse({"--active-layer", "L2", "--workspace", "w"})->workspace, "w");
    EXPECT_TRUE(parse({"--watch", "--json-lines"})->watch_only());
    // A value that looks like an option is still the value.
    EXPECT_EQ(parse({"--display-name", "--watch"})->display_name, "--watch");

    // Each list fails for its own reason: a missing value, an unknown option, a missing value
    // after a valid flag, a bare path, wrong letter case, and a shortened name. Matching is exact,
    // so "--json" does not stand for "--json-lines".
    for (const std::vector<std::string_view>& bad :
         std::vector<std::vector<std::string_view>>{{"--select"}, {"--verbose"}, {"--watch", "--address"},
                                                    {"/World/A"}, {"--Watch"}, {"--json"}}) {
        EXPECT_FALSE(parse(bad)) << bad.front();
    }
}

// Every option the usage lists is one the parse accepts, and "--help" is a
// request only where an option may stand.
TEST(ToolClientArguments, UsageListsWhatTheParseAcceptsAndHelpStandsAlone) {
    // Goes from the table to the parser: each name and alias is tried alone, with the dummy value
    // "v" added when the row has a value placeholder. An empty alias means the option has none and
    // is skipped.
    for (const CommandLineOption& option : tool_client_options()) {
        for (const std::string_view word : {option.name, option.alias}) {
            if (word.empty()) continue;
            std::vector<std::string_view> arguments{word};
            if (!option.value.empty()) arguments.push_back("v");
            EXPECT_TRUE(parse(arguments)) << word;
        }
    }
    // The loop above sees only what the table holds, so the count is pinned separately; adding or
    // removing a row means changing this number too.
    EXPECT_EQ(tool_client_options().size(), 10u);
    const std::string usage = tool_client_usage_text();
    EXPECT_TRUE(usage.starts_with(std::string(tool_client_usage) + "\n")) << usage;
    // Fixes the layout of one row that has both an alias and a placeholder: two leading spaces,
    // the names joined by a comma, the placeholder, then at least two spaces before the
    // description.
    EXPECT_NE(usage.find("\n  --active-layer, --activeLayer <identifier>  "), std::string::npos) << usage;
    EXPECT_TRUE(tool_client_help_requested(std::vector<std::string_view>{"--watch", "--help"}));
    EXPECT_TRUE(tool_client_help_requested(std::vector<std::string_view>{"-h"}));
    // Here "-h" is the value of "--display-name", so it must not count as a request for help; in
    // the first case "--help" follows a flag that takes no value and does count.
    EXPECT_FALSE(tool_client_help_requested(std::vector<std::string_view>{"--display-name", "-h"}));
}

TEST(ToolClientJson, GoldenLines) {
    transport::SubmitEditResult result;
    result.accepted = true;
    result.revision = 5;
    result.message = "selection \"published\"";
    EXPECT_EQ(tool_ack_json_line(result), R"({"type":"ack","accepted":true,"revision":5,"message":"selection \"published\""})");

    transport::ToolSelection selection;
    selection.entity_path = "/World/A";
    // The largest 64-bit unsigned value, 2^64 - 1. It would come out changed if the number passed
    // through a signed integer or a double on its way to the text.
    selection.entity_id = 18446744073709551615u;
    selection.revision = 3;
    selection.source_client_id = "editor-2";
    selection.entity_paths = {"/World/A", "/World/B"};
    selection.display_name = "Ann \"A\"\tB";
    selection.color = "#ff0000";
    selection.scene_uri = "Scenes/Main.usda";
    selection.workspace = "main";
    selection.active_layer = "L1";
    EXPECT_EQ(tool_selection_json_line(selection),
              R"({"type":"selection","entityPath":"/World/A","entityId":18446744073709551615,"revision":3,)"
              R"("sourceClientId":"editor-2","displayName":"Ann \"A\"\u0009B","color":"#ff0000",)"
              R"("scene":"Scenes/Main.usda","workspace":"main","activeLayer":"L1","entityPaths":["/World/A","/World/B"]})");
    // A default-constructed selection still yields each key, with "" for text, 0 for numbers and
    // [] for the list, so a reader need not handle absent keys.
    EXPECT_EQ(tool_selection_json_line({}),
              R"({"type":"selection","entityPath":"","entityId":0,"revision":0,"sourceClientId":"","displayName":"",)"
              R"("color":"","scene":"","workspace":"","activeLayer":"","entityPaths":[]})");

    transport::ToolStageChanged change;
    change.revision = 9;
    change.source_client_id = "editor-3";
    change.entity_paths = {"/World/Old"};
    // Pairs each edit kind with its word in the output. The last row casts 42, which is no named
    // enumerator, to check that such a value is written as "add".
    const struct {
        transport::PrimEditKind kind;
        const char* text;
    } kinds[] = {
        {transport::PrimEditKind::add, "add"},
        {transport::PrimEditKind::add_reference, "reference"},
        {transport::PrimEditKind::add_payload, "payload"},
        {transport::PrimEditKind::delete_, "delete"},
        {transport::PrimEditKind::duplicate, "duplicate"},
        {transport::PrimEditKind::reparent, "reparent"},
        {transport::PrimEditKind::reset, "reset"},
        {transport::PrimEditKind::set_instanceable, "set-instanceable"},
        {static_cast<transport::PrimEditKind>(42), "add"},
    };
    for (const auto& k : kinds) {
        transport::PrimEditOperation operation;
        operation.kind = k.kind;
        operation.parent_path = "/";
        operation.prim_name = "_";
        // Set to a word that is also a kind name, so a mix-up between "kind" and "primitiveKind"
        // would show in the expected line.
        operation.primitive_kind = "delete";
        operation.source_path = "/World/Old";
        // The asset name and the translation are filled in but absent from the expected text;
        // printing either would break the exact comparison.
        operation.asset_name = "never printed";
        operation.initial_translation = std::array<float, 3>{1, 2, 3};
        // Assigning a one-element list replaces the operation of the previous pass, so each line
        // holds a single operation.
        change.prim_operations = {operation};
        EXPECT_EQ(tool_stage_changed_json_line(change),
                  std::string(R"({"type":"stageChanged","revision":9,"sourceClientId":"editor-3","entityPaths":["/World/Old"],)"
                              R"("primOperations":[{"kind":")") +
                      k.text + R"(","parentPath":"/","primName":"_","primitiveKind":"delete","sourcePath":"/World/Old"}]})");
    }
    EXPECT_EQ(tool_stage_changed_json_line({}),
              R"({"type":"stageChanged","revision":0,"sourceClientId":"","entityPaths":[],"primOperations":[]})");

    transport::ToolProjectChanged project;
    project.revision = 4;
    // The line feed is expected as the short escape \n, unlike the tab above. The expected text is
    // a raw string, so its \n is a backslash and a letter.
    project.source_client_id = "c\n2";
    project.domains = {"scenes", "assets"};
    EXPECT_EQ(tool_project_changed_json_line(project),
              R"({"type":"projectChanged","revision":4,"sourceClientId":"c\n2","domains":["scenes","assets"]})");
    EXPECT_EQ(tool_project_changed_json_line({}),
              R"({"type":"projectChanged","revision":0,"sourceClientId":"","domains":[]})");

    // Every byte below 0x20 stays inside one strict line.
    std::string controls;
    // Collects bytes 1 to 31 in one string, which then serves both as the value to write and as
    // the set of characters to search for.
    for (int byte = 1; byte < 0x20; ++byte) controls += static_cast<char>(byte);
    project.domains = {controls};
    const std::string line = tool_project_changed_json_line(project);
    // A raw control byte would either split the line or be refused by a strict reader, so none may
    // remain in the output.
    EXPECT_EQ(line.find_first_of(controls), std::string::npos);
    // Parsing the line back shows that the escapes decode to the same 31 bytes; their absence
    // alone would also hold if the writer had dropped them.
    EXPECT_EQ(nlohmann::json::parse(line)["domains"][0], controls);
}

}  // namespace
}  // namespace tovel::client

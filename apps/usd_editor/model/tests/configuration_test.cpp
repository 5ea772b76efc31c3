// The editor's command line: every option, the scan's quirks, the workspace
// root and the authoring address derived from the project server; and the
// three switches its environment sets.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"

namespace tovel::editor {
namespace {

// Feeds argument lists to the command line parser and compares the resulting configuration field
// by field, then checks the addresses, help text and environment switches that go with it. Most
// tests go through one helper that supplies a fixed program path and current folder, so relative
// paths resolve to known places. Messages from the parser collect in a list shared by the tests in
// this file; it grows from test to test, so a test that counts lines has to empty it first.
std::vector<std::string> loggedLines;
void recordLog(const std::string& line) { loggedLines.push_back(line); }

// The program path lacks the apps/usd_editor folder, so the workspace root falls back to the
// current folder, /home/u. Expected paths below that start with /home/u depend on this.
EditorConfiguration parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/opt/tovel/TovelUsdEditor");
    return parseEditorConfiguration(arguments, "/home/u", recordLog);
}

TEST(EditorConfiguration, DefaultsWithNoArguments) {
    // The list is wholly empty, without even a program name, so the parser may not assume a first
    // element.
    const auto configuration = parseEditorConfiguration({}, "/cwd", recordLog);
    EXPECT_FALSE(configuration.localMode);
    EXPECT_EQ(configuration.workspaceRoot, "/cwd");
    EXPECT_EQ(configuration.workspace, "main");
    EXPECT_EQ(configuration.revision, 1u);
    EXPECT_EQ(configuration.clientId, "tovel-usd-editor");
    EXPECT_EQ(configuration.viewportAddress, "127.0.0.1:0");
    // Compared with the parsed server URL rather than a literal, so the two defaults have to move
    // together.
    EXPECT_EQ(configuration.webEditorURL, configuration.projectServerURL + "/editor");
    EXPECT_EQ(configuration.launcherPath, "tools/run_usd_editor.sh");
    // The helpers default to their build-tree places relative to the build folder.
    EXPECT_EQ(configuration.inspectorPath, "tools/usd_inspector/inspector/tovel_usd_inspector");
    EXPECT_EQ(configuration.editClientPath, "tools/clients/tovel_edit_client");
    EXPECT_EQ(configuration.viewportPath, "apps/viewport/server/tovel_runtime_viewport");
    EXPECT_EQ(configuration.viewportClientPath, "apps/viewport/client/tovel_viewport_client");
    EXPECT_FALSE(configuration.address.empty());
}

TEST(EditorConfiguration, WorkspaceRootFromTheProgramPath) {
    // The root is whatever precedes the first apps/usd_editor in the program path, so the path
    // holding it twice gives "/a". A relative program path is first joined to the current folder
    // and normalized: "../x" from /home/u gives /home/x. Without that folder in the path the
    // current folder itself is the root, but a match right at the top gives an empty root, not the
    // fallback.
    const struct {
        const char* program;
        const char* expected;
    } cases[] = {
        {"/src/build/apps/usd_editor/app/TovelUsdEditor", "/src/build"},
        {"/apps/usd_editor/x", ""},
        {"/a/apps/usd_editor/b/apps/usd_editor/c", "/a"},
        {"build/apps/usd_editor/app/TovelUsdEditor", "/home/u/build"},
        {"../x/apps/usd_editor/app/E", "/home/x"},
        {"/usr/bin/TovelUsdEditor", "/home/u"},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultWorkspaceRoot({c.program}, "/home/u"), c.expected) << c.program;
}

TEST(EditorConfiguration, OptionScan) {
    // An option at the end with no value after it leaves the default in place, and so does an
    // empty workspace name.
    EXPECT_EQ(parse({"--ws"}).workspace, "main");
    EXPECT_EQ(parse({"--workspace", ""}).workspace, "main");
    EXPECT_EQ(parse({"--workspace", "feature"}).workspace, "feature");
    EXPECT_EQ(parse({"--project"}).projectPath, "");
    auto both = parse({"--local-mode", "--scene", "x.usda"});
    EXPECT_TRUE(both.localMode);
    EXPECT_EQ(both.scenePath, "x.usda");
    // An option that takes a value consumes the next word even when it looks like an option.
    // "--scene" becomes the project folder here, and "a.usda" is left as a stray word that sets
    // nothing.
    auto swallowed = parse({"--project", "--scene", "a.usda"});
    EXPECT_EQ(swallowed.projectPath, "/home/u/--scene");
    EXPECT_EQ(swallowed.scenePath, "");
    // Words that are not options, such as a link, are passed over without ending the scan, and the
    // last of a repeated option wins.
    auto link = parse({"vorn-editor://open?p=1", "--project-id", "p1", "--project-id", "p2"});
    EXPECT_EQ(link.projectId, "p2");
    auto all = parse({"--inspector", "/i", "--edit-client", "e", "--tool-client", "t", "--project-tool", "pt",
                      "--runtime", "r", "--viewport", "v", "--viewport-client", "vc", "--launcher", "l",
                      "--template-scene", "ts", "--web-editor-url", "w", "--project-server-url", "ps",
                      "--remote-stage-url", "rs", "--address", "a", "--viewport-address", "va", "--client-id", "c"});
    EXPECT_EQ(all.inspectorPath, "/i");
    EXPECT_EQ(all.editClientPath, "e");
    EXPECT_EQ(all.toolClientPath, "t");
    EXPECT_EQ(all.projectToolPath, "pt");
    EXPECT_EQ(all.runtimePath, "r");
    EXPECT_EQ(all.viewportPath, "v");
    EXPECT_EQ(all.viewportClientPath, "vc");
    EXPECT_EQ(all.launcherPath, "l");
    EXPECT_EQ(all.templateScenePath, "ts");
    EXPECT_EQ(all.webEditorURL, "w");
    EXPECT_EQ(all.projectServerURL, "ps");
    EXPECT_EQ(all.remoteStageURL, "rs");
    EXPECT_EQ(all.address, "a");
    EXPECT_EQ(all.viewportAddress, "va");
    EXPECT_EQ(all.clientId, "c");
    // Helper paths are stored as given and resolved on request: an absolute one is kept, a
    // relative one is joined to the workspace root.
    EXPECT_EQ(all.resolvedHelperPath(all.inspectorPath), "/i");
    EXPECT_EQ(all.resolvedHelperPath(all.editClientPath), "/home/u/e");
}

// A project folder named on the command line is the one the user sees from
// where they started the editor, not one under the build folder the helpers
// are found in; a scene stays as given (it is relative to the project).
TEST(EditorConfiguration, RelativeProjectFolderIsTakenFromTheCurrentFolder) {
    // The project path is normalized as well as made absolute: "./" and a trailing slash go, and
    // ".." is folded, so "../shared" from /home/u becomes /home/shared. An empty value stays empty
    // instead of turning into the current folder, which would look like a chosen project.
    const std::pair<const char*, const char*> cases[] = {
        {"Garden.tovelproject", "/home/u/Garden.tovelproject"},
        {"./Garden.tovelproject", "/home/u/Garden.tovelproject"},
        {"../shared/Garden.tovelproject/", "/home/shared/Garden.tovelproject"},
        {"/srv/Garden.tovelproject", "/srv/Garden.tovelproject"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases) {
        const auto configuration = parse({"--project", given, "--scene", "scenes/main.usda"});
        EXPECT_EQ(configuration.projectPath, expected) << given;
        EXPECT_EQ(configuration.scenePath, "scenes/main.usda") << given;
    }
    // Another program folder (the build tree) changes nothing.
    const auto fromBuild = parseEditorConfiguration(
        {"/src/build/apps/usd_editor/app/TovelUsdEditor", "--project", "Garden.tovelproject"}, "/home/u", recordLog);
    // Both results come from one call: the workspace root follows the program path while the
    // project follows the current folder.
    EXPECT_EQ(fromBuild.workspaceRoot, "/src/build");
    EXPECT_EQ(fromBuild.projectPath, "/home/u/Garden.tovelproject");
}

// Every option the usage lists is one the scan reads: given a value, each
// changes the configuration. Help is seen only where an option may stand.
TEST(EditorConfiguration, UsageListsOptionsTheScanReadsAndHelpIsSeenWhereAnOptionStands) {
    for (const CommandLineOption& option : editorOptions()) {
        for (const std::string_view word : {option.name, option.alias}) {
            // An option without an alias has an empty one, which is no word to test.
            if (word.empty()) continue;
            std::vector<std::string> arguments{std::string(word)};
            if (!option.value.empty()) {
                // These two options check their value, and "x" would leave them at their defaults,
                // making the comparison below fail. The words chosen are valid and differ from the
                // defaults of in-process and 1.
                arguments.push_back(word == "--viewport-backend" ? "iosurface" : word == "--revision" ? "7" : "x");
            }
            EXPECT_NE(parse(arguments), parse({})) << word;
        }
    }
    // The loop above can't notice an option dropped from the list, so the size is pinned too;
    // adding or removing one means changing this number.
    EXPECT_EQ(editorOptions().size(), 22u);
    const std::string usage = editorUsageText();
    EXPECT_TRUE(usage.starts_with("usage: TovelUsdEditor ")) << usage;
    EXPECT_NE(usage.find("\n  --workspace, --ws <name>  "), std::string::npos) << usage;

    EXPECT_TRUE(editorHelpRequested({"TovelUsdEditor", "--help"}));
    EXPECT_TRUE(editorHelpRequested({"TovelUsdEditor", "--local-mode", "-h"}));
    // Here "-h" is the value of --scene, so it is not a request for help.
    EXPECT_FALSE(editorHelpRequested({"TovelUsdEditor", "--scene", "-h"}));
    // The first element is the program's name and is never read as an option.
    EXPECT_FALSE(editorHelpRequested({"-h"}));
    EXPECT_FALSE(editorHelpRequested({}));
}

TEST(EditorConfiguration, ViewportBackendWords) {
    // Earlier tests may have logged into the shared list, and the counts below need it to start
    // empty.
    loggedLines.clear();
    // Backend words are trimmed and compared without regard to case, and "multiprocess" is a
    // second word for the same backend.
    EXPECT_EQ(parse({"--viewport-backend", "  IOSurface \n"}).viewportBackend, EditorViewportBackend::ioSurface);
    EXPECT_EQ(parse({"--viewport-backend", "multiprocess"}).viewportBackend, EditorViewportBackend::ioSurface);
    EXPECT_TRUE(loggedLines.empty());
    EXPECT_EQ(parse({"--viewport-backend", " metal"}).viewportBackend, EditorViewportBackend::inProcess);
    ASSERT_EQ(loggedLines.size(), 1u);
    // The message quotes the word untrimmed, with its leading space, so the user sees exactly what
    // was passed.
    EXPECT_EQ(loggedLines[0], "TovelUsdEditor: unknown viewport backend ' metal'; using in-process");
    // An unknown word keeps the backend chosen so far rather than resetting it to the default, and
    // the logged line names the one kept.
    EXPECT_EQ(parse({"--viewport-backend", "iosurface", "--viewport-backend", "x"}).viewportBackend,
              EditorViewportBackend::ioSurface);
    EXPECT_EQ(loggedLines.back(), "TovelUsdEditor: unknown viewport backend 'x'; using iosurface");
}

TEST(EditorConfiguration, RevisionValues) {
    // A sign and leading zeros are accepted, and the whole text must be a number that fits 64
    // unsigned bits. 18446744073709551615 is the largest that does; one more overflows and gives
    // the default of 1, as do negative, partial, padded and empty texts. "-0" passes because its
    // value is zero.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"+42", 42},
        {"007", 7},
        {"-0", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 1},
        {"-5", 1},
        {"4a", 1},
        {" 4", 1},
        {"", 1},
        {"+", 1},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse({"--revision", text}).revision, expected) << text;
}

TEST(EditorConfiguration, LocalAuthoringAddresses) {
    // An empty address counts as local. Surrounding whitespace and letter case are ignored, and a
    // scheme may stand in for the port, but the bare word "localhost" with neither is not taken as
    // local.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"  LOCALHOST:50051 \n", true},
        {"127.0.0.1:9", true},
        {"grpcs://127.0.0.1", true},
        {"localhost", false},
        {"grpc://example.com:50051", false},
    };
    for (const auto& [address, local] : cases) EXPECT_EQ(isLocalAuthoringAddress(address), local) << address;
}

TEST(EditorConfiguration, DerivedAuthoringAddress) {
    EditorConfiguration configuration;
    // An address is derived only while the configured one is local, so the table starts from a
    // loopback address.
    configuration.address = "127.0.0.1:50051";
    // https gives grpcs with port 443 by default, and the other schemes here give grpc with port
    // 80. A port in the URL is kept, the path and query are dropped, and an IPv6 host keeps its
    // brackets. Text that is not a URL with a host gives no address.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://vorn.example.com", "grpcs://vorn.example.com:443"},
        {"http://vorn.example.com:8080/base?q=1", "grpc://vorn.example.com:8080"},
        {"https://[::1]:9443", "grpcs://[::1]:9443"},
        {"ftp://host", "grpc://host:80"},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        configuration.projectServerURL = url;
        EXPECT_EQ(configuration.projectServerDerivedAuthoringAddress(), expected) << url;
    }
    configuration.projectServerURL = "https://vorn.example.com";
    configuration.localMode = true;
    EXPECT_FALSE(configuration.projectServerDerivedAuthoringAddress());
    // Local mode is switched off again so that the remote address alone accounts for the next
    // empty result.
    configuration.localMode = false;
    configuration.address = "grpc://other.example:50051";
    EXPECT_FALSE(configuration.projectServerDerivedAuthoringAddress());
}

TEST(EditorConfiguration, EnvironmentSwitchesAreReadFromTheGivenLookupOnly) {
    // A switch is off when unset, empty, "0" or "false" in any letter case; everything else turns
    // it on, even "no". The value is not trimmed, so " 0" is on.
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"", false},   {"0", false},  {"false", false}, {"FALSE", false},
                 {"fAlSe", false},      {"1", true},   {"yes", true}, {"no", true},     {" 0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        std::map<std::string, std::string> environment;
        if (c.value) {
            environment["TOVEL_PROJECT_SWITCH_TIMING"] = *c.value;
            environment["TOVEL_GIZMO_TIMING"] = *c.value;
        }
        const auto lookup = [&environment](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        EditorConfiguration configuration = parse({"--scene", "a.usda"});
        readEnvironmentSwitches(configuration, lookup);
        EXPECT_EQ(configuration.projectTimingEnabled, c.on);
        EXPECT_EQ(configuration.timingLogsEnabled, c.on);
        // The lookup has no entry for the profile target, and an unset variable reads as an empty
        // string.
        EXPECT_EQ(configuration.projectSwitchProfileTarget, "");
        EXPECT_EQ(configuration.scenePath, "a.usda");  // the command line's fields stay
    }
    // The profile target is copied as it stands, spaces and all; the two
    // timing switches are independent of each other.
    const auto lookup = [](const char* name) -> std::optional<std::string> {
        // The name arrives as a C string, so it is wrapped in a string_view to compare the text
        // and not the pointers.
        if (std::string_view(name) == "TOVEL_PROFILE_OPEN_PROJECT_AFTER_START") return std::string(" p1 ");
        if (std::string_view(name) == "TOVEL_GIZMO_TIMING") return std::string("1");
        return std::nullopt;
    };
    EditorConfiguration configuration;
    configuration.projectTimingEnabled = true;  // overwritten: the lookup has it unset
    readEnvironmentSwitches(configuration, lookup);
    EXPECT_EQ(configuration.projectSwitchProfileTarget, " p1 ");
    EXPECT_FALSE(configuration.projectTimingEnabled);
    EXPECT_TRUE(configuration.timingLogsEnabled);
}

}  // namespace
}  // namespace tovel::editor

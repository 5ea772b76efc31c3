#pragma once

// The editor's start-up configuration: its command line, and the three
// diagnostic switches its environment sets (read once, at start-up, by
// readEnvironmentSwitches; the model never reads the environment, so tests
// build a configuration instead of setting variables). The parser never
// fails: every argument list gives a complete configuration.
//
// environmentValue is the editor model's one reader of the process
// environment; besides the switches below it serves the diagnostic timing
// switches (TOVEL_SELECTION_TIMING and friends, read once on first use),
// the per-user folders (XDG_CONFIG_HOME, XDG_CACHE_HOME, HOME), the places
// agents and the code editor are looked for (HOME, PATH) and the agent's
// working folder (XDG_RUNTIME_DIR, TMPDIR).

#include "libs/base/command_line_options.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

enum class EditorViewportBackend { inProcess, ioSurface };

std::string_view rawValue(EditorViewportBackend backend);
// Trimmed and lower-cased: "in-process"/"inprocess", or
// "iosurface"/"out-of-process"/"multiprocess"; anything else none.
std::optional<EditorViewportBackend> editorViewportBackendFromArgument(std::string_view argument);

// The editor's fixed client identity; each instance appends "-" and a UUID.
inline constexpr std::string_view kDefaultEditorClientId = "tovel-usd-editor";

struct EditorConfiguration {
    bool localMode = false;
    std::string workspaceRoot;
    std::string projectId;
    std::string projectPath;
    std::string scenePath;
    std::string workspace = "main";
    std::string runtimePath;
    std::string viewportPath;
    std::string viewportClientPath;
    std::string inspectorPath;
    std::string editClientPath;
    std::string toolClientPath;
    std::string projectToolPath;
    std::string launcherPath = "tools/run_usd_editor.sh";
    std::string templateScenePath = "demo/hello_world.usda";
    std::string webEditorURL;
    std::string projectServerURL;
    std::string remoteStageURL;
    std::string address;
    // Port 0: a free loopback port chosen at each launch of the runtime.
    std::string viewportAddress = "127.0.0.1:0";
    EditorViewportBackend viewportBackend = EditorViewportBackend::inProcess;
    std::string clientId = std::string(kDefaultEditorClientId);
    std::uint64_t revision = 1;

    // From the environment, not the command line (see readEnvironmentSwitches).
    // TOVEL_PROJECT_SWITCH_TIMING: "Vorn project timing" lines.
    bool projectTimingEnabled = false;
    // TOVEL_GIZMO_TIMING: "Tovel editor timing" lines and the refresh phase lines.
    bool timingLogsEnabled = false;
    // TOVEL_PROFILE_OPEN_PROJECT_AFTER_START, unchanged: a project to open,
    // timed, after start-up ("" when unset).
    std::string projectSwitchProfileTarget;

    // Defaults, with the workspace root of `arguments` (argument 0 is the program).
    static EditorConfiguration defaults(const std::vector<std::string>& arguments, const std::string& currentDirectory);

    // The authoring address built from the project server URL, when the
    // configured address names this machine and local mode is off.
    std::optional<std::string> projectServerDerivedAuthoringAddress() const;

    // A helper path as given when it begins with "/", else under workspaceRoot.
    std::string resolvedHelperPath(std::string_view path) const;

    bool operator==(const EditorConfiguration&) const = default;
};

// Logs the unknown viewport backend line through `log` (standard error when null).
using ConfigurationLog = void (*)(const std::string& line);

EditorConfiguration parseEditorConfiguration(const std::vector<std::string>& arguments,
                                             const std::string& currentDirectory,
                                             ConfigurationLog log = nullptr);

// "--help" or "-h" where an option may stand (not as the value of an option
// that takes one); `arguments` as parseEditorConfiguration takes them, the
// program first. The editor then prints editorUsageText() on standard output
// and ends before any window exists.
bool editorHelpRequested(const std::vector<std::string>& arguments);

// The usage line and one line per option, ending in a line feed.
std::string editorUsageText();

// Every option parseEditorConfiguration reads, as the usage lists them.
std::span<const CommandLineOption> editorOptions();

std::string defaultWorkspaceRoot(const std::vector<std::string>& arguments, const std::string& currentDirectory);
bool isLocalAuthoringAddress(std::string_view address);
// "grpcs://host:443" for https, "grpc://host:80" otherwise, the URL's own port
// when it names one, IPv6 hosts in brackets; none without a host.
std::optional<std::string> authoringAddressForServerURL(std::string_view serverURL);
// "+"/"-" then decimal digits; "-0" is 0; anything else none.
std::optional<std::uint64_t> parseRevisionArgument(std::string_view text);

// The value of an environment variable; none when unset.
std::optional<std::string> environmentValue(const char* name);
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Sets the three environment switches of `configuration` from `lookup`. A
// switch is off when unset, empty, "0" or "false" in any letter case, and on
// otherwise. The program calls this once, right after parsing its arguments.
void readEnvironmentSwitches(EditorConfiguration& configuration, const EnvironmentLookup& lookup = environmentValue);

// The current working directory ("" when unreadable).
std::string currentWorkingDirectory();

}  // namespace tovel::editor

/*
 * Builds an EditorConfiguration by filling in defaults first and then letting each recognised
 * option overwrite its field. The option table feeds the help check and the usage text, while the
 * parse loop has its own chain of names, so a new option needs an entry in both. The converters
 * for the backend, the revision and the authoring address answer unusable input with an empty
 * optional, and their callers decide what stands in. The environment switches are filled by a
 * separate call, since the parse does not touch them.
 */
#include "apps/usd_editor/model/settings/editor_configuration.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <QUrl>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/settings/helper_defaults.hpp"
#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {
namespace {

// Every option parseEditorConfiguration reads. The parse ignores what it does
// not know, so help is the only answer the table adds.
constexpr CommandLineOption kEditorOptions[] = {
    {"--project", "", "<folder>", "open this project package"},
    {"--scene", "", "<scene.usda>", "open this scene"},
    {"--project-id", "", "<id>", "the hosted project to open"},
    {"--workspace", "--ws", "<name>", "the workspace to open (default main)"},
    {"--local-mode", "", "", "local development: the address is never derived from the project server"},
    {"--address", "", "<address>", "the authoring service for edits, tool state and the viewport"},
    {"--project-server-url", "", "<url>", "the project server"},
    {"--remote-stage-url", "", "<url>", "the stage endpoint the refresh reads"},
    {"--web-editor-url", "", "<url>", "the base of the web links the editor makes"},
    {"--client-id", "", "<id>", "this editor's client identity"},
    {"--revision", "", "<number>", "the stage revision to start from (default 1)"},
    {"--viewport-backend", "", "<in-process|iosurface>", "where the viewport renders (default in-process)"},
    {"--viewport-address", "", "<host:port>", "where the viewport server listens (default 127.0.0.1:0, a free port)"},
    {"--runtime", "", "<path>", "the player program"},
    {"--viewport", "", "<path>", "the viewport server program"},
    {"--viewport-client", "", "<path>", "the viewport stream client program"},
    {"--inspector", "", "<path>", "the USD inspector program"},
    {"--edit-client", "", "<path>", "the edit client program"},
    {"--tool-client", "", "<path>", "the tool client program"},
    {"--project-tool", "", "<path>", "the project tool program"},
    {"--launcher", "", "<path>", "the editor's launcher script"},
    {"--template-scene", "", "<scene.usda>", "the scene a new hosted project starts from"},
};

// substr clamps its count to the length of the text, so a text shorter than the prefix compares
// unequal instead of being read past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void logToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

std::string_view rawValue(EditorViewportBackend backend) {
    return backend == EditorViewportBackend::ioSurface ? "iosurface" : "in-process";
}

std::optional<EditorViewportBackend> editorViewportBackendFromArgument(std::string_view argument) {
    const std::string word = path_text::asciiLowercased(trimmedWhitespace(argument));
    if (word == "in-process" || word == "inprocess") return EditorViewportBackend::inProcess;
    if (word == "iosurface" || word == "out-of-process" || word == "multiprocess") return EditorViewportBackend::ioSurface;
    return std::nullopt;
}

// A variable that is set but empty comes back as an empty string, not as none. The copy matters
// because a later change to the environment may overwrite the storage getenv points to.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void readEnvironmentSwitches(EditorConfiguration& configuration, const EnvironmentLookup& lookup) {
    // The optional lives in `value` until the call returns, which keeps the c_str pointer valid;
    // an unset variable is passed on as null.
    const auto on = [&lookup](const char* name) {
        const std::optional<std::string> value = lookup(name);
        return environmentSwitchValue(value ? value->c_str() : nullptr);
    };
    configuration.projectTimingEnabled = on("TOVEL_PROJECT_SWITCH_TIMING");
    configuration.timingLogsEnabled = on("TOVEL_GIZMO_TIMING");
    configuration.projectSwitchProfileTarget = lookup("TOVEL_PROFILE_OPEN_PROJECT_AFTER_START").value_or("");
}

// getcwd fails when the path and its ending null do not fit in the 4096 bytes, and that failure,
// like any other, gives the empty string.
std::string currentWorkingDirectory() {
    std::array<char, 4096> buffer{};
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string();
}

std::span<const CommandLineOption> editorOptions() { return kEditorOptions; }

// The size is checked first because subspan(1) of an empty list would be undefined.
bool editorHelpRequested(const std::vector<std::string>& arguments) {
    return arguments.size() > 1 && asks_for_help(std::span(arguments).subspan(1), kEditorOptions);
}

std::string editorUsageText() {
    return command_line_usage(
        "usage: TovelUsdEditor [options] [link]\n"
        "A vorn-editor:, vorn: or tovel: link opens what it names.\n"
        "Helper paths that do not begin with / are taken under the folder above apps/usd_editor/ in the\n"
        "editor's own path, else under the current folder.\n"
        "Arguments the editor does not know are ignored.\n",
        kEditorOptions);
}

// Finds the folder by cutting the program's own path at the first marker. Started as
// "build/apps/usd_editor/editor" from "/work", the full path is
// "/work/build/apps/usd_editor/editor" and the root "/work/build". The path is normalised before
// the search so that "." and ".." parts cannot hide the marker.
std::string defaultWorkspaceRoot(const std::vector<std::string>& arguments, const std::string& currentDirectory) {
    const std::string program = arguments.empty() ? std::string() : arguments.front();
    const std::string absolute = !program.empty() && program.front() == '/' ? program : currentDirectory + "/" + program;
    const std::string standardized = standardizedFilePath(absolute);
    constexpr std::string_view kMarker = "/apps/usd_editor/";
    const auto found = standardized.find(kMarker);
    if (found == std::string::npos) return currentDirectory;
    return standardized.substr(0, found);
}

EditorConfiguration EditorConfiguration::defaults(const std::vector<std::string>& arguments,
                                                  const std::string& currentDirectory) {
    EditorConfiguration configuration;
    configuration.workspaceRoot = defaultWorkspaceRoot(arguments, currentDirectory);
    configuration.runtimePath = std::string(helper_defaults::kRuntimePath);
    configuration.viewportPath = std::string(helper_defaults::kViewportPath);
    configuration.viewportClientPath = std::string(helper_defaults::kViewportClientPath);
    configuration.inspectorPath = std::string(helper_defaults::kInspectorPath);
    configuration.editClientPath = std::string(helper_defaults::kEditClientPath);
    configuration.toolClientPath = std::string(helper_defaults::kToolClientPath);
    configuration.projectToolPath = std::string(helper_defaults::kProjectToolPath);
    configuration.projectServerURL = std::string(client::default_server_url);
    // This value and the address below are built from the default server URL, so that has to be
    // set before them. A --project-server-url read later does not rebuild them;
    // projectServerDerivedAuthoringAddress works from the server URL then in force.
    configuration.webEditorURL = configuration.projectServerURL + "/editor";
    configuration.address = authoringAddressForServerURL(configuration.projectServerURL).value_or("");
    return configuration;
}

// from_chars takes no plus sign, and no minus for an unsigned type, so the sign is taken off by
// hand. "+7" gives 7, while "-3", a lone "+" and "+-3" give none.
std::optional<std::uint64_t> parseRevisionArgument(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 18446744073709551616 is one more than 64 bits can hold, so from_chars reports it as out of
    // range and the result is none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Walks the words once from left to right. An option with a value uses two words, --local-mode and
// unknown words use one, and when an option is repeated its last usable value stays.
EditorConfiguration parseEditorConfiguration(const std::vector<std::string>& arguments,
                                             const std::string& currentDirectory, ConfigurationLog log) {
    EditorConfiguration configuration = EditorConfiguration::defaults(arguments, currentDirectory);
    if (arguments.size() < 2) return configuration;
    if (log == nullptr) log = logToStandardError;
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& option = arguments[i];
        // An option standing last reads an empty value, and the step of two then ends the loop.
        // The next word is taken as the value whatever it looks like, even when it begins with
        // "--".
        const std::string value = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        if (option == "--local-mode") {
            configuration.localMode = true;
            ++i;
            continue;
        }
        // Options stored as plain text share one assignment through this pointer; null means the
        // word is handled by the branches below. The value goes in unchecked, so an empty one
        // clears the default.
        std::string* text = nullptr;
        if (option == "--project-id") text = &configuration.projectId;
        else if (option == "--project") text = &configuration.projectPath;
        else if (option == "--scene") text = &configuration.scenePath;
        else if (option == "--runtime") text = &configuration.runtimePath;
        else if (option == "--viewport") text = &configuration.viewportPath;
        else if (option == "--viewport-client") text = &configuration.viewportClientPath;
        else if (option == "--inspector") text = &configuration.inspectorPath;
        else if (option == "--edit-client") text = &configuration.editClientPath;
        else if (option == "--tool-client") text = &configuration.toolClientPath;
        else if (option == "--project-tool") text = &configuration.projectToolPath;
        else if (option == "--launcher") text = &configuration.launcherPath;
        else if (option == "--template-scene") text = &configuration.templateScenePath;
        else if (option == "--web-editor-url") text = &configuration.webEditorURL;
        else if (option == "--project-server-url") text = &configuration.projectServerURL;
        else if (option == "--remote-stage-url") text = &configuration.remoteStageURL;
        else if (option == "--address") text = &configuration.address;
        else if (option == "--viewport-address") text = &configuration.viewportAddress;
        else if (option == "--client-id") text = &configuration.clientId;

        if (text != nullptr) {
            *text = value;
        } else if (option == "--workspace" || option == "--ws") {
            configuration.workspace = value.empty() ? std::string("main") : value;
        } else if (option == "--viewport-backend") {
            if (const auto backend = editorViewportBackendFromArgument(value)) {
                configuration.viewportBackend = *backend;
            } else {
                log("TovelUsdEditor: unknown viewport backend '" + value + "'; using " +
                    std::string(rawValue(configuration.viewportBackend)));
            }
        } else if (option == "--revision") {
            // A revision that does not parse leaves the earlier one in place, but its word is
            // still used up.
            if (const auto revision = parseRevisionArgument(value)) configuration.revision = *revision;
        } else {
            // Stepping by one means that the word after an unknown option is looked at in its own
            // right: in "--other --scene a.usda" the scene is still read.
            ++i;  // not an option (a stray value, a link, an unknown word): skipped alone
            continue;
        }
        i += 2;
    }
    // A project folder is named from where the user stands: a relative one
    // taken under workspaceRoot (the build folder the helpers live in) would
    // name a folder that does not exist.
    std::string& project = configuration.projectPath;
    // "../game" given from "/work/tools" becomes "/work/game". A relative scene path is left alone
    // here; startupConfiguration joins it to the project path when there is one.
    if (!project.empty() && project.front() != '/') project = standardizedFilePath(currentDirectory + "/" + project);
    return configuration;
}

// An empty address counts as local, which lets projectServerDerivedAuthoringAddress replace it.
// Without a scheme the host must be followed by a colon, as in "localhost:7000".
bool isLocalAuthoringAddress(std::string_view address) {
    const std::string lowered = path_text::asciiLowercased(trimmedWhitespace(address));
    if (lowered.empty()) return true;
    for (const std::string_view prefix : {"localhost:", "127.0.0.1:", "grpc://localhost", "grpc://127.0.0.1",
                                          "grpcs://localhost", "grpcs://127.0.0.1"}) {
        if (startsWith(lowered, prefix)) return true;
    }
    return false;
}

// None means that the configured address stays in force: in local mode, or when it names another
// machine. None also comes back when the server URL has no usable host.
std::optional<std::string> EditorConfiguration::projectServerDerivedAuthoringAddress() const {
    if (localMode || !isLocalAuthoringAddress(address)) return std::nullopt;
    return authoringAddressForServerURL(projectServerURL);
}

std::optional<std::string> authoringAddressForServerURL(std::string_view serverURL) {
    // Strict mode rejects a malformed URL instead of repairing it. A text such as "localhost:8080"
    // parses with "localhost" as its scheme and has no host, so it gives none.
    const QUrl url(QString::fromUtf8(serverURL.data(), static_cast<qsizetype>(serverURL.size())), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    std::string host = url.host().toStdString();
    if (host.empty()) return std::nullopt;
    const bool secure = url.scheme().toLower() == QStringLiteral("https");
    const int defaultPort = secure ? 443 : 80;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const int port = url.port(defaultPort);
    return std::string(secure ? "grpcs" : "grpc") + "://" + host + ":" + std::to_string(port);
}

// Joins by plain text without normalising, so ".." parts stay in the result.
std::string EditorConfiguration::resolvedHelperPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') return std::string(path);
    return workspaceRoot + "/" + std::string(path);
}

}  // namespace tovel::editor

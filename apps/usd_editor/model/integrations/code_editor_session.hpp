#pragma once

// "Open Scripts in VS Code": makes sure the project's code-editor extension
// is installed (downloading its package from the project server and handing
// it to the code editor's command-line tool), asks the project server for a
// one-time handoff code and opens the "vscode" link that gives the
// extension the server, the code, the project name and a client id. Every
// outcome is told in the status line.
//
// The package comes only from the server's origin over TLS or loopback, into
// a private folder of its own that is removed once the tool has run; the
// handoff code goes into the link only, never into a log. The download, the
// file write and the tool's run wait without blocking the GUI thread (the
// last two on the worker threads, whose answers are dropped once this object
// has gone). Each call is one independent flow. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/background/gui_thread_mailbox.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"

namespace tovel::editor {

inline constexpr const char* kCodeEditorExtensionFolder = "duvorizudar.tovel-scripts-0.2.2";
inline constexpr const char* kCodeEditorPackagePath = "/assets/downloads/Vorn-Scripts-latest.vsix";

// Where the code editor and its extensions are looked for.
struct CodeEditorPlaces {
    std::string home;  // the user's home folder
    std::string path;  // $PATH
    // Put before the fixed program folders (/usr/bin …); "" on a real desktop.
    std::string root;
    std::string downloadPage;  // opened when no code editor is found
};

// The code editor's command-line tool: the first executable among its
// stable edition's places (/usr/share/code/bin, /usr/bin, /snap/bin, then the
// absolute $PATH entries), then the same for the Insiders edition.
struct CodeEditorTool {
    std::optional<std::string> executable;
    bool anyFound = false;  // some candidate exists, though none may run
};
CodeEditorTool findCodeEditorTool(const CodeEditorPlaces& places);

// Whether this version of the extension sits in the stable or the Insiders
// extension folder under `home`.
bool codeEditorExtensionInstalled(const std::string& home);

// The package's address on `serverBase` (its leading and trailing "/"
// dropped), or none unless that is an http(s) address the package may come
// from: TLS, or a loopback host.
std::optional<std::string> codeEditorPackageURL(const std::string& serverBase);

// The "vscode" link handing `payload` (JSON text) to the extension.
std::string codeEditorLink(const std::string& payload);

class CodeEditorSession {
public:
    struct Services {
        HttpGetter& http;
        WorkerThreads& workers;
        const ProjectServerAddresses& addresses;
        std::function<std::string()> projectServerURL;
        std::function<std::string()> webEditorURL;
        std::function<std::string()> clientId;
        std::function<std::uint64_t()> revision;
        std::function<std::string()> projectLabel;
        std::function<std::optional<std::string>(const std::string& url)> bearer;
        // The failure a reply stands for (its connection issue published), or null.
        std::function<std::shared_ptr<const std::exception>(const HttpGetResult&)> replyFailure;
        std::function<bool(const std::string& url)> openURL;
        std::function<CodeEditorPlaces()> places;
        std::function<void(const std::string& text)> setStatus;
    };

    explicit CodeEditorSession(Services services) : services_(std::move(services)) {}

    void openScriptsInVSCode();

private:
    using Then = std::function<void(const std::string& failure)>;  // "" on success
    void ensureExtensionInstalled(Then then);
    void install(const std::string& tool, std::string package, Then then);
    void startSession();
    void sessionAnswered(const HttpGetResult& result);
    // The package's address and the handoff payload's server: the trimmed
    // project server URL, else the web editor's.
    std::string serverBase() const;

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GuiThreadMailbox mailbox_;
};

}  // namespace tovel::editor

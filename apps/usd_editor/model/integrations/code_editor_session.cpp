#include "apps/usd_editor/model/integrations/code_editor_session.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <QDir>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/process/search_path.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/server_replies.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/url_text.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> toolCandidates(const CodeEditorPlaces& places, const std::string& name) {
    std::vector<std::string> list{places.root + "/usr/share/" + name + "/bin/" + name, places.root + "/usr/bin/" + name,
                                  places.root + "/snap/bin/" + name};
    for (const std::string& folder : absoluteSearchFolders(places.path)) list.push_back(folder + "/" + name);
    return list;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes the package into a new private folder; its path, or the failure.
std::optional<std::string> writePackage(const std::string& bytes, std::string& folder, std::string& failure) {
    std::string pattern = QDir::tempPath().toStdString() + "/vorn-vsix-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure = "The VS Code extension could not be saved: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    folder = pattern;  // mkdtemp made it 0700
    const std::string file =
        folder + "/Vorn-Scripts-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".vsix";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        failure = "The VS Code extension could not be saved: " + file;
        return std::nullopt;
    }
    return file;
}

}  // namespace

CodeEditorTool findCodeEditorTool(const CodeEditorPlaces& places) {
    CodeEditorTool tool;
    for (const char* name : {"code", "code-insiders"}) {
        for (const std::string& candidate : toolCandidates(places, name)) {
            struct stat info {};
            if (::stat(candidate.c_str(), &info) != 0) continue;
            tool.anyFound = true;
            if (S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                tool.executable = candidate;
                return tool;
            }
        }
    }
    return tool;
}

bool codeEditorExtensionInstalled(const std::string& home) {
    if (home.empty()) return false;
    for (const char* folder : {"/.vscode/extensions/", "/.vscode-insiders/extensions/"}) {
        if (isDirectory(home + folder + kCodeEditorExtensionFolder)) return true;
    }
    return false;
}

std::optional<std::string> codeEditorPackageURL(const std::string& serverBase) {
    std::string_view base = serverBase;
    while (!base.empty() && base.front() == '/') base.remove_prefix(1);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string url = std::string(base) + kCodeEditorPackagePath;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https")) return std::nullopt;
    // The package is run by the code editor: it comes only from a server
    // whose answer cannot have been changed on the way.
    if (!bearerAllowed(url, url)) return std::nullopt;
    return url;
}

std::string codeEditorLink(const std::string& payload) {
    return "vscode://duvorizudar.tovel-scripts/connect?payload=" + url_encode(payload);
}

std::string CodeEditorSession::serverBase() const {
    const std::string configured = services_.projectServerURL();
    const std::string_view trimmed = trimmedWhitespace(configured);
    return trimmed.empty() ? services_.webEditorURL() : std::string(trimmed);
}

void CodeEditorSession::openScriptsInVSCode() {
    services_.setStatus("Preparing VS Code");
    std::weak_ptr<bool> alive = alive_;
    ensureExtensionInstalled([this, alive](const std::string& failure) {
        if (alive.expired()) return;
        if (!failure.empty()) return services_.setStatus("VS Code setup failed: " + failure);
        startSession();
    });
}

void CodeEditorSession::ensureExtensionInstalled(Then then) {
    const CodeEditorPlaces places = services_.places();
    if (codeEditorExtensionInstalled(places.home)) return then("");
    const CodeEditorTool tool = findCodeEditorTool(places);
    if (!tool.anyFound) {
        if (!places.downloadPage.empty()) services_.openURL(places.downloadPage);
        return then("Install Visual Studio Code, then click Open Scripts in VS Code again");
    }
    if (!tool.executable) return then("The Visual Studio Code command-line tool is unavailable");
    const auto package = codeEditorPackageURL(serverBase());
    if (!package) return then("The Vorn VS Code extension URL is invalid");
    std::weak_ptr<bool> alive = alive_;
    services_.http.get(*package, std::nullopt,
                       [this, alive, executable = *tool.executable, then](HttpGetResult result) {
                           if (alive.expired()) return;
                           // Cut off at the cap, after its status arrived: what
                           // came is no package.
                           if (result.overCap) return then(replyTooLargeText(result));
                           if (result.status == 0) {
                               return then(result.failure.empty() ? std::string("The download failed")
                                                                  : result.failure);
                           }
                           if (result.status < 200 || result.status > 299) {
                               return then("Vorn extension download returned HTTP " + std::to_string(result.status));
                           }
                           install(executable, std::move(result.body), then);
                       });
}

void CodeEditorSession::install(const std::string& tool, std::string package, Then then) {
    services_.workers.start([tool, package = std::move(package), then, post = mailbox_.post()] {
        std::string failure;
        std::string folder;
        if (const auto file = writePackage(package, folder, failure)) {
            try {
                runProcess(tool, {"--install-extension", *file, "--force"}, "", false);
            } catch (const std::exception& error) {
                failure = std::string(trimmedWhitespace(error.what()));
                if (failure.empty()) failure = "The VS Code extension could not be installed";
            }
        }
        if (!folder.empty()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        post([then, failure] { then(failure); });
    });
}

void CodeEditorSession::startSession() {
    const auto url = blank(services_.projectServerURL())
                         ? services_.addresses.remoteURL("/api/vscode-session")
                         : services_.addresses.projectServerAPIURL("/api/vscode-session");
    if (!url) return services_.setStatus("Invalid project server URL");
    nlohmann::ordered_json body{
        {"revision", services_.revision()}, {"clientId", services_.clientId() + "-vscode"}, {"handoff", true}};
    std::weak_ptr<bool> alive = alive_;
    services_.http.post(*url, services_.bearer(*url), body.dump(), [this, alive](HttpGetResult result) {
        if (!alive.expired()) sessionAnswered(result);
    });
}

void CodeEditorSession::sessionAnswered(const HttpGetResult& result) {
    const auto fail = [&](const std::string& why) { services_.setStatus("VS Code launch failed: " + why); };
    if (const auto failure = services_.replyFailure(result)) return fail(failure->what());
    if (result.status < 200 || result.status > 299) {
        return fail("VS Code session returned HTTP " + std::to_string(result.status));
    }
    VscodeSessionResponse reply;
    try {
        reply = decode_record<VscodeSessionResponse>(result.body);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    if (!reply.startsHandoff()) {
        return services_.setStatus(reply.message.value_or("Could not start VS Code script session"));
    }
    const std::string projectName =
        reply.projectName ? *reply.projectName : services_.projectLabel();
    std::string payload;
    try {
        payload = nlohmann::json{{"serverUrl", serverBase()},
                                 {"handoffCode", *reply.handoffCode},
                                 {"projectName", projectName},
                                 {"clientId", services_.clientId() + "-vscode"}}
                      .dump();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    services_.setStatus(services_.openURL(codeEditorLink(payload)) ? "Opening scripts in VS Code"
                                                                  : "Could not open VS Code");
}

}  // namespace tovel::editor

/*
 * Builds request addresses from the editor's stores. The two URL builders copy the caller's items,
 * append missing defaults in a fixed order and let withQuery encode the result, so a caller's item
 * wins over the store's value. The stage address and both scope keys take their workspace from
 * transportWorkspace, which keeps requests and keys on the same one. Only
 * configureRuntimeForProjectServerIfNeeded writes back, to the project store.
 */
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"

#include <algorithm>

#include <QUrl>

#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Leaves "/" readable and escapes other reserved characters: "a b&c/d" becomes "a%20b%26c/d". The
// output is plain ASCII, so Latin-1 loses nothing.
QString encoded(const std::string& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text), "/"));
}

// `url` with `items` as its whole query. Names and values are
// percent-encoded here (but "/"), so a "&", "=" or "+" in a path travels as
// data. None when the result is not a valid URL.
std::optional<std::string> withQuery(QUrl url, const ProjectServerAddresses::QueryItems& items) {
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += encoded(name);
        // An item without a value is sent as the bare name, while an empty value still gets its
        // "=".
        if (value) query += QLatin1Char('=') + encoded(*value);
    }
    // A null query removes the "?" as well; an empty but non-null one would leave it at the end.
    if (query.isEmpty()) url.setQuery(QString());
    else url.setQuery(query, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::string ProjectServerAddresses::transportWorkspace() const {
    const auto& preview = stores_.history.preview();
    const std::string& workspace = preview ? preview->previewWorkspace : stores_.workspaces.currentWorkspace();
    // A blank preview workspace also gives "main"; it does not fall back to the current workspace.
    return blank(workspace) ? std::string("main") : workspace;
}

std::optional<std::string> ProjectServerAddresses::projectServerAPIURL(const std::string& path,
                                                                       const QueryItems& queryItems) const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string& projectId = stores_.project.projectId();
    const std::string& activeLayer = stores_.stage.activeLayerIdentifier();
    QUrl url(QString::fromStdString(configuration.projectServerURL), QUrl::StrictMode);
    // The host check catches text that parses but names no server: "localhost:8080" is read as
    // scheme "localhost" with path "8080".
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // Replaces any path in the configured URL. `path` must start with "/", since a relative path
    // after a host makes the URL invalid and withQuery then returns none.
    url.setPath(QString::fromStdString(path));
    QueryItems items = queryItems;
    // Looks at names only, so a caller's item without a value still holds back the default. Each
    // list holds alternative names for one thing.
    const auto present = [&items](std::initializer_list<std::string_view> names) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) {
            return std::find(names.begin(), names.end(), item.first) != names.end();
        });
    };
    // One item at most is added: the project's ID if there is one, else its folder.
    if (!present({"p", "projectId", "projectRoot"})) {
        if (!projectId.empty()) items.emplace_back("p", projectId);
        else if (!blank(configuration.projectPath)) items.emplace_back("projectRoot", configuration.projectPath);
    }
    if (!present({"s", "scene"})) {
        const std::string reference = portableProjectSceneReference(
            stores_.project.projectSceneRef(), configuration.projectPath, configuration.scenePath);
        // The portable reference is sent only beside a project ID. With an empty ID or reference,
        // the configured path goes out as "scene" instead.
        if (!projectId.empty() && !reference.empty()) items.emplace_back("s", reference);
        else if (!blank(configuration.scenePath)) items.emplace_back("scene", configuration.scenePath);
    }
    const std::string workspace = transportWorkspace();
    if (!workspace.empty() && !present({"w", "workspace", "ws"})) {
        // The name follows the store's project ID, even when the caller named the project itself.
        items.emplace_back(projectId.empty() ? "workspace" : "w", workspace);
    }
    if (!activeLayer.empty() && !present({"activeLayer", "active_layer"})) {
        items.emplace_back("activeLayer", activeLayer);
    }
    if (!present({"clientId"}) && !blank(configuration.clientId)) {
        items.emplace_back("clientId", configuration.clientId);
    }
    const std::string& userId = stores_.identity.userId();
    if (!present({"profileId"}) && !blank(userId)) items.emplace_back("profileId", userId);
    return withQuery(url, items);
}

std::optional<std::string> ProjectServerAddresses::remoteURL(const std::string& path,
                                                             const QueryItems& queryItems) const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    // This URL is trimmed before the strict parse, so surrounding whitespace does not make it
    // invalid.
    QUrl url(QString::fromStdString(std::string(trimmedWhitespace(configuration.webEditorURL))), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    url.setPath(QString::fromStdString(path));
    QueryItems items = queryItems;
    const auto present = [&items](std::string_view name) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.first == name; });
    };
    if (!present("clientId") && !blank(configuration.clientId)) items.emplace_back("clientId", configuration.clientId);
    const std::string& userId = stores_.identity.userId();
    if (!present("profileId") && !blank(userId)) items.emplace_back("profileId", userId);
    return withQuery(url, items);
}

std::string ProjectServerAddresses::resolvedRemoteStageURL() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (!blank(configuration.projectServerURL)) {
        // A server URL that does not parse falls through to the configured address. If that is
        // empty too, StageRefreshController::refresh runs the local inspector.
        if (auto url = projectServerAPIURL("/api/stage")) return *url;
    }
    return configuration.remoteStageURL;
}

std::string ProjectServerAddresses::remoteStageScopeKey() const {
    return scopeKeyWith(stores_.stage.activeLayerIdentifier());
}

std::string ProjectServerAddresses::remoteStageServerScopeKey() const { return scopeKeyWith(std::string()); }

// Both public keys come through here, so they differ only in the last text and match when no layer
// is active.
std::string ProjectServerAddresses::scopeKeyWith(const std::string& activeLayer) const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    return remoteStageCacheKey({configuration.projectServerURL, stores_.project.projectId(), configuration.projectPath,
                                hostedScenePath(configuration.scenePath, configuration.projectPath),
                                transportWorkspace(), activeLayer});
}

void ProjectServerAddresses::configureRuntimeForProjectServerIfNeeded() {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (blank(configuration.projectServerURL)) return;
    // Stores the address with the scope of this moment. Later scope changes still reach requests,
    // because resolvedRemoteStageURL builds a new address while the server URL parses.
    if (blank(configuration.remoteStageURL)) stores_.project.setRemoteStageURL(resolvedRemoteStageURL());
    if (const auto derived = configuration.projectServerDerivedAuthoringAddress()) {
        // Unlike the stage URL, an authoring address already set is overwritten on every call that
        // derives one.
        stores_.project.setAuthoringAddress(*derived);
    }
}

}  // namespace tovel::editor

// Where the editor's requests to the project server go: API URLs carrying
// the current scope, the remote stage URL and the scope key of its cache.

#include "apps/usd_editor/model/stores/editor_model.hpp"

#include <algorithm>

#include <QUrl>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

QString encoded(const std::string& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text), "/"));
}

}  // namespace

std::string EditorModel::transportWorkspace() const {
    const std::string& workspace = workspaceHistoryPreview_ ? workspaceHistoryPreview_->previewWorkspace : currentWorkspace_;
    return blank(workspace) ? std::string("main") : workspace;
}

std::optional<std::string> EditorModel::projectServerAPIURL(const std::string& path, const QueryItems& queryItems) const {
    QUrl url(QString::fromStdString(configuration_.projectServerURL), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    url.setPath(QString::fromStdString(path));
    QueryItems items = queryItems;
    const auto present = [&items](std::initializer_list<std::string_view> names) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) {
            return std::find(names.begin(), names.end(), item.first) != names.end();
        });
    };
    if (!present({"p", "projectId", "projectRoot"})) {
        if (!projectId_.empty()) items.emplace_back("p", projectId_);
        else if (!blank(configuration_.projectPath)) items.emplace_back("projectRoot", configuration_.projectPath);
    }
    if (!present({"s", "scene"})) {
        const std::string reference =
            portableProjectSceneReference(projectSceneRef_, configuration_.projectPath, configuration_.scenePath);
        if (!projectId_.empty() && !reference.empty()) items.emplace_back("s", reference);
        else if (!blank(configuration_.scenePath)) items.emplace_back("scene", configuration_.scenePath);
    }
    const std::string workspace = transportWorkspace();
    if (!workspace.empty() && !present({"w", "workspace", "ws"})) {
        items.emplace_back(projectId_.empty() ? "workspace" : "w", workspace);
    }
    if (!activeLayerIdentifier_.empty() && !present({"activeLayer", "active_layer"})) {
        items.emplace_back("activeLayer", activeLayerIdentifier_);
    }
    if (!present({"clientId"}) && !blank(configuration_.clientId)) items.emplace_back("clientId", configuration_.clientId);
    if (!present({"profileId"}) && !blank(userId_)) items.emplace_back("profileId", userId_);
    // Names and values are percent-encoded here (but "/"), so a "&", "=" or
    // "+" in a path travels as data.
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += encoded(name);
        if (value) query += QLatin1Char('=') + encoded(*value);
    }
    if (query.isEmpty()) url.setQuery(QString());
    else url.setQuery(query, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string EditorModel::resolvedRemoteStageURL() const {
    if (!blank(configuration_.projectServerURL)) {
        if (auto url = projectServerAPIURL("/api/stage")) return *url;
    }
    return configuration_.remoteStageURL;
}

std::string EditorModel::remoteStageScopeKey() const {
    return configuration_.projectServerURL + "\n" + projectId_ + "\n" + configuration_.projectPath + "\n" +
           hostedScenePath(configuration_.scenePath, configuration_.projectPath) + "\n" + transportWorkspace() + "\n" +
           activeLayerIdentifier_;
}

}  // namespace tovel::editor

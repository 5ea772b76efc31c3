/*
 * Builds each link from a base address, an optional path and a list of query items. The public
 * functions check the base with parsedBase, collect items through add, which skips absent values,
 * and leave joining and encoding to withItems. A project id selects the short form with one-letter
 * names and a portable scene reference; without one the web links carry the plain scene path under
 * longer names.
 */
#include "apps/usd_editor/model/integrations/public_links.hpp"

#include <utility>
#include <vector>

#include <QUrl>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// A server URL made only of whitespace counts as unset and gives way to the web editor URL.
std::string linkBase(const PublicLinkScope& scope) {
    const std::string server(trimmedWhitespace(scope.projectServerURL));
    return server.empty() ? scope.webEditorURL : server;
}

std::optional<QUrl> parsedBase(const PublicLinkScope& scope) {
    QUrl url(QString::fromStdString(linkBase(scope)), QUrl::StrictMode);
    // The scheme is asked for separately because text such as "host/app" is a valid relative URL
    // to Qt and would otherwise pass as a base.
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

// A given workspace wins over the current one: with "main" given while "draft" is open, the result
// is none and the link names no workspace.
std::optional<std::string> linkWorkspace(const PublicLinkScope& scope, const std::optional<std::string>& given) {
    const std::string workspace = given.value_or(scope.currentWorkspace);
    if (workspace == "main") return std::nullopt;
    return workspace;
}

// The open scene when it is not the project's main scene.
std::optional<std::string> sceneReference(const PublicLinkScope& scope) {
    const std::string reference =
        portableProjectSceneReference(scope.projectSceneRef, scope.projectPath, scope.scenePath);
    // The main scene is brought to its compact reference first, so that like is compared with
    // like.
    if (reference.empty() || reference == compactPortableProjectSceneReference(scope.projectMainScene)) {
        return std::nullopt;
    }
    return reference;
}

// An absent value leaves the item out, while an empty string would be written as "name="; nonEmpty
// turns the second case into the first.
void add(Items& items, const std::string& name, const std::optional<std::string>& value) {
    if (value) items.emplace_back(name, *value);
}

std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// `items` as the whole query, each name and value percent-encoded (but "/"
// and ","), so an "&" or "=" in a path travels as data.
std::string withItems(QUrl url, const std::optional<std::string>& path, const Items& items) {
    // A given path replaces the one the base came with; without one the base keeps its own.
    if (path) url.setPath(QString::fromStdString(*path));
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        // Each part is encoded before joining: the object path "/World/A&B" under "o" becomes
        // "o=/World/A%26B", so the only bare "&" are the separators.
        query += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name), "/,"));
        query += QLatin1Char('=');
        query += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value), "/,"));
    }
    // A null string removes the query altogether, including one the base brought along, so a link
    // without items has no trailing "?".
    url.setQuery(query.isEmpty() ? QString() : query, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::optional<std::string> publicWebEditorURL(const PublicLinkScope& scope, const std::string& objectPath,
                                              const std::optional<std::string>& workspace,
                                              const std::optional<EditorFreeCameraSnapshot>& camera) {
    const auto base = parsedBase(scope);
    if (!base) return std::nullopt;
    Items items;
    const std::optional<std::string> cameraValue = camera ? std::optional(linkValue(*camera)) : std::nullopt;
    // With project id "abc", object "/World/Cube", workspace "main", the main scene open and no
    // camera, the base's host is followed by "/p/abc?o=/World/Cube".
    if (!scope.projectId.empty()) {
        add(items, "o", nonEmpty(objectPath));
        add(items, "s", sceneReference(scope));
        add(items, "w", linkWorkspace(scope, workspace));
        add(items, "camera", cameraValue);
        return withItems(*base, "/p/" + scope.projectId, items);
    }
    add(items, "path", nonEmpty(objectPath));
    add(items, "scene", nonEmpty(scope.scenePath));
    add(items, "workspace", linkWorkspace(scope, workspace));
    add(items, "camera", cameraValue);
    return withItems(*base, std::nullopt, items);
}

std::optional<std::string> publicWebReviewURL(const PublicLinkScope& scope, const std::string& objectPath,
                                              const std::optional<std::string>& workspace) {
    const auto base = parsedBase(scope);
    if (!base) return std::nullopt;
    Items items;
    if (!scope.projectId.empty()) {
        add(items, "o", nonEmpty(objectPath));
        add(items, "s", sceneReference(scope));
        add(items, "w", linkWorkspace(scope, workspace));
        return withItems(*base, "/p/" + scope.projectId + "/r", items);
    }
    add(items, "path", nonEmpty(objectPath));
    add(items, "scene", nonEmpty(scope.scenePath));
    // The long review form calls the workspace "sourceWorkspace", where the editor's long form
    // says "workspace"; both short forms use "w".
    add(items, "sourceWorkspace", linkWorkspace(scope, workspace));
    return withItems(*base, std::string("/review"), items);
}

std::optional<std::string> publicBrowserPlayerURL(const PublicLinkScope& scope, const std::string& objectPath,
                                                  const std::optional<std::string>& workspace) {
    const auto base = parsedBase(scope);
    if (!base) return std::nullopt;
    // The project id is a query item here, not part of the path, because the path is the player's
    // own in both forms.
    Items items{{"mode", "play"}};
    if (!scope.projectId.empty()) {
        add(items, "p", scope.projectId);
        add(items, "s", sceneReference(scope));
        add(items, "o", nonEmpty(objectPath));
        add(items, "w", linkWorkspace(scope, workspace));
    } else {
        add(items, "scene", nonEmpty(scope.scenePath));
        add(items, "select", nonEmpty(objectPath));
        add(items, "workspace", linkWorkspace(scope, workspace));
    }
    return withItems(*base, std::string("/varev-player/"), items);
}

std::optional<std::string> publicNativePlayerURL(const PublicLinkScope& scope, const std::string& objectPath,
                                                 const std::optional<std::string>& workspace) {
    // The base is only tested here; the link itself starts from the player's scheme and carries
    // the base as data.
    if (scope.projectId.empty() || !parsedBase(scope)) return std::nullopt;
    Items items;
    add(items, "p", scope.projectId);
    add(items, "server", linkBase(scope));
    add(items, "s", sceneReference(scope));
    add(items, "w", linkWorkspace(scope, workspace));
    add(items, "o", nonEmpty(objectPath));
    return withItems(QUrl("vorn-player://connect"), std::nullopt, items);
}

}  // namespace tovel::editor

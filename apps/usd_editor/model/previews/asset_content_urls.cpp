/*
 * Turns asset references into fetchable places and builds the texts that tell their cached
 * previews apart. A reference is first sorted by origin: an http or https URL on the configured
 * server is taken apart and rebuilt through addresses_, one on another origin passes through, and
 * other text is read as a path on the server. An asset itself goes to the server's content route
 * when a server is configured, and otherwise to a file that must resolve inside the project
 * folder.
 */
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"

#include <filesystem>
#include <system_error>

#include <QUrl>
#include <QUrlQuery>

#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Two URLs share an origin only when all three fields match. A port of -1 is QUrl's answer for a
// URL that names none.
struct Origin {
    QString scheme;
    QString host;
    int port = -1;
    bool operator==(const Origin&) const = default;
};

Origin originOf(const QUrl& url) { return {url.scheme().toLower(), url.host().toLower(), url.port()}; }

// Names and values come out decoded and in their order in the query: "path=a%20b&x=1" gives path =
// "a b", then x = "1".
ProjectServerAddresses::QueryItems queryItemsOf(const QString& query) {
    ProjectServerAddresses::QueryItems items;
    for (const auto& [name, value] : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
        items.emplace_back(name.toStdString(), value.toStdString());
    }
    return items;
}

// Whether `path` lies inside `folder` once both are resolved as far as they
// exist (a link anywhere on the way is followed).
bool resolvesInside(const fs::path& path, const fs::path& folder) {
    // weakly_canonical accepts a path whose tail does not exist yet, so a missing file is still
    // judged by where it would lie. An error on either side counts as outside.
    std::error_code error;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path resolvedPath = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path relative = resolvedPath.lexically_relative(resolvedFolder);
    // The folder itself is not inside itself, so "." is refused along with an empty result.
    if (relative.empty() || relative == ".") return false;
    // Whole components are compared, not text prefixes: seen from /work/app, /work/app2/x is
    // "../app2/x" and is refused, while /work/app/..x/y stays inside.
    return *relative.begin() != "..";
}

}  // namespace

std::optional<std::string> AssetContentURLs::projectServerContentURL(std::string_view text) const {
    const std::string trimmed(trimmedWhitespace(text));
    if (trimmed.empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(trimmed), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https")) {
        // Another origin gets its URL without the scope's query items.
        if (!isOnProjectServer(trimmed)) return trimmed;
        // The path is passed decoded but the query still encoded, because queryItemsOf splits
        // before it decodes. An encoded "&" in a value (a%26b) thus stays within one item as
        // "a&b".
        if (auto rebuilt = addresses_.projectServerAPIURL(url.path(QUrl::FullyDecoded).toStdString(),
                                                          queryItemsOf(url.query(QUrl::FullyEncoded)))) {
            return rebuilt;
        }
        return trimmed;
    }
    // A root-relative reference carries its own query: it is split off first,
    // or its "?" would travel percent-encoded inside the path.
    const auto question = trimmed.find('?');
    // Without a "?", find gives npos and substr takes the whole text.
    const std::string path = trimmed.substr(0, question);
    const ProjectServerAddresses::QueryItems items =
        question == std::string::npos ? ProjectServerAddresses::QueryItems{}
                                      : queryItemsOf(QString::fromStdString(trimmed.substr(question + 1)));
    // The path is decoded here to match the form the absolute branch passes. "/api/x?path=a%20b"
    // becomes the path "/api/x" with the item path = "a b".
    return addresses_.projectServerAPIURL(
        QUrl::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString(), items);
}

// Both URLs must parse, so with a blank server address nothing counts as being on the server.
bool AssetContentURLs::isOnProjectServer(const std::string& url) const {
    const QUrl server(QString::fromStdString(std::string(trimmedWhitespace(project_.configuration().projectServerURL))),
                      QUrl::StrictMode);
    const QUrl candidate(QString::fromStdString(url), QUrl::StrictMode);
    return server.isValid() && candidate.isValid() && originOf(server) == originOf(candidate);
}

// A configured server decides alone: when its URL cannot be built the answer is none, with no
// fallback to the local file.
std::optional<AssetContentLocation> AssetContentURLs::projectAssetContentURL(const ProjectAssetItem& asset) const {
    if (!blank(project_.configuration().projectServerURL)) {
        auto url = addresses_.projectServerAPIURL("/api/project-asset/content", {{"path", asset.path}});
        if (!url) return std::nullopt;
        return AssetContentLocation{false, std::move(*url)};
    }
    auto file = assetAbsoluteURL(asset);
    if (!file) return std::nullopt;
    return AssetContentLocation{true, std::move(*file)};
}

std::optional<std::string> AssetContentURLs::assetAbsoluteURL(const ProjectAssetItem& asset) const {
    const EditorConfiguration& configuration = project_.configuration();
    const fs::path base = configuration.projectPath.empty()
                              ? fs::path(configuration.workspaceRoot)
                              : fs::path(configuration.resolvedHelperPath(configuration.projectPath));
    // An absolute asset path is not joined to the base, yet it must pass the same containment
    // check below.
    const fs::path candidate = asset.path.rfind('/', 0) == 0 ? fs::path(asset.path) : base / asset.path;
    // Local reads stay in the project: an asset list names paths, it does
    // not get to name any file the user can read.
    if (base.empty() || !resolvesInside(candidate, base)) return std::nullopt;
    return candidate.lexically_normal().string();
}

std::string AssetContentURLs::projectAssetScopeCachePrefix() const {
    const EditorConfiguration& configuration = project_.configuration();
    return configuration.projectServerURL + "|" + project_.projectId() + "|" + configuration.projectPath + "|" +
           addresses_.transportWorkspace();
}

std::string AssetContentURLs::projectAssetPreviewCacheKey(const ProjectAssetItem& asset) const {
    return projectAssetPreviewKey(projectAssetScopeCachePrefix(), asset);
}

std::string projectAssetPreviewStateKey(const std::string& scopeCachePrefix, const std::string& assetPath) {
    return "project-preview-state|" + scopeCachePrefix + "|" + assetPath;
}

// A source generation of only whitespace counts as absent and the hash is tried next. With
// neither, the token stays "0" even when the asset's content changes.
std::string projectAssetGenerationToken(const ProjectAssetItem& asset) {
    if (asset.sourceGeneration) {
        const std::string trimmed(trimmedWhitespace(*asset.sourceGeneration));
        if (!trimmed.empty()) return trimmed;
    }
    if (asset.contentHash) return std::to_string(*asset.contentHash);
    return "0";
}

}  // namespace tovel::editor

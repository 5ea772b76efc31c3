#pragma once

// Where an asset's bytes and its preview picture are fetched from: the
// project server's content routes (with the open scope's query items), or
// the asset's file in the local project folder. Also the scope prefix and
// the keys that name previews, so that a change of server, project, project
// folder or workspace changes every key. Reads the stores at each call;
// GUI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

class ProjectStore;

// A local file, or a URL on (or off) the project server.
struct AssetContentLocation {
    bool isFile = false;
    std::string location;  // an absolute file path, or a URL
};

class AssetContentURLs {
public:
    AssetContentURLs(const ProjectStore& project, const ProjectServerAddresses& addresses)
        : project_(project), addresses_(addresses) {}

    // A preview's `contentUrl` as the request to make: on the project
    // server's own origin (or a path on it) rebuilt with the scope items;
    // another origin's URL as it stands; none for blank text.
    std::optional<std::string> projectServerContentURL(std::string_view text) const;
    // The server's content route for the asset with a server configured,
    // else its local file (none when that leaves the project).
    std::optional<AssetContentLocation> projectAssetContentURL(const ProjectAssetItem& asset) const;
    // The asset's file under the project folder (the workspace root without
    // one); none when the path leaves that folder, links resolved.
    std::optional<std::string> assetAbsoluteURL(const ProjectAssetItem& asset) const;
    // Whether `url` has the configured project server's scheme, host and port.
    bool isOnProjectServer(const std::string& url) const;

    std::string projectAssetScopeCachePrefix() const;
    std::string projectAssetPreviewCacheKey(const ProjectAssetItem& asset) const;

private:
    const ProjectStore& project_;
    const ProjectServerAddresses& addresses_;
};

// The asset's generation token: its trimmed source generation, else its
// content hash in decimal, else "0".
std::string projectAssetGenerationToken(const ProjectAssetItem& asset);

// The key of the browser's preview image state of one project asset: one
// state per asset of a scope, whatever its content generation, so marking it
// stale reaches the image every view of the asset shows.
std::string projectAssetPreviewStateKey(const std::string& scopeCachePrefix, const std::string& assetPath);

}  // namespace tovel::editor

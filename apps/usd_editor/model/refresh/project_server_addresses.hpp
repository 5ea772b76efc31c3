#pragma once

// Where the editor's requests to the project server go: API URLs that carry
// the open scope (project, scene, workspace, active layer, client, profile)
// unless the caller gave those items, the remote stage URL, the key of the
// remote stage cache, and pointing the configuration at the project server.
// Reads the stores at each call. GUI thread only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"

namespace tovel::editor {

class ProjectServerAddresses {
public:
    using QueryItems = std::vector<std::pair<std::string, std::optional<std::string>>>;

    struct Stores {
        ProjectStore& project;
        const WorkspaceStore& workspaces;
        const HistoryPreviewStore& history;
        const StageStore& stage;
        const UserIdentityStore& identity;
    };

    explicit ProjectServerAddresses(Stores stores) : stores_(stores) {}

    // The workspace sent to tools and used in scopes: the preview's during a
    // history preview, else the current one, "main" when that is blank.
    std::string transportWorkspace() const;
    // A project server API URL for `path` with the caller's query items and
    // then the current scope's items the caller did not give; none when the
    // configured server URL does not parse.
    std::optional<std::string> projectServerAPIURL(const std::string& path, const QueryItems& queryItems = {}) const;
    // `path` on the configured web editor URL with the caller's query items,
    // then "clientId" and "profileId" when the caller gave none; none when
    // that URL does not parse.
    std::optional<std::string> remoteURL(const std::string& path, const QueryItems& queryItems = {}) const;
    // The server's "/api/stage" for the open scope, else the configured
    // remote stage URL.
    std::string resolvedRemoteStageURL() const;
    // The remote stage cache's key: the request scope's six texts.
    std::string remoteStageScopeKey() const;
    // The scope the server reports a stage for: the request scope without
    // the active layer, which the server's report does not depend on.
    std::string remoteStageServerScopeKey() const;
    // With a project server: a blank remote stage URL becomes the server's,
    // and the authoring address the one derived from the server's, if any.
    void configureRuntimeForProjectServerIfNeeded();

private:
    std::string scopeKeyWith(const std::string& activeLayer) const;
    Stores stores_;
};

}  // namespace tovel::editor

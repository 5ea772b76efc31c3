#pragma once

// The links that hand the open project to the outside: the hosted web
// editor (optionally at the viewport's free camera), its review page, the
// browser player and the native player's scheme link. Each is built afresh
// from the project state it is given; none when the link base (the project
// server URL, else the web editor URL) does not parse, and the native link
// also none without a project id. The workspace "main" is never written
// into a link; a link to the main scene names no scene.

#include <optional>
#include <string>

#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

struct PublicLinkScope {
    std::string projectId;
    std::string projectSceneRef;
    std::string projectMainScene;
    std::string currentWorkspace;
    std::string projectServerURL;
    std::string webEditorURL;
    std::string projectPath;
    std::string scenePath;
};

std::optional<std::string> publicWebEditorURL(const PublicLinkScope& scope, const std::string& objectPath,
                                              const std::optional<std::string>& workspace,
                                              const std::optional<EditorFreeCameraSnapshot>& camera);
std::optional<std::string> publicWebReviewURL(const PublicLinkScope& scope, const std::string& objectPath,
                                              const std::optional<std::string>& workspace);
std::optional<std::string> publicBrowserPlayerURL(const PublicLinkScope& scope, const std::string& objectPath,
                                                  const std::optional<std::string>& workspace);
std::optional<std::string> publicNativePlayerURL(const PublicLinkScope& scope, const std::string& objectPath,
                                                 const std::optional<std::string>& workspace);

}  // namespace tovel::editor

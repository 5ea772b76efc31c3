#pragma once

// The project and scene an HTTP request names with its "p", "s" and "w" items.

#include "project/project_workspace.hpp"
#include "server/http_reply.hpp"
#include "server/server_state.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

// The project named by "p", else the one whose folder holds the absolute
// scene path "s"; null with the failure already written.
const ServedProject* requested_project(const httplib::Request& request, httplib::Response& response,
                                       const ServerState& state);

// The scene of `project` named by "s" (project-relative or absolute inside the
// project; empty: the main scene) in workspace "w" (empty: "main"), or none
// with the failure already written (404 "invalid_link").
std::optional<SceneScope> requested_scene(const httplib::Request& request, httplib::Response& response,
                                          const ServerState& state, const ServedProject& project);

// The folder whose files a workspace shows: the project itself for "main",
// else the workspace's checkout.
[[nodiscard]] std::filesystem::path workspace_folder(const SceneScope& scope);
// The scene file a workspace's session reads.
[[nodiscard]] std::filesystem::path workspace_scene(const SceneScope& scope);
// The listed workspace `id` names, or none; "main" is the project itself and
// need not be listed.
[[nodiscard]] const ProjectWorkspace* listed_workspace(const std::vector<ProjectWorkspace>& workspaces,
                                                       const std::string& id);
// The workspace whose listing must hold the scope's: its own, or for a
// history preview the workspace it previews (a preview is never listed; its
// revision is checked when the preview is checked out).
[[nodiscard]] std::string listed_workspace_id(const SceneScope& scope);
// Answers 404 and gives true when `workspace` is one the project does not
// have, before any session or checkout is made for it.
bool refused_unknown_workspace(const std::string& workspace, const std::vector<ProjectWorkspace>& workspaces,
                               httplib::Response& response, const ProjectMention& named);

}  // namespace tovel::server

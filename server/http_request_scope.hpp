#pragma once

// The project and scene an HTTP request names with its "p", "s" and "w" items.

#include "server/server_state.hpp"

#include <optional>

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

}  // namespace tovel::server

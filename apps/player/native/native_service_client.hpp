#pragma once

// The project server's JSON services the player calls: resolving a portable
// link and the listings of the pickers. Each call ends in exactly one call of
// its callback with an issue (kind 0 is success) and a result; the callback
// runs on a worker thread of the native session, also when the request could
// not be formed.

#include "apps/player/native/native_vorn_issue.hpp"
#include "client/client_target.hpp"
#include "client/destination_summaries.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// localhost, 0.0.0.0, ::, ::1 and anything starting with "127.", in any case.
[[nodiscard]] bool is_loopback_or_bind_host(const std::string& host);

// The issue a failed answer stands for: transport errors, statuses and the
// body's "code", with the "project" the body names.
[[nodiscard]] NativeVornIssue native_vorn_issue(const std::string& body, long status, bool transport_error);

// The target a successful "/api/deep-link" answer gives: the address (a
// loopback one rewritten to the hosted server's own host), scene, workspace
// and project name from the answer; everything else as sent.
[[nodiscard]] client::ClientTarget resolved_deep_link_target(const client::ClientTarget& sent,
                                                             const std::string& body,
                                                             const std::string& default_server);

void native_vorn_resolve_deep_link(const client::ClientTarget& target, const std::string& token,
                                   const std::string& default_server,
                                   std::function<void(NativeVornIssue, std::optional<client::ClientTarget>)> done);
void native_vorn_fetch_projects(const std::string& server, const std::string& token,
                                std::function<void(NativeVornIssue, std::vector<client::ProjectSummary>)> done);
void native_vorn_fetch_workspaces(const std::string& server, const std::string& token, const std::string& project_id,
                                  const std::string& scene,
                                  std::function<void(NativeVornIssue, std::vector<client::WorkspaceSummary>)> done);

}  // namespace tovel::runtime

#pragma once

// The project server's JSON services the player calls: resolving a portable
// link and the listings of the pickers. Each call ends in exactly one call of
// its callback with an issue (kind 0 is success) and a result; the callback
// runs on a worker thread of the native session, also when the request could
// not be formed.

#include "apps/player/native/native_vorn_issue.hpp"
#include "client/client_target.hpp"
#include "client/destination_summaries.hpp"

#include <array>
#include <cstdint>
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

// The result of a server-side runtime capture; read from the answer whenever
// it is a JSON object, also on failure.
struct NativeRuntimeReproCapture {
    bool accepted = false;
    std::string message;
    std::string capsule_key;
    std::string deep_link;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string build_id;  // "result"."buildId"
    std::string platform;  // "result"."platform"
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
};

// A runtime comment to post; `capture` counts only when it has a capsule key.
struct NativeRuntimeCommentDraft {
    std::string body;
    std::string client_mutation_id;
    std::string anchor_kind;
    std::string anchor_path;
    std::uint64_t entity_id = 0;  // 0: none
    std::array<float, 3> world_position{};
    std::array<float, 3> local_position{};
    std::array<float, 3> surface_normal{};
    NativeRuntimeReproCapture capture;
};

// The JSON object a comment is posted as (non-finite numbers written as null).
[[nodiscard]] std::string native_runtime_comment_json(const std::string& workspace,
                                                      const NativeRuntimeCommentDraft& draft);

void native_vorn_request_project_access(const std::string& server, const std::string& token,
                                        const std::string& project_id,
                                        std::function<void(NativeVornIssue, std::string)> done);
void native_vorn_capture_runtime_repro(const std::string& server, const std::string& token,
                                       const std::string& project_id, const std::string& scene,
                                       const std::string& workspace, const std::string& runtime_id,
                                       const std::string& path_prefix,
                                       std::function<void(NativeVornIssue, NativeRuntimeReproCapture)> done);
void native_vorn_fetch_runtime_capsule(const std::string& server, const std::string& token,
                                       const std::string& project_id, const std::string& capsule_key,
                                       std::function<void(NativeVornIssue, std::vector<std::uint8_t>)> done);
void native_vorn_create_runtime_comment(const std::string& server, const std::string& token,
                                        const std::string& project_id, const std::string& scene,
                                        const std::string& workspace, const NativeRuntimeCommentDraft& draft,
                                        std::function<void(NativeVornIssue, std::string)> done);

}  // namespace tovel::runtime

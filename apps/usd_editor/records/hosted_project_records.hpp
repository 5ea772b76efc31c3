#pragma once

// Projects on the project server (or in local project folders): the server's
// project list and operation replies, the editor's own list entry with its
// order, and the launch scope remembered per server.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/profile_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct HostedProjectSummary {
  std::optional<std::string> id;
  std::string name;
  std::string path;
  std::string scene;
  bool current = false;
  std::optional<std::string> role;
  std::optional<bool> canInvite;
  std::optional<bool> canEdit;
  std::optional<ProjectMemberSummary> members;

  bool operator==(const HostedProjectSummary&) const = default;
};

struct HostedProjectsResponse {
  std::string root;
  std::string current;
  std::vector<HostedProjectSummary> projects;
};

struct HostedProject {
  std::string stableId;
  std::string path;
  std::string name;
  std::string scenePath;
  std::string source;
  std::optional<std::chrono::system_clock::time_point> modifiedAt;
  bool isCurrent = false;
  std::optional<std::string> role;
  bool canInvite = false;
  std::int64_t memberCount = 0;

  const std::string& id() const { return path; }
  bool operator==(const HostedProject&) const = default;
};

// The entry for a server summary. `currentProjectId` is the editor's current
// project id (empty when it has none); `currentProjectPath` its configured
// project path. With `adoptingServerCurrentScope`, the server's own current
// project is current too, beside the one the editor has open.
HostedProject hostedProjectFromSummary(const HostedProjectSummary& summary, std::string_view currentProjectId,
                                       std::string_view currentProjectPath, bool adoptingServerCurrentScope = false);

// Current first; then by name within one source (exactly equal texts), else
// by source; localized and case-insensitive; ties keep their order.
bool hostedProjectComesBefore(const HostedProject& a, const HostedProject& b);
void sortHostedProjects(std::vector<HostedProject>& projects);

struct HostedProjectOperationResponse {
  bool accepted = false;
  std::uint64_t revision = 0;
  std::string message;
  std::optional<std::string> projectId;
  std::optional<std::string> projectPath;
  std::optional<std::string> workspace;
  std::optional<std::string> scene;
  std::optional<RemoteStageResponse> stageEnvelope;
  std::optional<bool> stageNotModified;
  std::optional<std::string> stageETag;
  // The run of the server whose stage the tag names.
  std::optional<std::string> stageEpoch = {};
};

struct HostedDeepLinkResponse {
  bool accepted = false;
  std::optional<std::string> message;
  std::optional<std::string> id;
  std::optional<std::string> project;
  std::optional<std::string> scene;
  std::optional<std::string> sceneRef;
  std::optional<std::string> workspace;
  std::optional<std::string> address;
};

struct HostedProjectInviteResponse {
  bool accepted = false;
  std::optional<std::uint64_t> revision;
  std::string message;
  std::optional<std::string> email;
  std::optional<std::string> role;
  std::optional<std::string> inviteLink;
  std::optional<bool> emailSent;
  std::optional<std::string> emailError;
  std::optional<bool> accessGranted;
  std::optional<bool> autoAccepted;
  std::optional<bool> invitePending;
};

struct HostedProjectLaunchScope {
  std::string projectId;
  std::string projectPath;
  std::string scenePath;
  std::string workspace;

  bool operator==(const HostedProjectLaunchScope&) const = default;
};

// The key of a server address in the launch scope map: trimmed of white
// space, then of "/" at both ends, then lower-cased. Empty keys are never
// stored.
std::string hostedLaunchScopeServerKey(std::string_view serverAddress);

// The stored map, as text, read entry by entry: an entry that does not decode
// is left out (and kept as it stands by storeHostedLaunchScope); text that is
// not a JSON object reads as an empty map.
std::map<std::string, HostedProjectLaunchScope> decodeHostedLaunchScopes(std::string_view stored);
std::string encodeHostedLaunchScopes(const std::map<std::string, HostedProjectLaunchScope>& scopes);
// `stored` with the scope of `serverAddress` set; unchanged for an address
// whose key is empty.
std::string storeHostedLaunchScope(std::string_view stored, const HostedProjectLaunchScope& scope,
                                   std::string_view serverAddress);
std::optional<HostedProjectLaunchScope> loadHostedLaunchScope(std::string_view stored,
                                                              std::string_view serverAddress);

void from_json(const Json& json, HostedProjectSummary& out);
void from_json(const Json& json, HostedProjectsResponse& out);
void from_json(const Json& json, HostedProjectOperationResponse& out);
void from_json(const Json& json, HostedDeepLinkResponse& out);
void from_json(const Json& json, HostedProjectInviteResponse& out);
void from_json(const Json& json, HostedProjectLaunchScope& out);
void to_json(OrderedJson& json, const HostedProjectSummary& in);
void to_json(OrderedJson& json, const HostedProjectsResponse& in);
void to_json(OrderedJson& json, const HostedProjectOperationResponse& in);
void to_json(OrderedJson& json, const HostedDeepLinkResponse& in);
void to_json(OrderedJson& json, const HostedProjectInviteResponse& in);
void to_json(OrderedJson& json, const HostedProjectLaunchScope& in);

}  // namespace tovel::editor

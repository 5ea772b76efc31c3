#pragma once

// Review comments of a workspace, most of them pinned to one prim.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct ProjectCommentRuntimeContext {
  std::optional<std::string> capsuleKey;
  std::optional<std::string> deepLink;
  std::optional<std::string> platform;
  std::optional<std::uint64_t> revision;
  std::optional<std::uint64_t> tick;
  std::optional<bool> attached;

  bool operator==(const ProjectCommentRuntimeContext&) const = default;
};

struct ProjectWorkspaceComment {
  std::string id;
  std::string author;
  std::string body;
  std::optional<std::string> anchorKind;  // absent reads as "summary"
  std::optional<std::string> anchorPath;  // absent reads as ""
  std::optional<std::string> sceneUri;
  std::optional<ProjectCommentRuntimeContext> runtimeContext;
  std::optional<std::string> sourceHeadKey;
  std::optional<std::string> createdAt;
  std::optional<bool> resolved;
  std::optional<std::string> resolvedBy;
  std::optional<std::string> resolvedAt;

  // The captured game state's link: only for an attached context with a
  // non-empty deep link that parses as a URL (strict mode, untrimmed).
  std::optional<QUrl> runtimeStateURL() const;

  const std::string& identity() const { return id; }
  bool operator==(const ProjectWorkspaceComment&) const = default;
};

struct WorkspaceCommentsResponse {
  std::optional<bool> accepted;  // only an explicit false refuses
  std::optional<std::uint64_t> revision;
  std::optional<std::string> message;
  std::optional<std::string> workspace;
  std::optional<std::vector<ProjectWorkspaceComment>> comments;

  bool operator==(const WorkspaceCommentsResponse&) const = default;
};

// The comments pinned to `primPath` ("entity" anchors on exactly that path)
// in thread order: the standard order of `createdAt` (absent as ""), stable.
std::vector<ProjectWorkspaceComment> commentsOfPin(const std::vector<ProjectWorkspaceComment>& comments,
                                                   std::string_view primPath);

void from_json(const Json& json, ProjectCommentRuntimeContext& out);
void from_json(const Json& json, ProjectWorkspaceComment& out);
void from_json(const Json& json, WorkspaceCommentsResponse& out);
void to_json(OrderedJson& json, const ProjectCommentRuntimeContext& in);
void to_json(OrderedJson& json, const ProjectWorkspaceComment& in);
void to_json(OrderedJson& json, const WorkspaceCommentsResponse& in);

}  // namespace tovel::editor

/*
 * Converts review comments and the server's reply around them to and from JSON, picks out the
 * thread pinned to one prim, and derives the link to a captured runtime state. Reading a reply
 * reaches the comment converter, and through it the runtime context converter, by way of the
 * nested fields. Absent fields stay absent in the records, and a default such as "summary" is
 * applied only where the value is used. Readers and writers name the same keys, so a new field has
 * to go into both to survive a round trip.
 */
#include "apps/usd_editor/records/comment_records.hpp"

#include <algorithm>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

std::optional<QUrl> ProjectWorkspaceComment::runtimeStateURL() const {
  // An absent `attached` also differs from true, so it counts as not attached.
  if (!runtimeContext || runtimeContext->attached != true) return std::nullopt;
  const std::optional<std::string>& link = runtimeContext->deepLink;
  if (!link || link->empty()) return std::nullopt;
  // Strict parsing leaves malformed text invalid instead of repairing it, which the check below
  // relies on.
  QUrl url(QString::fromUtf8(link->data(), static_cast<qsizetype>(link->size())), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::vector<ProjectWorkspaceComment> commentsOfPin(const std::vector<ProjectWorkspaceComment>& comments,
                                                   std::string_view primPath) {
  std::vector<ProjectWorkspaceComment> pinned;
  for (const ProjectWorkspaceComment& comment : comments) {
    // A comment with a path but no anchor kind reads as "summary" and is left out. An "entity"
    // comment without a path matches only an empty `primPath`.
    if (comment.anchorKind.value_or("summary") == "entity" && comment.anchorPath.value_or("") == primPath) {
      pinned.push_back(comment);
    }
  }
  // The times are compared as text, so the order is chronological only when they share one
  // sortable format. Comments without a time come first, and equal times keep their input order.
  std::stable_sort(pinned.begin(), pinned.end(), [](const auto& a, const auto& b) {
    return localizedStandardCompare(a.createdAt.value_or(""), b.createdAt.value_or("")) < 0;
  });
  return pinned;
}

void from_json(const Json& json, ProjectCommentRuntimeContext& out) {
  const ObjectReader in(json);
  in.optional("capsuleKey", out.capsuleKey);
  in.optional("deepLink", out.deepLink);
  in.optional("platform", out.platform);
  in.optional("revision", out.revision);
  in.optional("tick", out.tick);
  in.optional("attached", out.attached);
}

// Only the id, author and body are required.
void from_json(const Json& json, ProjectWorkspaceComment& out) {
  const ObjectReader in(json);
  in.required("id", out.id);
  in.required("author", out.author);
  in.required("body", out.body);
  in.optional("anchorKind", out.anchorKind);
  in.optional("anchorPath", out.anchorPath);
  in.optional("sceneUri", out.sceneUri);
  in.optional("runtimeContext", out.runtimeContext);
  in.optional("sourceHeadKey", out.sourceHeadKey);
  in.optional("createdAt", out.createdAt);
  in.optional("resolved", out.resolved);
  in.optional("resolvedBy", out.resolvedBy);
  in.optional("resolvedAt", out.resolvedAt);
}

// The list itself is optional, so a reply without comments stays distinct from one with an empty
// list.
void from_json(const Json& json, WorkspaceCommentsResponse& out) {
  const ObjectReader in(json);
  in.optional("accepted", out.accepted);
  in.optional("revision", out.revision);
  in.optional("message", out.message);
  in.optional("workspace", out.workspace);
  in.optional("comments", out.comments);
}

void to_json(OrderedJson& json, const ProjectCommentRuntimeContext& in) {
  ObjectWriter out(json);
  out.put("capsuleKey", in.capsuleKey);
  out.put("deepLink", in.deepLink);
  out.put("platform", in.platform);
  out.put("revision", in.revision);
  out.put("tick", in.tick);
  out.put("attached", in.attached);
}

void to_json(OrderedJson& json, const ProjectWorkspaceComment& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("author", in.author);
  out.put("body", in.body);
  out.put("anchorKind", in.anchorKind);
  out.put("anchorPath", in.anchorPath);
  out.put("sceneUri", in.sceneUri);
  out.put("runtimeContext", in.runtimeContext);
  out.put("sourceHeadKey", in.sourceHeadKey);
  out.put("createdAt", in.createdAt);
  out.put("resolved", in.resolved);
  out.put("resolvedBy", in.resolvedBy);
  out.put("resolvedAt", in.resolvedAt);
}

void to_json(OrderedJson& json, const WorkspaceCommentsResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("message", in.message);
  out.put("workspace", in.workspace);
  out.put("comments", in.comments);
}

}  // namespace tovel::editor

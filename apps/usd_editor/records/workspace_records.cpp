/*
 * Converts workspace and revision-history records to and from JSON, and derives from them the
 * values the history preview and restore steps rely on. A revisions reply is reduced by
 * historyScope to a scope, which makeWorkspaceHistoryPreview combines with a chosen revision and
 * any preview already open. restoreCompleted judges a restore reply against the scope that was
 * asked for. The functions keep no state between calls.
 */
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

std::vector<ProjectWorkspaceSummary> fallbackWorkspaceList(const std::string& workspace) {
  ProjectWorkspaceSummary summary;
  summary.id = workspace;
  summary.name = workspace == "main" ? "Main" : workspace;
  // Set explicitly, although the member is optional, so that the entry reads as a live workspace
  // and not as one whose state is unknown. The parent, base scene, head key and client fields stay
  // unset.
  summary.archived = false;
  summary.current = true;
  return {summary};
}


using json_fields::ObjectReader;
using json_fields::ObjectWriter;

std::optional<WorkspaceHistoryScope> historyScope(const WorkspaceRevisionsResponse& reply) {
  // Presence alone decides: an empty string counts as named, and `accepted` plays no part, so a
  // caller to whom a refusal matters tests that separately.
  if (!reply.projectId || !reply.scene || !reply.workspace) return std::nullopt;
  return WorkspaceHistoryScope{*reply.projectId, *reply.scene, *reply.workspace, reply.headKey.value_or("")};
}

bool restoreCompleted(const WorkspaceRestoreResponse& reply, std::string_view projectId, std::string_view scene,
                      std::string_view workspace) {
  // An unset optional never equals a plain value, so a reply that omits the project, scene,
  // workspace or verification flag counts as not completed. The same goes for a file count that is
  // missing, zero or negative.
  return reply.accepted && reply.projectId == projectId && reply.scene == scene && reply.workspace == workspace &&
         reply.liveCheckoutVerified == true && reply.verifiedLiveFileCount.value_or(0) > 0;
}

WorkspaceHistoryPreviewState makeWorkspaceHistoryPreview(const ProjectWorkspaceRevision& revision,
                                                         const WorkspaceHistoryScope& scope,
                                                         const std::optional<WorkspaceHistoryPreviewState>& open,
                                                         std::string_view activeLayer) {
  WorkspaceHistoryPreviewState state;
  state.item = revision;
  state.scope = scope;
  // Stepping from one preview to another must not nest. With a preview of "r3" open over "main",
  // choosing "r5" keeps "main" as the source and gives "history-preview--main--r5". Taking the
  // scope's workspace here could build a name on top of a preview's name.
  state.sourceWorkspace = open ? open->sourceWorkspace : scope.workspace;
  state.previewWorkspace = "history-preview--" + state.sourceWorkspace + "--" + revision.key;
  // Unlike the source workspace and the previous layer, the head key comes from the new scope even
  // when a preview is open.
  state.headKey = scope.headKey;
  // While a preview is open, `activeLayer` is ignored and the layer recorded when the first
  // preview opened is carried along the whole chain.
  state.previousActiveLayer = open ? open->previousActiveLayer : std::string(activeLayer);
  return state;
}

void from_json(const Json& json, ProjectWorkspaceSummary& out) {
  const ObjectReader in(json);
  // The required fields are the plain strings of the struct and the rest are std::optional, so
  // code using the record can tell an absent value from an empty or false one.
  in.required("id", out.id);
  in.required("name", out.name);
  in.optional("parentId", out.parentId);
  in.optional("baseScene", out.baseScene);
  in.optional("headKey", out.headKey);
  in.optional("archived", out.archived);
  in.optional("current", out.current);
  in.optional("activeClientCount", out.activeClientCount);
  in.optional("activeAgents", out.activeAgents);
}

void from_json(const Json& json, ProjectWorkspaceCatalogResponse& out) {
  const ObjectReader in(json);
  // Optional here, unlike in the revisions and restore replies. Since only an explicit false
  // refuses, test it with `accepted == false`; a `value_or(false)` would turn a missing field into
  // a refusal.
  in.optional("accepted", out.accepted);
  in.optional("revision", out.revision);
  in.optional("workspace", out.workspace);
  in.optional("workspaces", out.workspaces);
  in.optional("message", out.message);
}

void from_json(const Json& json, ProjectWorkspaceRevision& out) {
  const ObjectReader in(json);
  in.required("key", out.key);
  in.required("number", out.number);
  // Read as required like the rest of the record, so a revision without parents is expected to
  // carry the key with an empty list.
  in.required("parents", out.parents);
  in.required("author", out.author);
  in.required("createdAt", out.createdAt);
  in.required("summary", out.summary);
  in.required("changedFileCount", out.changedFileCount);
  in.required("current", out.current);
}

void from_json(const Json& json, WorkspaceRevisionsResponse& out) {
  const ObjectReader in(json);
  // The one required field: a refusal may carry little more than a message. Such a reply, naming
  // no project, scene or workspace, gives no scope in historyScope.
  in.required("accepted", out.accepted);
  in.optional("revision", out.revision);
  in.optional("projectId", out.projectId);
  in.optional("scene", out.scene);
  in.optional("workspace", out.workspace);
  in.optional("headKey", out.headKey);
  in.optional("revisions", out.revisions);
  in.optional("message", out.message);
}

void from_json(const Json& json, WorkspaceRestoreResponse& out) {
  const ObjectReader in(json);
  in.required("accepted", out.accepted);
  in.optional("revision", out.revision);
  in.optional("message", out.message);
  in.optional("projectId", out.projectId);
  in.optional("scene", out.scene);
  in.optional("workspace", out.workspace);
  in.optional("targetRevision", out.targetRevision);
  in.optional("previousHeadKey", out.previousHeadKey);
  in.optional("headKey", out.headKey);
  in.optional("revisionNumber", out.revisionNumber);
  // This flag and the count below are optional when read but needed by restoreCompleted, so
  // `accepted` on its own does not make a restore complete.
  in.optional("liveCheckoutVerified", out.liveCheckoutVerified);
  in.optional("verifiedLiveFileCount", out.verifiedLiveFileCount);
}

// The keys and their order repeat those of the matching from_json. Nothing else ties the two
// together, so a key renamed on one side only would be lost on a round trip.
void to_json(OrderedJson& json, const ProjectWorkspaceSummary& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("name", in.name);
  out.put("parentId", in.parentId);
  out.put("baseScene", in.baseScene);
  out.put("headKey", in.headKey);
  out.put("archived", in.archived);
  out.put("current", in.current);
  out.put("activeClientCount", in.activeClientCount);
  out.put("activeAgents", in.activeAgents);
}

void to_json(OrderedJson& json, const ProjectWorkspaceCatalogResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("workspace", in.workspace);
  out.put("workspaces", in.workspaces);
  out.put("message", in.message);
}

void to_json(OrderedJson& json, const ProjectWorkspaceRevision& in) {
  ObjectWriter out(json);
  out.put("key", in.key);
  out.put("number", in.number);
  out.put("parents", in.parents);
  out.put("author", in.author);
  out.put("createdAt", in.createdAt);
  out.put("summary", in.summary);
  out.put("changedFileCount", in.changedFileCount);
  out.put("current", in.current);
}

void to_json(OrderedJson& json, const WorkspaceRevisionsResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("projectId", in.projectId);
  out.put("scene", in.scene);
  out.put("workspace", in.workspace);
  out.put("headKey", in.headKey);
  out.put("revisions", in.revisions);
  out.put("message", in.message);
}

void to_json(OrderedJson& json, const WorkspaceRestoreResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  // The message comes third here, as in the struct and its reader, while the catalog and revisions
  // replies put it last.
  out.put("message", in.message);
  out.put("projectId", in.projectId);
  out.put("scene", in.scene);
  out.put("workspace", in.workspace);
  out.put("targetRevision", in.targetRevision);
  out.put("previousHeadKey", in.previousHeadKey);
  out.put("headKey", in.headKey);
  out.put("revisionNumber", in.revisionNumber);
  out.put("liveCheckoutVerified", in.liveCheckoutVerified);
  out.put("verifiedLiveFileCount", in.verifiedLiveFileCount);
}

}  // namespace tovel::editor

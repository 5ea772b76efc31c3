/*
 * Turns what the command-line helpers send into work for the editor. A line of text is decoded and
 * mapped to a reaction, which only describes what to do (raise the revision, mirror operations,
 * schedule a refresh) and leaves carrying it out to the caller. An edit's reply may list the prims
 * it created, and their identities are written directly into the held stage. The JSON conversions
 * at the end serve both paths.
 */
#include "apps/usd_editor/records/helper_lines.hpp"

#include <map>

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

// Kinds are matched exactly, including case. Duplicates, references and payloads are grouped with
// "add" under `insert`.
LocalPrimMirror localPrimMirror(const ToolClientPrimOperation& operation) {
  const std::string& kind = operation.kind;
  if (kind == "delete") return LocalPrimMirror::remove;
  if (kind == "reparent") return LocalPrimMirror::move;
  if (kind == "add" || kind == "duplicate" || kind == "reference" || kind == "payload") {
    return LocalPrimMirror::insert;
  }
  // "reset", "set-instanceable" and unknown kinds come in with the refresh.
  return LocalPrimMirror::none;
}

// A line that does not decode gives the default reaction, the same as a line of unknown type, so
// bad helper output is ignored instead of raising an error here.
ToolLineReaction reactionToToolLine(std::string_view text, std::uint64_t currentRevision,
                                    std::string_view ownClientId) {
  ToolClientLine line;
  try {
    line = decode_record<ToolClientLine>(text);
  } catch (const RecordDecodeError&) {
    return {};
  }
  return reactionToToolLine(line, currentRevision, ownClientId);
}

ToolLineReaction reactionToToolLine(const ToolClientLine& line, std::uint64_t currentRevision,
                                    std::string_view ownClientId) {
  ToolLineReaction reaction;
  // The revision only ever moves up. With a current revision of 12, a line carrying 13 sets the
  // field, while one carrying 12, 9 or no revision leaves it unset.
  const auto raise_revision = [&] {
    if (line.revision && *line.revision > currentRevision) reaction.raiseRevisionTo = line.revision;
  };
  if (line.type == "ready") {
    reaction.refresh = ScheduledRefresh::projectMetadata;
    reaction.refreshDelay = std::chrono::milliseconds(40);
  } else if (line.type == "selection") {
    reaction.updatesRemotePresence = true;
  } else if (line.type == "stageChanged") {
    // Must come before the early return below, so that the echo of the editor's own edit still
    // raises the revision.
    raise_revision();
    // The editor's own edit comes back too: it is already mirrored.
    if (line.sourceClientId && *line.sourceClientId == ownClientId) return reaction;
    // The operations accompany the refresh and do not replace it, since the kinds that
    // localPrimMirror maps to `none` arrive only with the refresh.
    if (line.primOperations) reaction.mirroredOperations = *line.primOperations;
    reaction.refresh = ScheduledRefresh::stage;
    reaction.refreshDelay = std::chrono::milliseconds(300);
  } else if (line.type == "projectChanged") {
    // Unlike stageChanged, there is no check for the editor's own client id, so its own project
    // changes schedule a refresh too.
    raise_revision();
    reaction.refresh = ScheduledRefresh::projectMetadata;
    reaction.refreshDelay = std::chrono::milliseconds(40);
  }
  return reaction;
}

// Returns how many prims were changed, which can be fewer than the list names: entries with id 0,
// paths not on the stage and prims that already have the id do not count.
std::size_t applyCreatedPrimIdentities(StageInspection& stage,
                                       const std::optional<std::vector<EditClientCreatedPrim>>& createdPrims) {
  if (!createdPrims) return 0;
  // The keys are views into the paths of `createdPrims`, which outlives the map.
  std::map<std::string_view, std::uint64_t> identities;
  for (const EditClientCreatedPrim& created : *createdPrims) {
    if (created.entityId != 0) identities.emplace(created.path, created.entityId);  // first wins
  }
  // A created prim is appended to the flat list, so the walk goes from the
  // end and stops once each path has been found: an add on a large stage
  // looks at a few prims, not all of them. Should the list name a path twice,
  // the last prim of it gets the identity, the one the prim tables show.
  std::size_t changed = 0;
  // The test reads `i` before lowering it, so three prims are visited as 2, 1, 0 and an empty
  // stage never enters the loop. A path that is not on the stage keeps the map from emptying, and
  // the walk then runs to the front.
  for (std::size_t i = stage.prims.size(); i-- > 0 && !identities.empty();) {
    const auto it = identities.find(stage.prims[i].path);
    if (it == identities.end()) continue;
    // Copied out first, because the erase invalidates the iterator. Erasing before the comparison
    // below also marks a prim that needs no change as found, so an earlier prim with the same path
    // is left alone.
    const std::uint64_t entityId = it->second;
    identities.erase(it);
    if (stage.prims[i].entityId == entityId) continue;
    UsdPrimDetail& detail = stage.prims.edit(i);
    // The created prim is its own entity from now on.
    detail.entityPath = detail.path;
    detail.entityId = entityId;
    ++changed;
  }
  return changed;
}

void from_json(const Json& json, EditClientCreatedPrim& out) {
  const ObjectReader in(json);
  in.required("path", out.path);
  in.required("entityId", out.entityId);
}

// `createdPrims` may be missing, which applyCreatedPrimIdentities takes as nothing to do.
void from_json(const Json& json, EditClientResponse& out) {
  const ObjectReader in(json);
  in.required("accepted", out.accepted);
  in.required("revision", out.revision);
  in.required("message", out.message);
  in.optional("createdPrims", out.createdPrims);
}

void from_json(const Json& json, ToolClientPrimOperation& out) {
  const ObjectReader in(json);
  in.required("kind", out.kind);
  in.optional("parentPath", out.parentPath);
  in.optional("primName", out.primName);
  in.optional("primitiveKind", out.primitiveKind);
  in.optional("sourcePath", out.sourcePath);
}

// One record serves every type of line, so only `type` is required and the others are present as
// the type calls for.
void from_json(const Json& json, ToolClientLine& out) {
  const ObjectReader in(json);
  in.required("type", out.type);
  in.optional("entityPath", out.entityPath);
  in.optional("entityId", out.entityId);
  in.optional("revision", out.revision);
  in.optional("sourceClientId", out.sourceClientId);
  in.optional("entityPaths", out.entityPaths);
  in.optional("displayName", out.displayName);
  in.optional("color", out.color);
  in.optional("scene", out.scene);
  in.optional("workspace", out.workspace);
  in.optional("activeLayer", out.activeLayer);
  in.optional("domains", out.domains);
  in.optional("primOperations", out.primOperations);
}

void to_json(OrderedJson& json, const EditClientCreatedPrim& in) {
  ObjectWriter out(json);
  out.put("path", in.path);
  out.put("entityId", in.entityId);
}

void to_json(OrderedJson& json, const EditClientResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("message", in.message);
  out.put("createdPrims", in.createdPrims);
}

void to_json(OrderedJson& json, const ToolClientPrimOperation& in) {
  ObjectWriter out(json);
  out.put("kind", in.kind);
  out.put("parentPath", in.parentPath);
  out.put("primName", in.primName);
  out.put("primitiveKind", in.primitiveKind);
  out.put("sourcePath", in.sourcePath);
}

// The fuzz target's seed for this record is a default-constructed line encoded through this
// writer, so the keys here also shape that seed.
void to_json(OrderedJson& json, const ToolClientLine& in) {
  ObjectWriter out(json);
  out.put("type", in.type);
  out.put("entityPath", in.entityPath);
  out.put("entityId", in.entityId);
  out.put("revision", in.revision);
  out.put("sourceClientId", in.sourceClientId);
  out.put("entityPaths", in.entityPaths);
  out.put("displayName", in.displayName);
  out.put("color", in.color);
  out.put("scene", in.scene);
  out.put("workspace", in.workspace);
  out.put("activeLayer", in.activeLayer);
  out.put("domains", in.domains);
  out.put("primOperations", in.primOperations);
}

}  // namespace tovel::editor

#pragma once

// The editor's reading of the command-line helpers' lines: the edit helper's
// one reply per command, the tool helper's event lines, and what an event
// line asks of the model.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct EditClientCreatedPrim {
  std::string path;
  std::uint64_t entityId = 0;  // 0: no identifier assigned
};

struct EditClientResponse {
  bool accepted = false;
  std::uint64_t revision = 0;
  std::string message;
  // Absent differs from an empty list.
  std::optional<std::vector<EditClientCreatedPrim>> createdPrims;
};

struct ToolClientPrimOperation {
  std::string kind;
  std::optional<std::string> parentPath;
  std::optional<std::string> primName;
  std::optional<std::string> primitiveKind;
  std::optional<std::string> sourcePath;
};

struct ToolClientLine {
  std::string type;
  std::optional<std::string> entityPath;
  std::optional<std::uint64_t> entityId;
  std::optional<std::uint64_t> revision;
  std::optional<std::string> sourceClientId;
  std::optional<std::vector<std::string>> entityPaths;
  std::optional<std::string> displayName;
  std::optional<std::string> color;
  std::optional<std::string> scene;
  std::optional<std::string> workspace;
  std::optional<std::string> activeLayer;
  std::optional<std::vector<std::string>> domains;
  std::optional<std::vector<ToolClientPrimOperation>> primOperations;
};

// How one prim operation of a stage change is mirrored on the local stage
// before the refresh brings in the server's stage.
enum class LocalPrimMirror { none, remove, move, insert };
LocalPrimMirror localPrimMirror(const ToolClientPrimOperation& operation);

enum class ScheduledRefresh { none, projectMetadata, stage };

// What one tool line asks of the model. Refreshes are scheduled after
// `refreshDelay`; the prim operations are mirrored in order first.
struct ToolLineReaction {
  std::optional<std::uint64_t> raiseRevisionTo;
  bool updatesRemotePresence = false;
  std::vector<ToolClientPrimOperation> mirroredOperations;
  ScheduledRefresh refresh = ScheduledRefresh::none;
  std::chrono::milliseconds refreshDelay{0};
};

// The reaction to one line of the tool watcher, given the model's revision
// and its own client id. A line that does not decode, and an event type the
// editor does not act on, give the empty reaction.
ToolLineReaction reactionToToolLine(std::string_view line, std::uint64_t currentRevision,
                                    std::string_view ownClientId);
// The same for a line already decoded.
ToolLineReaction reactionToToolLine(const ToolClientLine& line, std::uint64_t currentRevision,
                                    std::string_view ownClientId);

// Gives each created prim with a non-zero identifier to the prim detail of
// the same path, which becomes its own entity (entity path = its path);
// returns how many details changed.
std::size_t applyCreatedPrimIdentities(StageInspection& stage,
                                       const std::optional<std::vector<EditClientCreatedPrim>>& createdPrims);

void from_json(const Json& json, EditClientCreatedPrim& out);
void from_json(const Json& json, EditClientResponse& out);
void from_json(const Json& json, ToolClientPrimOperation& out);
void from_json(const Json& json, ToolClientLine& out);
void to_json(OrderedJson& json, const EditClientCreatedPrim& in);
void to_json(OrderedJson& json, const EditClientResponse& in);
void to_json(OrderedJson& json, const ToolClientPrimOperation& in);
void to_json(OrderedJson& json, const ToolClientLine& in);

}  // namespace tovel::editor

#pragma once

// A stage told as what changed since one the editor holds: the project
// server answers "/api/stage?since=<revision>" with one when it still has
// the report of that revision. The members beside the prims come whole; the
// tree comes as the paths of its roots and the nodes that are new or differ
// (each with the paths of its children); the flat prims as steps over the
// held list: keep so many, pass over so many, then these records. A node
// not given is the held one, with everything below it unless a node below
// is given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct StageDelta {
  struct Node {
    UsdPrimNode node;  // without children
    std::vector<std::string> children;
    // The node's record changed but not its children: it keeps the held
    // node's list ("childrenAsHeld" in place of "children").
    bool childrenAsHeld = false;
  };
  struct Step {
    std::size_t keep = 0;
    std::size_t drop = 0;
    std::vector<UsdPrimDetail> put;
  };

  std::uint64_t since = 0;
  // The members beside "rootPrims" and "prims"; those two stay empty.
  StageInspection beside;
  std::vector<std::string> rootPaths;
  std::vector<Node> nodes;
  std::vector<Step> primSteps;
};

// The "stageDelta" object of a reply. Throws RecordDecodeError.
[[nodiscard]] StageDelta decode_stage_delta(const Json& json, std::uint64_t since);

// `base` brought to the stage the delta tells. Every node and prim the delta
// does not change is shared with `base`. Throws RecordDecodeError when the
// delta does not fit `base` (a node neither holds, a path placed twice, a
// node given that no list names, a step past the end of the held prims, a
// tree too deep): a client then asks for the whole stage.
[[nodiscard]] StageInspection apply_stage_delta(const StageInspection& base, const StageDelta& delta);

}  // namespace tovel::editor

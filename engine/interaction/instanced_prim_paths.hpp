#pragma once

// Keeps the set of instanced prim paths in step with other tools' prim edits.

#include "engine/interaction/runtime_connection_services.hpp"

#include <set>
#include <string>
#include <vector>

namespace tovel::runtime {

// A removal drops the path and every path below it ("<path>/..."), never a
// sibling that merely starts with the same letters; set-instanceable inserts
// or removes the one path. Changes with an empty source path are ignored.
void apply_tool_prim_changes(std::set<std::string>& instanced_prim_paths, const std::vector<ToolPrimChange>& changes);

}  // namespace tovel::runtime

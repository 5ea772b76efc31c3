#pragma once

// The JSON lines of tovel_tool_client: one compact object per line, "type"
// first, every key always present (an empty list as []), e.g.
//   {"type":"projectChanged","revision":4,"sourceClientId":"editor-2","domains":["scenes"]}
// The editor reads them with a strict JSON reader.

#include "client/transport/channels.hpp"
#include "client/transport/tool_state.hpp"

#include <string>

namespace tovel::client {

// All without a line end.
[[nodiscard]] std::string tool_ack_json_line(const transport::SubmitEditResult& result);
[[nodiscard]] std::string tool_selection_json_line(const transport::ToolSelection& selection);
// Of each prim operation only kind, parent path, prim name, primitive kind and
// source path are written.
[[nodiscard]] std::string tool_stage_changed_json_line(const transport::ToolStageChanged& change);
[[nodiscard]] std::string tool_project_changed_json_line(const transport::ToolProjectChanged& change);

}  // namespace tovel::client

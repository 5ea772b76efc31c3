#pragma once

// The authoring scope an agent request is bound to, read afresh from the
// model each time the prompt bar needs one.

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {

class EditorModel;

[[nodiscard]] VornAgentAuthoringScope agentAuthoringScopeOf(EditorModel& model);

}  // namespace tovel::editor

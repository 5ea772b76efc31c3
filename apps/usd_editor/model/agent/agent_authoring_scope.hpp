#pragma once

// The authoring scope an agent request is bound to, read afresh from the
// model each time the prompt bar needs one, and the same for a setup link.

#include "apps/usd_editor/model/agent/agent_plugin_setup.hpp"
#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {

class EditorModel;

[[nodiscard]] VornAgentAuthoringScope agentAuthoringScopeOf(EditorModel& model);
// What a setup link falls back on: the selection's primary path, the open
// project and workspace, the configured project server.
[[nodiscard]] AgentSetupContext agentSetupContextOf(EditorModel& model);

}  // namespace tovel::editor

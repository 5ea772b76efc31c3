#pragma once

// The text of the loading view the inspector and its neighbours centre
// while a project or its stage loads.

#include <string>
#include <string_view>

#include "apps/usd_editor/model/stores/project_transition_store.hpp"

namespace tovel::editor {

// Empty during a seamless workspace switch (the old stage stays on screen);
// while a project connection is in flight its own message, else "Opening
// Project"; otherwise "Loading stage" while a stage refresh is in flight,
// else "Loading Project".
std::string projectLoadingMessage(bool seamlessWorkspaceTransition, bool projectConnection,
                                  std::string_view connectionMessage, bool stageRefresh);
std::string projectLoadingMessage(const ProjectTransitionStore& transitions);

}  // namespace tovel::editor

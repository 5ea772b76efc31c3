/*
 * Picks the loading text by testing the flags in order of precedence; the second overload feeds it
 * the flags of a transition store.
 */
#include "apps/usd_editor/model/stores/project_loading_message.hpp"

namespace tovel::editor {

std::string projectLoadingMessage(bool seamlessWorkspaceTransition, bool projectConnection,
                                  std::string_view connectionMessage, bool stageRefresh) {
    if (seamlessWorkspaceTransition) return {};
    // A connection outranks a stage refresh: with both in flight and an empty message the text is
    // "Opening Project", not "Loading stage".
    if (projectConnection) return connectionMessage.empty() ? "Opening Project" : std::string(connectionMessage);
    return stageRefresh ? "Loading stage" : "Loading Project";
}

std::string projectLoadingMessage(const ProjectTransitionStore& transitions) {
    return projectLoadingMessage(transitions.seamlessWorkspaceTransitionInFlight(),
                                 transitions.projectConnectionInFlight(), transitions.projectTransitionMessage(),
                                 transitions.stageRefreshInFlight());
}

}  // namespace tovel::editor

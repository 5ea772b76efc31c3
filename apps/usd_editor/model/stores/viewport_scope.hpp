#pragma once

#include <string>
#include <string_view>

#include "apps/usd_editor/model/settings/editor_settings.hpp"

namespace tovel::editor {

// What the viewport opens: the configuration with the transport workspace,
// and, for a hosted project with no folder here, its relative scene mapped
// into the folder the server serves. Every open and re-open of the viewport
// is built here, so the pane and the model never hand the host two
// different scopes for the same project (the host reopens on any change).
EditorConfiguration viewportScopeConfiguration(const EditorConfiguration& configured, std::string transportWorkspace,
                                               std::string_view servedProjectPath);

// Whether a viewport showing `shown` of project `shownProject` must reopen to
// show `wanted` of `wantedProject`: the scene, the authoring address, the
// workspace or the project differ (the token and the rest travel without one).
bool viewportScopeDiffers(const EditorConfiguration& shown, std::string_view shownProject,
                          const EditorConfiguration& wanted, std::string_view wantedProject);

}  // namespace tovel::editor

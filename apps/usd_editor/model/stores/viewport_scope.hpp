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

}  // namespace tovel::editor

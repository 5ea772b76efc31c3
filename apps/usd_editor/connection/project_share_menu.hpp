#pragma once

// The share button's menu: always the same seven entries in the same order,
// whatever the project's role ("Invite Collaborator…", "Copy Link", "Open on
// Web", "Open in Player", "Reviews", "Open Scripts in VS Code", then the
// "Open in AI Agent" sub-menu with Codex and Claude). Each entry calls the
// action of its name at the time it is chosen; a missing action does
// nothing. There are no platform share services to add on Linux.

#include <filesystem>

#include <QIcon>

#include "apps/usd_editor/connection/project_share_button.hpp"

class QMenu;

namespace tovel::editor {

// Replaces the entries of `menu` with the seven, calling the button's
// current actions.
void projectShareMenu(QMenu& menu, NativeProjectShareButton& button);

// The agent's icon from the "AgentIcons" resource folder ("<name>.svg"), a
// 16-point template image; a null icon when the folder has none.
QIcon agentMenuIcon(const std::filesystem::path& agentIconsFolder, const QString& name);

}  // namespace tovel::editor

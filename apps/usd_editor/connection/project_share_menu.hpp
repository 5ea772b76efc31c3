#pragma once

// The share button's menu: always the same seven entries in the same order,
// whatever the project's role ("Invite Collaborator…", "Copy Link", "Open on
// Web", "Open in Player", "Reviews", "Open Scripts in VS Code", "Open in
// AI Agent"). Each entry calls the action of its name at the time it is
// chosen; a missing action does nothing. "Open in AI Agent" pops up the agent
// picker (Codex, Claude) under the button: at its left edge, 4 points below
// it, as recorded when the share menu was shown. With the button gone the
// picker stays shut and the beep sounds instead. There are no platform share
// services to add on Linux.

#include <filesystem>
#include <functional>

#include <QIcon>

#include "apps/usd_editor/connection/project_share_button.hpp"

class QMenu;

namespace tovel::editor {

// Replaces the entries of `menu` with the seven, calling the button's
// current actions. `beep` sounds when the agent picker has no button to
// open under (the application's beep when none is given).
void projectShareMenu(QMenu& menu, NativeProjectShareButton& button, std::function<void()> beep = {});

// The agent picker `projectShareMenu` built into `menu`, or none.
QMenu* projectShareAgentMenu(const QMenu& menu);

// The agent's icon from the "AgentIcons" resource folder ("<name>.svg"), a
// 16-point template image; a null icon when the folder has none.
QIcon agentMenuIcon(const std::filesystem::path& agentIconsFolder, const QString& name);

}  // namespace tovel::editor

/*
 * Keeps a started flag and answers an update check with a fixed text.
 */
#include "apps/usd_editor/model/updater/editor_updater.hpp"

namespace tovel::editor {

void EditorUpdater::startOnce() { started_ = true; }

std::string EditorUpdater::checkForUpdates() {
    startOnce();
    return kNoUpdateFeedStatus;
}

}  // namespace tovel::editor

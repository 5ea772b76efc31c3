/*
 * Starts at most once however often it is asked, so repeated checks leave the start count at 1.
 */
#include "apps/usd_editor/app/editor_updater.hpp"

#include <string>

#include "apps/usd_editor/model/stores/status_line_store.hpp"

namespace tovel::editor {

void VornUpdater::startOnce() {
    if (started_) return;
    started_ = true;
    ++startCount_;
}

void VornUpdater::checkForUpdates(StatusLineStore& status) {
    startOnce();
    status.setStatus(std::string(kNoUpdateFeedStatus));
}

}  // namespace tovel::editor

/*
 * The text is stored before the signal, so slots read it.
 */
#include "apps/usd_editor/model/stores/status_line_store.hpp"

namespace tovel::editor {

void StatusLineStore::setStatus(std::string status) {
    status_ = std::move(status);
    emit statusChanged();
}

}  // namespace tovel::editor

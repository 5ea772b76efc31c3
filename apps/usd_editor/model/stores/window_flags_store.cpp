/*
 * Each setter goes through one helper that stores before signalling, so slots read the new value.
 */
#include "apps/usd_editor/model/stores/window_flags_store.hpp"

namespace tovel::editor {

void WindowFlagsStore::assign(bool& field, bool value) {
    if (field == value) return;
    field = value;
    emit flagsChanged();
}

}  // namespace tovel::editor

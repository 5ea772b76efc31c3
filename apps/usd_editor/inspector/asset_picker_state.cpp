/*
 * Keeps the shared request, tab and layout, and emits changed() after writing them, so listeners
 * read the new values. Calls that alter nothing stay silent, except open(), which emits each time.
 */
#include "apps/usd_editor/inspector/asset_picker_state.hpp"

#include <QWidget>

namespace tovel::editor {

AssetPickerState& AssetPickerState::nearest(QWidget* widget) {
    QWidget* top = widget;
    for (QWidget* each = widget; each; each = each->parentWidget()) {
        if (auto* state = each->findChild<AssetPickerState*>(QString(), Qt::FindDirectChildrenOnly)) return *state;
        top = each;
    }
    // Made a direct child of the topmost ancestor, which owns it, so later searches from the same
    // window find it.
    return *new AssetPickerState(top);
}

void AssetPickerState::open(const AssetPickerRequest& request) {
    tab_ = AssetPickerTab::project;
    active_ = request;
    emit changed();
}

void AssetPickerState::dismiss(const AssetPickerRequest& request) {
    if (active_ != request) return;
    active_.reset();
    emit changed();
}

void AssetPickerState::clear() {
    if (!active_) return;
    active_.reset();
    emit changed();
}

void AssetPickerState::setTab(AssetPickerTab tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    emit changed();
}

void AssetPickerState::setViewMode(ProjectViewMode mode) {
    if (viewMode_ == mode) return;
    viewMode_ = mode;
    emit changed();
}

}  // namespace tovel::editor

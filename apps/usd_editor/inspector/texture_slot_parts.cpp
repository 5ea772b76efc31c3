/*
 * Turns the text or URLs of a drag into an optional string for a texture slot, and builds the
 * slot's picker list.
 */
#include "apps/usd_editor/inspector/texture_slot_parts.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "apps/usd_editor/inspector/asset_picker_list.hpp"

namespace tovel::editor {

std::optional<std::string> textureDropPayload(const QMimeData& mime) {
    // Text wins when a drag carries both; of several URLs only the first is used.
    if (mime.hasText()) return mime.text().toStdString();
    if (mime.hasUrls() && !mime.urls().isEmpty()) return mime.urls().front().toString().toStdString();
    return std::nullopt;
}

void acceptTextureDrag(QDragEnterEvent& event) {
    // Looks only at the formats offered; the payload itself is read on the drop.
    if (event.mimeData()->hasText() || event.mimeData()->hasUrls()) event.acceptProposedAction();
}

std::optional<std::string> takeTextureDrop(QDropEvent& event) {
    std::optional<std::string> payload = textureDropPayload(*event.mimeData());
    if (payload) {
        event.acceptProposedAction();
    } else {
        event.ignore();
    }
    return payload;
}

AssetPickerList* textureSlotPickerList(QWidget* parent) {
    auto* list = new AssetPickerList(AssetPickerState::nearest(parent), parent);
    // The padding counts on both sides, so the outer size is 344 by 304.
    list->setFixedSize(320 + 24, 280 + 24);
    list->setContentsMargins(12, 12, 12, 12);
    return list;
}

}  // namespace tovel::editor

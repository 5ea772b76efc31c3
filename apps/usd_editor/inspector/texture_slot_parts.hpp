#pragma once

// What the two kinds of texture slot share: the text a drag carries onto a
// slot, and the frame of a slot's picker list (320 by 280 points inside
// 12 points of padding).

#include <optional>
#include <string>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace tovel::editor {

class AssetPickerList;

// The drag's plain text, else its first URI.
std::optional<std::string> textureDropPayload(const QMimeData& mime);
// A slot takes drags that carry text; a drop's text, or none (ignored).
void acceptTextureDrag(QDragEnterEvent& event);
std::optional<std::string> takeTextureDrop(QDropEvent& event);
AssetPickerList* textureSlotPickerList(QWidget* parent);

}  // namespace tovel::editor

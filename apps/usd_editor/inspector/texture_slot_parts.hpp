#pragma once

// What the two kinds of texture slot share: the text a drag carries onto a
// slot, and the frame of a slot's picker list (320 by 280 points inside
// 12 points of padding).

#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace tovel::editor {

class AssetPickerList;

// The drag's plain text, else its first URI.
std::optional<std::string> textureDropPayload(const QMimeData& mime);
AssetPickerList* textureSlotPickerList(QWidget* parent);

}  // namespace tovel::editor

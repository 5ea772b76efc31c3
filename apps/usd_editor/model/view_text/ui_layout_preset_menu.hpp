#pragma once

// The layout preset menu the inspector shows for a "UiLayout" component:
// item titles in menu order with the preset name each applies; an entry
// with an empty title is a separator.

#include <span>
#include <string_view>

namespace tovel::editor {

struct UiLayoutPresetMenuItem {
    std::string_view title;
    std::string_view preset;
    bool separator() const { return title.empty(); }
};

[[nodiscard]] std::span<const UiLayoutPresetMenuItem> uiLayoutPresetMenu();

}  // namespace tovel::editor

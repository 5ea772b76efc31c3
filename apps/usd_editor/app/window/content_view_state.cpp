/*
 * Converts focus mode's panes to fixed names and back, so that a name from rawValue reads back as
 * the same pane.
 */
#include "apps/usd_editor/app/window/content_view_state.hpp"

namespace tovel::editor {

std::optional<FocusFloatingPane> focusFloatingPaneFromRaw(std::string_view text) {
    if (text == "hierarchy") return FocusFloatingPane::hierarchy;
    if (text == "inspector") return FocusFloatingPane::inspector;
    if (text == "project") return FocusFloatingPane::project;
    return std::nullopt;
}

std::string_view rawValue(FocusFloatingPane pane) {
    switch (pane) {
    case FocusFloatingPane::hierarchy: return "hierarchy";
    case FocusFloatingPane::inspector: return "inspector";
    case FocusFloatingPane::project: return "project";
    }
    // Reached only by a value that is none of the enumerators.
    return "hierarchy";
}

}  // namespace tovel::editor

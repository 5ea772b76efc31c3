/*
 * Holds the menu as one constant table and hands out a view of it.
 */
#include "apps/usd_editor/model/view_text/ui_layout_preset_menu.hpp"

#include <array>

namespace tovel::editor {
namespace {

constexpr std::array<UiLayoutPresetMenuItem, 8> kItems{{
    {"Scale bounds with screen", "scale"},
    {"", ""},
    {"Anchor top left", "topLeft"},
    {"Anchor top right", "topRight"},
    {"Anchor bottom left", "bottomLeft"},
    {"Anchor bottom right", "bottomRight"},
    {"", ""},
    {"Stretch inside safe area", "fill"},
}};

}  // namespace

// The span points at static storage, so it stays valid for the whole run and nobody frees it.
std::span<const UiLayoutPresetMenuItem> uiLayoutPresetMenu() { return kItems; }

}  // namespace tovel::editor

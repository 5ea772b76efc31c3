#pragma once

// The symbols the destination views show. A view keeps the symbol's name in
// the "symbol" property of the widget that shows it, so that what it shows
// can be read back without comparing pixels.

#include "apps/player/picker/destination_model.hpp"

#include <string>

class QLabel;
class QToolButton;

namespace tovel::picker {

// The sheet picker's header: "shippingbox.fill" or "arrow.triangle.branch".
[[nodiscard]] const char* destination_header_symbol(VornDestinationKind kind);
// The sheet picker's row: the current item's check mark first, then as the
// menu's kind icon.
[[nodiscard]] const char* destination_row_symbol(VornDestinationKind kind, const VornDestinationItem& item);
// The menu's kind icon: "shippingbox" for projects; for workspaces "house"
// for the id "main" exactly, "arrow.triangle.branch" otherwise.
[[nodiscard]] const char* destination_kind_symbol(VornDestinationKind kind, const VornDestinationItem& item);

// "Show branches of <name>" while folded, "Hide branches of <name>" while open.
[[nodiscard]] std::string disclosure_accessibility_label(const std::string& name, bool collapsed);

// A label showing the named symbol (a plain glyph standing in for it).
[[nodiscard]] QLabel* make_symbol_label(const char* symbol);

// The disclosure button of a row with children, `size` square, named
// "disclosure": "chevron.right" turned by 0 degrees (property "rotation")
// while folded and 90 while open, with the accessibility label above.
[[nodiscard]] QToolButton* make_disclosure_button(const std::string& name, bool collapsed, int size);

}  // namespace tovel::picker

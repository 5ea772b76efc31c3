/*
 * Maps destination kinds and items to symbol names, and symbol names to the glyphs drawn for them.
 * The choosing functions return names and touch no widgets; make_symbol_label takes such a name,
 * looks up its glyph and keeps the name as a property. The disclosure button bypasses the glyph
 * table and draws Qt's own arrow. Both widgets come back without a parent, so the caller has to
 * put them into a layout or give them one.
 */
#include "apps/player/picker/destination_symbols.hpp"

#include <QLabel>
#include <QToolButton>

#include <cstring>

namespace tovel::picker {
namespace {

// Compares the text with strcmp, not the pointer, so equal names from different places match. The
// name must not be null.
const char* glyph_for(const char* symbol) {
    struct Glyph {
        const char* symbol;
        const char* glyph;
    };
    static constexpr Glyph glyphs[] = {
        {"shippingbox.fill", "\u25A3"}, {"shippingbox", "\u25A1"},        {"arrow.triangle.branch", "\u2442"},
        {"house", "\u2302"},            {"checkmark.circle.fill", "\u2714"}, {"checkmark", "\u2713"},
        {"plus", "+"},                  {"xmark", "\u2715"},              {"exclamationmark.triangle", "\u26A0"},
        {"tray", "\u25AD"},             {"arrow.triangle.2.circlepath", "\u21BB"},
    };
    for (const auto& entry : glyphs) {
        if (std::strcmp(entry.symbol, symbol) == 0) return entry.glyph;
    }
    // An unknown name gives a blank label, while make_symbol_label still records the name in the
    // property.
    return "";
}

}  // namespace

const char* destination_header_symbol(VornDestinationKind kind) {
    return kind == VornDestinationKind::project ? "shippingbox.fill" : "arrow.triangle.branch";
}

const char* destination_kind_symbol(VornDestinationKind kind, const VornDestinationItem& item) {
    if (kind == VornDestinationKind::project) return "shippingbox";
    return item.id == "main" ? "house" : "arrow.triangle.branch";
}

const char* destination_row_symbol(VornDestinationKind kind, const VornDestinationItem& item) {
    if (item.isCurrent) return "checkmark.circle.fill";
    return destination_kind_symbol(kind, item);
}

std::string disclosure_accessibility_label(const std::string& name, bool collapsed) {
    return (collapsed ? "Show branches of " : "Hide branches of ") + name;
}

QLabel* make_symbol_label(const char* symbol) {
    auto* label = new QLabel(QString::fromUtf8(glyph_for(symbol)));
    label->setProperty("symbol", QString::fromUtf8(symbol));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* make_disclosure_button(const std::string& name, bool collapsed, int size) {
    auto* button = new QToolButton;
    button->setObjectName("disclosure");
    button->setProperty("symbol", "chevron.right");
    button->setProperty("rotation", collapsed ? 0 : 90);
    button->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    button->setAutoRaise(true);
    button->setFixedSize(size, size);
    button->setAccessibleName(QString::fromStdString(disclosure_accessibility_label(name, collapsed)));
    return button;
}

}  // namespace tovel::picker

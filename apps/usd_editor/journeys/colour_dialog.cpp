/*
 * Finds the HTML field in the probe tree, clicks and types with X input, and waits on fresh trees
 * for the dialog's opening, the field's focus and the dialog's closing.
 */
#include "apps/usd_editor/journeys/colour_dialog.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tovel::editor::journeys {

bool isColourDialog(const ProbeNode& node) { return node.depth == 0 && node.className == "QColorDialog"; }

void typeIntoColourDialog(JourneySession& session, const QString& html, const std::string& picture,
                          const std::function<void(const QRect& dialog)>& whileOpen) {
    XDisplay& x = session.x();
    const ProbeTree opened = session.waitForNode(isColourDialog, "the colour dialog");
    session.pictures().save(picture, x.grab(x.screen()));
    const ProbeNode* field = nullptr;
    QRect dialog;
    bool inside = false;
    for (const ProbeNode& node : opened.nodes()) {
        // A node at depth 0 begins another window, so `inside` is decided anew there and another
        // window's HTML field is not taken.
        if (node.depth == 0) inside = isColourDialog(node);
        if (inside && node.depth == 0) dialog = node.rect;
        if (inside && node.className == "QLineEdit" && node.name.contains("HTML") && !node.rect.isEmpty()) {
            field = &node;
        }
    }
    // A failure here returns from this function alone, with the dialog left open and `whileOpen`
    // not run.
    ASSERT_NE(field, nullptr) << "no HTML field in the colour dialog:\n" << opened.outline();
    const QRect rect = field->rect;
    x.click(rect.center());
    // Keys go to whichever widget has focus, so typing any sooner could land elsewhere.
    session.waitForNode([&rect](const ProbeNode& node) { return node.className == "QLineEdit" && node.focus &&
                                                                node.rect == rect; },
                        "the HTML field focused");
    x.key("a", Modifiers{true, false, false});
    x.type(html.toStdString());
    if (whileOpen) whileOpen(dialog);
    x.key("Escape");
    session.waitForNoNode(isColourDialog, "the colour dialog");
}

}  // namespace tovel::editor::journeys

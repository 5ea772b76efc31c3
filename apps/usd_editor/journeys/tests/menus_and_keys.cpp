// The menus as a Linux user reads them: every Command shortcut is shown
// with Ctrl, never Meta; File has Quit (Ctrl+Q), and Ctrl+Q ends the
// editor as closing its window does (exit status 0).

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// Opens a menu-bar menu by clicking its title; the tree with it open.
ProbeTree openMenu(JourneySession& session, const QString& title, const QString& firstItem) {
    const QRect bar = session.rectOf(
        [&title](const ProbeNode& node) { return node.name == title && node.className == "QAction"; },
        "the " + title.toStdString() + " menu title");
    session.x().click(bar.center());
    return session.waitForNode(
        [&firstItem](const ProbeNode& node) { return isItem(node) && node.name == firstItem; },
        "the " + title.toStdString() + " menu open");
}

TEST(Journey, MenusShowCtrlAndCtrlQQuits) {
    JourneySession session("menus-and-keys");
    session.start();
    XDisplay& x = session.x();

    const struct {
        const char* menu;
        const char* item;
        const char* shortcut;
    } expected[] = {
        {"Edit", "Undo", "Ctrl+Z"},        {"Edit", "Redo", "Ctrl+Shift+Z"},
        {"Edit", "Duplicate", "Ctrl+D"},   {"Edit", "Delete", "Ctrl+Backspace"},
        {"File", "Quit", "Ctrl+Q"},        {"View", "Refresh", "Ctrl+R"},
    };
    for (const auto& [menu, item, shortcut] : expected) {
        const ProbeTree tree = openMenu(session, menu, item);
        session.pictures().save(std::string("menu-") + menu, x.grab(session.windowRect()));
        const ProbeNode* entry = tree.item(item);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->shortcut.toStdString(), shortcut) << menu << " > " << item;
        for (const ProbeNode& node : tree.nodes()) {
            EXPECT_FALSE(isItem(node) && node.shortcut.contains("Meta")) << node.name.toStdString() << " shows "
                                                                         << node.shortcut.toStdString();
        }
        x.key("Escape");
        // Closed: the menu's own item is gone from the screen.
        const QString shown = item;
        session.waitForNoNode(
            [&shown](const ProbeNode& node) { return isItem(node) && node.name == shown && !node.offscreen; },
            "the " + std::string(menu) + " menu open");
    }

    // Ctrl+Q with the pointer over the window (no window manager: the
    // keyboard follows the pointer).
    x.moveTo(session.viewportRect().center());
    x.key("q", Modifiers{true, false, false});
    const std::optional<int> status = session.waitForEditorExit();
    ASSERT_TRUE(status) << "Ctrl+Q left the editor running";
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace tovel::editor::journeys

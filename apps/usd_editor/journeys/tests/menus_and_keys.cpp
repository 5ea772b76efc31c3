// The menus as a Linux user reads them: every Command shortcut is shown
// with Ctrl, never Meta; File has Quit (Ctrl+Q). Ctrl+Q, and File > Quit
// clicked, end the editor as closing its window does (exit status 0), with
// a saved edit in the layers, each whole, and no temporary left beside them.

#include <filesystem>
#include <set>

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

// The names in the project's Scenes/ folder.
std::set<std::string> sceneFiles(JourneySession& session) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(session.project() / "Scenes")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

constexpr const char* kSavedEdit = "xformOp:translate = (-1.5, 1.25, 0)";

// Types an edit and waits until a layer holds it; the Scenes folder's
// names before the edit.
std::set<std::string> saveAnEdit(JourneySession& session) {
    const std::set<std::string> files = sceneFiles(session);
    session.selectInHierarchy("/World/Crate");
    session.typeIntoField("translation Y", "1.25");
    session.x().key("Return");
    const auto [saved, layers] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return text.find(kSavedEdit) != std::string::npos; });
    EXPECT_TRUE(saved) << "the edit before quitting was never saved:\n" << layers;
    return files;
}

void expectQuitCleanly(JourneySession& session, const std::set<std::string>& files, const char* how) {
    const std::optional<int> status = session.waitForEditorExit();
    ASSERT_TRUE(status) << how << " left the editor running";
    EXPECT_EQ(*status, 0) << how;
    // The server may still be finishing the save the edit began (each layer
    // written through a temporary beside it): what it leaves is every layer
    // whole, the edit in them, and no other file.
    const auto [kept, layers] = session.waitForFile(kAllLayers, [&session, &files](const std::string& text) {
        std::size_t wholeLayers = 0;
        for (std::size_t at = text.find("#usda 1.0"); at != std::string::npos; at = text.find("#usda 1.0", at + 1)) {
            ++wholeLayers;
        }
        return text.find(kSavedEdit) != std::string::npos && wholeLayers == files.size() &&
               sceneFiles(session) == files;
    });
    EXPECT_TRUE(kept) << how << " lost the saved edit, a layer, or left a file beside them:\n" << layers;
    EXPECT_EQ(sceneFiles(session), files) << how;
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

    const std::set<std::string> files = saveAnEdit(session);
    // Ctrl+Q with the pointer over the window (no window manager: the
    // keyboard follows the pointer).
    x.moveTo(session.viewportRect().center());
    x.key("q", Modifiers{true, false, false});
    expectQuitCleanly(session, files, "Ctrl+Q");
}

TEST(Journey, FileQuitClickedQuits) {
    JourneySession session("file-quit");
    session.start();
    const std::set<std::string> files = saveAnEdit(session);
    openMenu(session, "File", "Quit");
    session.x().click(
        session.rectOf([](const ProbeNode& node) { return isItem(node) && node.name == "Quit" && !node.disabled; },
                       "File > Quit")
            .center());
    expectQuitCleanly(session, files, "File > Quit");
}

}  // namespace
}  // namespace tovel::editor::journeys

// The menu table, the popup built from it and the key equivalents.

#include "apps/player/menus/player_menu_items.hpp"
#include "apps/player/menus/player_menu_popup.hpp"
#include "apps/player/menus/tests/qt_test_application.hpp"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace tovel::runtime {
namespace {

using C = PlayerMenuCommand;

// One line of the popup flattened to text, so that a mismatch prints readable values.
struct Row {
    std::string menu;
    std::string title;     // "-" separator
    std::string shortcut;  // as Qt writes it
};

// Written out by hand instead of being derived from the table, so that an accidental change there
// fails the test. It has 13 rows: ten commands and three separators.
std::vector<Row> expected_rows(const std::string& app) {
    return {
        {app, "Check for Updates...", ""},
        {app, "-", ""},
        {app, "Quit " + app, "Meta+Q"},
        {"File", "Projects...", "Meta+O"},
        {"File", "Workspaces...", ""},
        {"File", "-", ""},
        {"File", "Open Link...", "Meta+Shift+O"},
        {"File", "-", ""},
        {"File", "Copy Project Link", "Meta+Alt+L"},
        {"File", "Deep State Link", "Meta+Alt+C"},
        {"File", "Mark Issue...", "Meta+Alt+I"},
        {"File", "Add Game Comment...", "Meta+Alt+M"},
        {"Game", "Reset State", "Meta+R"},
    };
}

// Walks the two levels of the finished Qt menu and compares them with the expected rows. This
// covers the grouping into submenus as well as titles and shortcuts.
TEST(PlayerMenus, PopupHoldsTheMenusInOrderWithTheirKeyEquivalents) {
    menu_test_application();
    // Two names prove that the title and the Quit item follow the argument, and that parentheses
    // come through unchanged.
    for (const std::string app : {"Vorn Player", "Vorn Player (Local)"}) {
        SCOPED_TRACE(app);
        PlayerMenuPopup popup(app, [](PlayerMenuCommand) {});
        std::vector<Row> rows;
        std::vector<std::string> menus;
        for (QAction* top : popup.menu()->actions()) {
            // Stops before the inner loop would dereference a top-level entry that has no submenu.
            ASSERT_NE(top->menu(), nullptr);
            menus.push_back(top->text().toStdString());
            for (QAction* item : top->menu()->actions()) {
                // Separators carry no shortcut and give an empty string, matching the "-" rows.
                // toString() uses Qt's portable format by default, so the text does not depend on
                // the language.
                rows.push_back({top->text().toStdString(), item->isSeparator() ? "-" : item->text().toStdString(),
                                item->shortcut().toString().toStdString()});
            }
        }
        EXPECT_EQ(menus, (std::vector<std::string>{app, "File", "Game"}));
        const auto expected = expected_rows(app);
        // Must be fatal: the loop below indexes both lists with the same counter.
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].menu, expected[i].menu);
            EXPECT_EQ(rows[i].title, expected[i].title);
            EXPECT_EQ(rows[i].shortcut, expected[i].shortcut);
        }
    }
}

// Triggers the actions directly, without showing the popup, and checks that each one passes on its
// own command and not, say, the last one of the loop that built it.
TEST(PlayerMenus, ChoosingAnItemRunsItsCommand) {
    menu_test_application();
    std::vector<C> ran;
    PlayerMenuPopup popup("Vorn Player", [&](C command) { ran.push_back(command); });
    std::vector<C> expected;
    // The table supplies the expected order, with separators skipped just as they are when
    // triggering.
    for (const PlayerMenuItem& item : player_menu_items("Vorn Player")) {
        if (item.command) expected.push_back(*item.command);
    }
    for (QAction* top : popup.menu()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            if (!item->isSeparator()) item->trigger();
        }
    }
    EXPECT_EQ(ran, expected);
    // Guards against both lists being empty or short together, which the comparison above would
    // accept.
    EXPECT_EQ(expected.size(), 10u);  // every command of the player, once
}

// Covers the lookup without window events: letter case, exact modifiers, and combinations that
// must be left to the game or the desktop.
TEST(PlayerMenus, KeyEquivalentsOnTheWindow) {
    struct Case {
        char letter;
        std::uint32_t modifiers;
        std::optional<C> command;
    };
    // Lies above the four menu modifier bits, so the lookup has to mask it out before comparing.
    const std::uint32_t left_button = 0x100;
    const std::vector<Case> cases = {
        {'q', kMenuSuper, C::quit},
        {'Q', kMenuSuper, C::quit},
        {'o', kMenuSuper, C::open_project},
        {'o', kMenuSuper | kMenuShift, C::open_link},
        {'o', kMenuSuper | kMenuControl, std::nullopt},
        {'l', kMenuSuper | kMenuAlt, C::copy_project_link},
        {'c', kMenuSuper | kMenuAlt, C::copy_state_link},
        {'i', kMenuSuper | kMenuAlt, C::mark_issue},
        {'m', kMenuSuper | kMenuAlt, C::add_comment},
        {'r', kMenuSuper, C::reset_state},
        {'r', kMenuSuper | left_button, C::reset_state},  // a held mouse button is no modifier
        {'c', kMenuSuper, std::nullopt},                  // the Edit menu's copy is not ours
        {'r', 0, std::nullopt},                           // plain keys belong to the game
        {'q', kMenuControl, std::nullopt},
        {'h', kMenuSuper, std::nullopt},  // hiding is the desktop's
        {0, kMenuSuper, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.modifiers));
        EXPECT_EQ(player_menu_command_for_key(c.letter, c.modifiers), c.command);
    }
}

// Tests the step before the lookup: which events count at all, and what a repeat does. The
// consumed flag matters apart from the command, since a swallowed repeat is consumed with nothing
// to run.
TEST(PlayerMenus, WindowEventsOpenThePopupOrRunACommandOnce) {
    struct Case {
        const char* name;
        sapp_event_type type;
        sapp_keycode key;
        std::uint32_t modifiers;
        bool repeat;
        PlayerMenuKeyAction expected;
    };
    const PlayerMenuKeyAction not_ours{};
    const PlayerMenuKeyAction popup{true, true, std::nullopt};
    const PlayerMenuKeyAction swallowed{true, false, std::nullopt};
    // The last two rows hold Super with a key outside A to Z, so they must fall through rather
    // than be turned into some letter.
    const std::vector<Case> cases = {
        {"F10", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_F10, 0, false, popup},
        {"F10 held", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_F10, 0, true, swallowed},
        {"Shift F10", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_F10, kMenuShift, false, not_ours},
        {"F10 released", SAPP_EVENTTYPE_KEY_UP, SAPP_KEYCODE_F10, 0, false, not_ours},
        {"Super Shift O", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_O, kMenuSuper | kMenuShift, false,
         {true, false, C::open_link}},
        {"Super Alt C", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_C, kMenuSuper | kMenuAlt, false,
         {true, false, C::copy_state_link}},
        {"Super R held", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_R, kMenuSuper, true, swallowed},
        {"Super R released", SAPP_EVENTTYPE_KEY_UP, SAPP_KEYCODE_R, kMenuSuper, false, not_ours},
        {"R", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_R, 0, false, not_ours},
        {"Super 1", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_1, kMenuSuper, false, not_ours},
        {"Super Space", SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_SPACE, kMenuSuper, false, not_ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed first, so that fields the case does not set cannot influence the result.
        sapp_event event{};
        event.type = c.type;
        event.key_code = c.key;
        event.modifiers = c.modifiers;
        event.key_repeat = c.repeat;
        const PlayerMenuKeyAction action = player_menu_key_action(event);
        // Compared field by field, which also shows which part of the answer was wrong.
        EXPECT_EQ(action.consumed, c.expected.consumed);
        EXPECT_EQ(action.open_popup, c.expected.open_popup);
        EXPECT_EQ(action.command, c.expected.command);
    }
}

}  // namespace
}  // namespace tovel::runtime

/*
 * Builds a Qt menu tree once from the menu table and hands each chosen entry's command to the
 * callback. The tree lives as long as the popup object, and opening it only shows what the
 * constructor made.
 */
#include "apps/player/menus/player_menu_popup.hpp"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>

namespace tovel::runtime {
namespace {

// For Super+Shift+O this yields Meta+Shift+O. An entry without a key gets an empty sequence, which
// Qt shows as no shortcut.
QKeySequence key_sequence(const PlayerMenuItem& item) {
    if (item.key == 0) return {};
    // Qt's Meta is the Super key here.
    Qt::KeyboardModifiers modifiers;
    if (item.modifiers & kMenuSuper) modifiers |= Qt::MetaModifier;
    if (item.modifiers & kMenuControl) modifiers |= Qt::ControlModifier;
    if (item.modifiers & kMenuAlt) modifiers |= Qt::AltModifier;
    if (item.modifiers & kMenuShift) modifiers |= Qt::ShiftModifier;
    // Needs a lower-case letter from a to z; 'o' - 'a' is 14, which lands on Qt::Key_O.
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (item.key - 'a'));
    return QKeySequence(QKeyCombination(modifiers, key));
}

}  // namespace

// Defined here so that the header can do with a forward declaration of QMenu.
struct PlayerMenuPopup::State {
    QMenu root;
};

PlayerMenuPopup::PlayerMenuPopup(const std::string& application_name, std::function<void(PlayerMenuCommand)> run)
    : state_(std::make_unique<State>()) {
    QMenu* current = nullptr;
    std::string current_title;
    for (const PlayerMenuItem& item : player_menu_items(application_name)) {
        // Only the previous title is compared, so a menu whose items were split up in the table
        // would appear twice.
        if (current == nullptr || item.menu != current_title) {
            current = state_->root.addMenu(QString::fromStdString(item.menu));
            current_title = item.menu;
        }
        if (!item.command) {
            current->addSeparator();
            continue;
        }
        QAction* action = current->addAction(QString::fromStdString(item.title));
        action->setShortcut(key_sequence(item));
        // The window handles the equivalents itself; the popup only shows them.
        action->setShortcutContext(Qt::WidgetShortcut);
        // The command is captured by value because the table is a temporary that is gone after the
        // loop. Each connection also holds its own copy of the callback.
        QObject::connect(action, &QAction::triggered, &state_->root,
                         [run, command = *item.command] { run(command); });
    }
}

// Must stay in this file: unique_ptr can delete State only where the type is complete.
PlayerMenuPopup::~PlayerMenuPopup() = default;

void PlayerMenuPopup::open() { state_->root.popup(QCursor::pos()); }

// The popup keeps ownership; the pointer is valid only while this object lives.
QMenu* PlayerMenuPopup::menu() const { return &state_->root; }

}  // namespace tovel::runtime

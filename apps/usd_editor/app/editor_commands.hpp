#pragma once

// The editor window's menu bar: the application menu, File, Edit, View,
// Intelligence and Experimental. Every item either binds a toggle or a
// picker to a published field of the model (its settings, view options and
// viewport controls) or calls one operation of the model; the items hold no
// state of their own, and their checkmarks follow the model's signals.
//
// Command is Ctrl here, shown as Ctrl (Super is registered after it as an
// alias, so the menus never show it). File > Quit (Ctrl+Q)
// closes the window as its close button does. The shortcuts are
// window-wide, so a focused text field keeps the Ctrl keys it uses itself
// (Qt lets it claim them first).
//
// An item whose operation the model does not offer yet is shown disabled.
// While the start-up sheet blocks the window, every menu is unavailable.
// GUI thread only; build it after the window, destroy it before the model.

#include <functional>
#include <vector>

#include <QObject>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace tovel::editor {

class EditorModel;
class EditorUpdater;

class VornEditorCommands : public QObject {
    Q_OBJECT
public:
    // Fills the window's menu bar.
    VornEditorCommands(EditorModel& model, EditorUpdater& updater, QMainWindow& window);

    // The top-level menus in menu-bar order.
    const std::vector<QMenu*>& menus() const { return menus_; }

private:
    struct Binding {
        QAction* action;
        std::function<bool()> checked;
    };

    void buildApplicationMenu(QMenu& menu);
    void buildFileMenu(QMenu& menu);
    void buildEditMenu(QMenu& menu);
    void buildViewMenu(QMenu& menu);
    void buildIntelligenceMenu(QMenu& menu);
    void buildExperimentalMenu(QMenu& menu);

    // A checkable item showing `checked` and calling `choose` when chosen.
    QAction* addToggle(QMenu& menu, const char* text, std::function<bool()> checked,
                       std::function<void(bool)> choose);
    // One option of an exclusive choice, on exactly when `chosen`.
    QAction* addChoice(QMenu& menu, QActionGroup& group, const char* text, std::function<bool()> chosen,
                       std::function<void()> choose);
    QAction* addButton(QMenu& menu, const char* text, std::function<void()> action);
    void syncChecks();
    void syncSelectionActions();
    void syncStartupBlocking();

    EditorModel& model_;
    EditorUpdater& updater_;
    QMainWindow& window_;
    std::vector<QMenu*> menus_;
    std::vector<Binding> bindings_;
    // Duplicate and Delete: enabled while the selection has editable prims.
    std::vector<QAction*> selectionActions_;
};

}  // namespace tovel::editor

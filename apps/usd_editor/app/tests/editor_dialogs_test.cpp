// The editor's dialogs: the confirmation through the injected interface, and
// the real window-modal boxes driven with key presses.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"

namespace tovel::editor {
namespace {

// Answers in code and keeps what it was asked.
class ScriptedDialogs final : public EditorDialogs {
public:
    // Starts as a refusal, so a test has to opt in before a confirmation succeeds.
    bool confirmAnswer = false;
    std::optional<std::string> textAnswer;
    // Held by value in call order, so a test can still inspect each request after the call that
    // made it has returned.
    std::vector<ConfirmRequest> confirms;
    bool confirm(const ConfirmRequest& request) override {
        confirms.push_back(request);
        return confirmAnswer;
    }
    std::optional<std::string> promptText(const TextPromptRequest&) override { return textAnswer; }
    std::vector<std::string> chooseFiles(const FileChooserRequest&) override { return {}; }
};

// Checks both directions: the scripted answer comes back as the return value, and the arguments
// arrive as message, informative text, confirm label and warning flag. No widget application is
// needed because the scripted answer opens no window.
TEST(EditorDialogs, ConfirmDialogAsksThroughTheInterface) {
    ScriptedDialogs dialogs;
    EXPECT_FALSE(vornConfirmDialog(dialogs, "Delete Crate?", "This cannot be undone.", "Delete", true));
    dialogs.confirmAnswer = true;
    EXPECT_TRUE(vornConfirmDialog(dialogs, "Publish?", "", "Publish", false));
    // Fatal on a mismatch, since the indexing below would otherwise read past the end.
    ASSERT_EQ(dialogs.confirms.size(), 2u);
    EXPECT_EQ(dialogs.confirms[0].message, "Delete Crate?");
    EXPECT_EQ(dialogs.confirms[0].informative, "This cannot be undone.");
    EXPECT_EQ(dialogs.confirms[0].confirmLabel, "Delete");
    EXPECT_TRUE(dialogs.confirms[0].warning);
    EXPECT_FALSE(dialogs.confirms[1].warning);
}

// Runs `answer` on the box once it is open (its own event loop runs the
// queued call), then returns what the dialog call returned. A box the
// answer left open (a failed check returned early) is rejected, so a
// failure ends the test instead of hanging it.
template <class Dialog, class Result>
Result answered(QMainWindow& window, const std::function<Result()>& ask, const std::function<void(Dialog&)>& answer) {
    // The queued call writes this local by reference, so it has to run while ask() is still on the
    // stack.
    bool found = false;
    // Must be queued before ask(), which blocks until the box closes. A zero timer fires only once
    // an event loop runs, here the dialog's own.
    QTimer::singleShot(0, &window, [&] {
        const auto boxes = window.findChildren<Dialog*>();
        // Exactly one dialog of this type may exist under the window. As several calls share one
        // window, a box kept from an earlier call would make the count 2, and the answer would not
        // run.
        if (boxes.size() == 1 && boxes.front()->isVisible()) {
            found = true;
            answer(*boxes.front());
        }
        // Looked up afresh because the answer may have changed which boxes exist or are open; one
        // it already closed is not visible and keeps its result.
        for (Dialog* box : window.findChildren<Dialog*>()) {
            if (box->isVisible()) box->reject();
        }
    });
    Result result = ask();
    // A non-fatal check, because the fatal kind returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(found) << "no open dialog";
    return result;
}

TEST(EditorDialogs, RealConfirmationBox) {
    widgetTestApplication();
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    // Builds the blocking call for either icon. The flag is captured by value because the returned
    // function outlives this parameter.
    const auto confirm = [&](bool warning) {
        return std::function<bool()>([&dialogs, warning] {
            return vornConfirmDialog(dialogs, "Delete Crate?", "This cannot be undone.", "Delete", warning);
        });
    };
    // Return takes the default button, the confirm button.
    EXPECT_TRUE((answered<QMessageBox, bool>(window, confirm(true), [](QMessageBox& box) {
        EXPECT_EQ(box.windowModality(), Qt::WindowModal);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.text(), "Delete Crate?");
        EXPECT_EQ(box.informativeText(), "This cannot be undone.");
        const auto buttons = box.buttons();
        // A failure here leaves only this lambda, before the buttons are indexed; answered() then
        // rejects the box, so the outer expectation fails too.
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box.defaultButton()->text(), "Delete");
        EXPECT_EQ(buttons[0]->text(), "Delete");
        EXPECT_EQ(buttons[1]->text(), "Cancel");
        EXPECT_EQ(box.escapeButton(), buttons[1]);
        // Sent to the box and not to the button, so the dialog itself has to route Return to its
        // default button.
        QTest::keyClick(&box, Qt::Key_Return);
    })));
    // Escape is "Cancel".
    EXPECT_FALSE((answered<QMessageBox, bool>(window, confirm(false), [](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        QTest::keyClick(&box, Qt::Key_Escape);
    })));
    // So is clicking it.
    EXPECT_FALSE((answered<QMessageBox, bool>(window, confirm(false), [](QMessageBox& box) {
        // Found by label, so this case does not depend on button order.
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == "Cancel") QTest::mouseClick(button, Qt::LeftButton);
        }
    })));
    // And closing the box any other way.
    EXPECT_FALSE((answered<QMessageBox, bool>(window, confirm(false), [](QMessageBox& box) { box.close(); })));
}

TEST(EditorDialogs, RealTextPrompt) {
    widgetTestApplication();
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    // Shared by the accepted and the cancelled case, so both start from the same initial text,
    // "Props".
    const std::function<std::optional<std::string>()> ask = [&dialogs] {
        return dialogs.promptText({"Add Layer", "Layer name", "Props"});
    };
    EXPECT_EQ((answered<QInputDialog, std::optional<std::string>>(window, ask, [](QInputDialog& dialog) {
                  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
                  EXPECT_EQ(dialog.textValue(), "Props");
                  QLineEdit* field = dialog.findChild<QLineEdit*>();
                  ASSERT_NE(field, nullptr);
                  // With everything selected, typing replaces "Props" instead of adding to it, so
                  // the result is exactly "Lights " followed by the inserted character.
                  field->selectAll();
                  QTest::keyClicks(field, "Lights ");
                  // Inserted directly, since it is not a plain ASCII key press. The comparison
                  // below then requires a non-ASCII character to survive the conversion to
                  // std::string.
                  field->insert(QStringLiteral("\u00e9"));
                  QTest::keyClick(field, Qt::Key_Return);
              })),
              std::optional<std::string>("Lights \u00e9"));
    // Cancelling must give no value at all, which is distinct from an empty string or the
    // untouched "Props".
    EXPECT_EQ((answered<QInputDialog, std::optional<std::string>>(
                  window, ask, [](QInputDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); })),
              std::nullopt);
}

TEST(EditorDialogs, RealImportPanelOffersExistingFilesOfTheListedKinds) {
    widgetTestApplication();
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    // The process id keeps test processes running at the same time out of each other's folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/tovel-import-panel-") +
                           QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    // An empty file is enough, but it has to exist because the panel accepts existing files only.
    QFile crate(folder + QStringLiteral("/crate.fbx"));
    ASSERT_TRUE(crate.open(QIODevice::WriteOnly));
    crate.close();
    const std::function<std::vector<std::string>()> ask = [&dialogs] {
        return dialogs.chooseFiles({"Import Project Assets", "Import", {"usd", "fbx", "wav"}});
    };
    const auto chosen = answered<QFileDialog, std::vector<std::string>>(window, ask, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Import Project Assets");
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Import");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        // Joined into one string so the checks hold however the patterns are divided among the
        // filters.
        const QString filter = dialog.nameFilters().join(' ');
        // The kinds are requested in lower case, yet the upper-case pattern must be offered as
        // well.
        EXPECT_TRUE(filter.contains(QStringLiteral("*.fbx")) && filter.contains(QStringLiteral("*.FBX")));
        // A kind that was not requested must be absent, which a fixed list of asset types could
        // fail.
        EXPECT_FALSE(filter.contains(QStringLiteral("*.mp3")));
        // Set before selecting, because the bare file name is resolved against the dialog's
        // current directory.
        dialog.setDirectory(folder);
        dialog.selectFile(QStringLiteral("crate.fbx"));
        // QFileDialog declares accept() protected, while it is public in QDialog. The call is
        // virtual, so the cast still runs the file dialog's own acceptance.
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(chosen, (std::vector<std::string>{(folder + QStringLiteral("/crate.fbx")).toStdString()}));
    // Cancelled: nothing chosen.
    EXPECT_TRUE((answered<QFileDialog, std::vector<std::string>>(window, ask, [](QFileDialog& dialog) {
                    dialog.reject();
                })).empty());
    QDir(folder).removeRecursively();
}

}  // namespace
}  // namespace tovel::editor

// Sheets open window-modal on the hidden host without blocking, at most one at
// a time; each button runs its own action exactly once.

#include "apps/player/dialogs/player_sheets.hpp"
#include "client/sign_in/browser_sign_in.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovel::runtime {
namespace {

// The application lives in a function-local static, so the first call builds it and later tests
// get the same one. The platform is set before that, and an overwrite flag of 0 leaves a
// QT_QPA_PLATFORM from the environment in force.
QApplication& application() {
    // Qt keeps a reference to argc and the argv pointer for as long as the application lives, so
    // these must be static too.
    static int argc = 1;
    static char name[] = "player_sheets_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

// Takes the first message box below the host, visible or not. A closed box may still be found
// until its deletion, so the tests ask before they press anything.
QMessageBox* open_box(const PlayerSheets& sheets) {
    const auto boxes = sheets.host()->findChildren<QMessageBox*>();
    return boxes.empty() ? nullptr : boxes.front();
}

// Matches the label exactly and gives null when no button carries it, which callers assert before
// clicking.
QAbstractButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == text) return candidate;
    }
    return nullptr;
}

// Each case gets its own PlayerSheets, since a press ends the sheet.
TEST(PlayerSheets, IssueSheetButtonsRunTheirActionsOnce) {
    application();
    struct Case {
        std::int32_t kind;
        std::vector<std::string> labels;
        std::string press;
        std::string ran;  // which action ran, "" none
    };
    // Kind 4 appears twice because one press closes the box, so each of its two buttons needs a
    // separate pass.
    const std::vector<Case> cases = {
        {3, {"Sign in"}, "Sign in", "sign in"},
        {4, {"Request Access", "Choose Another Project"}, "Request Access", "access"},
        {4, {"Request Access", "Choose Another Project"}, "Choose Another Project", "choose"},
        {8, {"OK"}, "OK", ""},  // no buttons of its own: the default only closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlayerSheets sheets;
        std::vector<std::string> ran;
        IssueActions actions;
        actions.sign_in = [&] { ran.push_back("sign in"); };
        actions.retry = [&] { ran.push_back("retry"); };
        actions.request_access = [&] { ran.push_back("access"); };
        actions.choose_project = [&] { ran.push_back("choose"); };
        const NativeVornIssue issue = native_vorn_issue_for_kind(c.kind);
        ASSERT_TRUE(sheets.show(issue_sheet(issue, actions)));
        QMessageBox* box = open_box(sheets);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "vorn.connection.issue");
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text().toStdString(), native_issue_alert_title(issue));
        std::vector<std::string> labels;
        for (QAbstractButton* b : box->buttons()) labels.push_back(b->text().toStdString());
        EXPECT_EQ(labels, c.labels);

        // A second sheet while one is attached is dropped.
        EXPECT_FALSE(sheets.show(SheetSpec{"other", "Second", "", false, {}}));
        // The box must not be used after this click: it deletes itself on close.
        QAbstractButton* pressed = button(box, QString::fromStdString(c.press));
        ASSERT_NE(pressed, nullptr);
        pressed->click();
        QApplication::processEvents();
        // Comparing the whole list catches a wrong action and a repeated one: pressing "Sign in"
        // must leave exactly {"sign in"}, and "OK" an empty list.
        EXPECT_EQ(ran, c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
        EXPECT_FALSE(sheets.has_sheet());
        // Closed: the next sheet shows.
        EXPECT_TRUE(sheets.show(SheetSpec{"other", "Second", "", false, {}}));
    }
}

// Only the kind and the action numbers are set, so title, text and labels come from the fallbacks.
TEST(PlayerSheets, FallbackLabelsAndClosingByIdentifier) {
    application();
    NativeVornIssue issue;
    issue.kind = 9;
    issue.primary_action = 2;
    // A non-zero number alone creates the button. With no label it reads "Cancel", though 4
    // selects choose_project.
    issue.secondary_action = 4;
    const SheetSpec spec = issue_sheet(issue, IssueActions{});
    EXPECT_EQ(spec.message, "Vorn could not connect");
    EXPECT_EQ(spec.informative, "The connection was interrupted. Your project was not changed.");
    ASSERT_EQ(spec.buttons.size(), 2u);
    EXPECT_EQ(spec.buttons[0].label, "Retry");
    EXPECT_EQ(spec.buttons[1].label, "Cancel");

    PlayerSheets sheets;
    ASSERT_TRUE(sheets.show(spec));
    // An identifier that differs from the object name leaves the sheet open.
    sheets.close("another.sheet");
    QApplication::processEvents();
    EXPECT_TRUE(sheets.has_sheet());
    sheets.close("vorn.connection.issue");
    QApplication::processEvents();
    EXPECT_FALSE(sheets.has_sheet());
}

TEST(PlayerSheets, AnyDialogShownOnTheHostKeepsOthersOut) {
    application();
    PlayerSheets sheets;
    // A picker is such a dialog: while it is shown, alerts are dropped.
    auto* picker = new QDialog(sheets.host());
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
    EXPECT_TRUE(sheets.has_sheet());
    EXPECT_FALSE(sheets.show(SheetSpec{"alert", "Alert", "", false, {}}));
    // Hiding does not delete the picker. It stays a child of the host, which shows that visibility
    // decides and not mere parentage.
    picker->hide();
    EXPECT_FALSE(sheets.has_sheet());
    EXPECT_TRUE(sheets.show(SheetSpec{"alert", "Alert", "", false, {}}));
}

// A browser sign-in that gets no answer (the browser does not start, or the
// listener's time runs out) shows the connection issue sheet; its Retry starts
// a new sign-in with a state of its own.
TEST(PlayerSheets, ASignInWithoutAnswerShowsTheIssueSheetWhoseRetrySignsInAgain) {
    application();
    // In the first pass open_browser returns false and begin fails at once; in the second it works
    // and the clock has to run out.
    for (const bool browser_starts : {false, true}) {
        SCOPED_TRACE(browser_starts ? "listener time-out" : "browser did not start");
        PlayerSheets sheets;
        std::vector<std::string> opened;
        std::vector<std::string> statuses;
        // Kept apart from browser_starts so that the retry can succeed in the first pass as well.
        bool browser_works = browser_starts;
        std::chrono::steady_clock::time_point clock{};
        // The hooks must exist before the sign-in they are given to, so the retry reaches it
        // through this pointer, filled in after construction.
        BrowserSignIn* sign_in = nullptr;
        BrowserSignIn::Hooks hooks;
        // Posted work runs inside the call, so its effects are there when the call returns.
        hooks.post = [](std::function<void()> work) { work(); };
        hooks.set_status = [&](const std::string& status) { statuses.push_back(status); };
        hooks.open_browser = [&](const std::string& url) {
            opened.push_back(url);
            return browser_works;
        };
        hooks.failed = [&](const std::string& server, SignInFailure) {
            IssueActions actions;
            // The server is copied because the button is pressed long after this hook's reference
            // parameter has ended.
            actions.retry = [&sign_in, server] { (void)sign_in->begin(server, "varev-runtime"); };
            EXPECT_TRUE(sheets.show(issue_sheet(sign_in_failure_issue(), actions)));
        };
        hooks.now = [&] { return clock; };
        BrowserSignIn owned(hooks, std::chrono::minutes(5));
        sign_in = &owned;

        EXPECT_EQ(owned.begin("http://127.0.0.1:9", "varev-runtime"), browser_starts);
        if (browser_starts) {
            EXPECT_FALSE(sheets.has_sheet());
            // The fake clock moves only here, by exactly the limit of five minutes, and tick then
            // has to notice it.
            clock += std::chrono::minutes(5);
            owned.tick();
        }
        EXPECT_FALSE(owned.running());
        ASSERT_TRUE(sheets.has_sheet());
        QMessageBox* box = open_box(sheets);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "vorn.connection.issue");
        EXPECT_EQ(box->text().toStdString(), "Vorn could not connect");
        EXPECT_EQ(statuses, std::vector<std::string>{kSignInStatus}) << "no \"Sign in canceled\"";

        browser_works = true;
        QAbstractButton* retry = button(box, "Retry");
        ASSERT_NE(retry, nullptr);
        // The click closes the sheet before it calls begin, so a sign-in failing again could show
        // a new sheet.
        retry->click();
        QApplication::processEvents();
        EXPECT_FALSE(sheets.has_sheet());
        EXPECT_TRUE(owned.running());
        // The hook records the address even when it reports failure, so both passes count two.
        ASSERT_EQ(opened.size(), 2u);
        // Seven is the length of "&state=", so an address ending in "&state=ab" gives "ab". This
        // relies on the state being the last parameter.
        const auto state_of = [](const std::string& url) { return url.substr(url.rfind("&state=") + 7); };
        EXPECT_EQ(state_of(opened[1]).size(), 32u);
        EXPECT_NE(state_of(opened[1]), state_of(opened[0]));
        EXPECT_EQ(opened[1], owned.start_url());
        // The retried sign-in is still running and is ended before the pass's locals go.
        owned.cancel();
    }
}

}  // namespace
}  // namespace tovel::runtime

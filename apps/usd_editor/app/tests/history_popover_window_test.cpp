// The history popover in the real window against the real project server
// over a workspace-backed copy of Garden: it loads, lists, previews and
// restores, the progress overlay covering window and popover until the
// viewport is back; the banner's restore asks first and "Keep Previewing"
// sends nothing. Then the server's failures from a scripted peer, each shown
// in the alert with the overlay gone, and a viewer's disabled "Restore".

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "apps/usd_editor/app/history/history_restore_progress_overlay.hpp"
#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/app/tests/workspace_window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/window_popovers.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

using Popover = WorkspaceRevisionHistoryPopover;

// Two overlays cover a restore: this reads the window's own, while the popover carries another,
// reached through its progressOverlay().
class HistoryPopoverWindow : public WorkspaceWindow {
protected:
    bool restoreOverlayShown() const { return popovers().restoreOverlay().isVisible(); }
};

TEST_F(HistoryPopoverWindow, ListsTheRevisionsAndARowClickPreviewsAndCloses) {
    // The title names the workspace as the list names it.
    model_->refreshWorkspaceCatalog();
    // The catalog has to be in before the click: the title is compared while the history is still
    // loading, so no later reply could supply the workspace's name.
    ASSERT_TRUE(waitFor([&] { return !model_->workspaces().empty(); }));
    QTest::mouseClick(&popovers().historyButton(), Qt::LeftButton);
    Popover* shown = popover();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(window_->contentView().state().workspaceHistoryPopoverPresented);
    // Before any reply: the loading state, the refresh button disabled.
    EXPECT_EQ(shown->content(), Popover::Content::loading);
    auto* loading = shown->findChild<QLabel*>(QStringLiteral("historyLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->text(), "Loading history...");
    EXPECT_FALSE(shown->refreshButton().isEnabled());
    EXPECT_EQ(shown->titleLabel().text(), "Main History");

    ASSERT_TRUE(waitFor([&] { return shown->content() == Popover::Content::list; })) << shown->errorMessage();
    ASSERT_EQ(shown->revisions().size(), 2u);
    // Both revisions are copies because the row click further down closes the popover, and
    // earlier.key is still compared after that.
    const ProjectWorkspaceRevision head = shown->revisions()[0];
    const ProjectWorkspaceRevision earlier = shown->revisions()[1];
    ASSERT_TRUE(head.current);
    // The button's object name tells the rows apart: the current revision has a disabled
    // "HistoryRevisionRowCurrent" and no restore button, an earlier one an enabled
    // "HistoryRevisionRow" with "historyRowRestore" beside it.
    QPushButton* current = rowButton(*shown, head, "HistoryRevisionRowCurrent");
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->isEnabled());
    EXPECT_NE(shown->row(head.key)->findChild<QLabel*>(QStringLiteral("historyRowCurrent")), nullptr);
    EXPECT_EQ(rowButton(*shown, head, "historyRowRestore"), nullptr);
    QPushButton* restore = rowButton(*shown, earlier, "historyRowRestore");
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(shown->refreshButton().isEnabled());

    QPushButton* open = rowButton(*shown, earlier, "HistoryRevisionRow");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    // No wait stands between the click and these checks: the preview is set, the popover closed
    // and its presented flag cleared within the click itself. Only the previewed stage arrives
    // later.
    ASSERT_TRUE(model_->workspaceHistoryPreview().has_value());
    EXPECT_EQ(model_->workspaceHistoryPreview()->item.key, earlier.key);
    EXPECT_EQ(popover(), nullptr);
    EXPECT_FALSE(window_->contentView().state().workspaceHistoryPopoverPresented);
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreviewLoading(); }));

    // The banner's restore asks the window's question; declining sends nothing.
    ASSERT_TRUE(waitForStage("/World/Crate"));
    dialogs_->confirmAnswer = false;
    // Kept to compare after the declined question: a restore that started would replace this line
    // with its own.
    const std::string status = model_->status();
    auto* bannerRestore = window_->findChild<QPushButton*>(QStringLiteral("historyRestore"));
    ASSERT_NE(bannerRestore, nullptr);
    // A viewer's banner offers no restore; the owner's does again.
    HostedProject shared;
    shared.name = "Garden";
    // The entry carries the open project's path and is marked current, so the role in it is the
    // one that applies to this window.
    shared.path = model_->projectStore().configuration().projectPath;
    shared.isCurrent = true;
    shared.role = "viewer";
    model_->hostedProjectsStore().applyList({shared});
    // Read straight after applyList, without a turn of the event loop: the banner has to follow a
    // change of role at once.
    EXPECT_FALSE(bannerRestore->isEnabled());
    shared.role = "owner";
    model_->hostedProjectsStore().applyList({shared});
    ASSERT_TRUE(bannerRestore->isEnabled());
    QTest::mouseClick(bannerRestore, Qt::LeftButton);
    ASSERT_FALSE(dialogs_->asked.empty());
    EXPECT_EQ(dialogs_->asked.back().message, "Restore this revision?");
    EXPECT_EQ(dialogs_->asked.back().confirmLabel, "Restore as New Revision");
    EXPECT_EQ(dialogs_->asked.back().cancelLabel, "Keep Previewing");
    EXPECT_FALSE(model_->workspaceHistoryRestoreInFlight());
    EXPECT_EQ(model_->status(), status);
    ASSERT_TRUE(model_->workspaceHistoryPreview().has_value());
    EXPECT_EQ(model_->workspaceHistoryPreview()->item.key, earlier.key);
}

// Follows one restore through its stages: question, request in flight under both overlays, popover
// closed after acceptance, wait for the viewport, window handed back. The order of the waits
// matters, since each stage is checked before the next may begin.
TEST_F(HistoryPopoverWindow, ARestoreIsCoveredUntilTheViewportIsInteractiveAgain) {
    Popover& shown = openListed();
    const ProjectWorkspaceRevision earlier = shown.revisions().at(1);
    QPushButton* restore = rowButton(shown, earlier, "historyRowRestore");
    ASSERT_NE(restore, nullptr);
    const bool focusBefore = model_->viewportFocusMode();
    QToolButton& fullscreen = window_->contentView().toolbar().fullscreenToggle();
    bool clickedUnder = false;
    // Runs while the click below is still waiting for its answer, the only time the question is
    // open. The wording matches the banner's question, but declining reads "Cancel" here because
    // no preview is being kept.
    dialogs_->whileAsking = [&] {
        EXPECT_EQ(dialogs_->asked.back().message, "Restore this revision?");
        EXPECT_EQ(dialogs_->asked.back().informative,
                  "Vorn will create a new revision from this state. The current state and later history will remain "
                  "available.");
        EXPECT_EQ(dialogs_->asked.back().cancelLabel, "Cancel");
    };
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(model_->workspaceHistoryRestoreInFlight()) << model_->status();
    EXPECT_EQ(model_->status(), "Restoring workspace revision");
    EXPECT_TRUE(restoreOverlayShown());
    EXPECT_TRUE(shown.progressOverlay().isVisible());
    // Each overlay has to fill its own area exactly, the popover's rect and the content view's
    // rect; a smaller one would leave controls at the edge open to clicks.
    EXPECT_EQ(shown.progressOverlay().geometry(), shown.rect());
    EXPECT_EQ(popovers().restoreOverlay().geometry(), window_->contentView().rect());

    // A click where the full 3D view switch is lands on the overlay.
    QWidget& content = window_->contentView();
    // childAt and the click on the window both take window coordinates, so the button's centre is
    // mapped from its own coordinates first. The same point is used again after the restore.
    const QPoint under = fullscreen.mapTo(window_.get(), fullscreen.rect().center());
    EXPECT_EQ(window_->childAt(under), &popovers().restoreOverlay()) << content.childAt(under);
    QObject::connect(&fullscreen, &QToolButton::clicked, &fullscreen, [&] { clickedUnder = true; });
    // The click goes to the native window, so Qt picks the widget under the point. Sent to the
    // button itself, it would be delivered there directly and pass by the overlay.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, under);
    EXPECT_FALSE(clickedUnder);
    EXPECT_EQ(model_->viewportFocusMode(), focusBefore);

    // Accepted: the popover closes while the overlay waits for the reload and the viewport.
    ASSERT_TRUE(waitFor([&] { return popover() == nullptr; })) << model_->status();
    EXPECT_TRUE(dialogs_->alerts.empty());
    // The wait also ends when the restore is no longer in flight, so one that failed early is
    // reported by the next assertion with its status instead of running into the time-out.
    ASSERT_TRUE(waitFor([&] {
        return !model_->workspaceHistoryRestoreInFlight() || model_->workspaceHistoryRestoreAwaitingViewportFrame();
    }));
    ASSERT_TRUE(model_->workspaceHistoryRestoreInFlight()) << model_->status();
    EXPECT_TRUE(restoreOverlayShown());
    // The restored stage reloads the viewport; its reconnect, not the test,
    // ends the restore and hands the window back.
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryRestoreInFlight(); })) << model_->status();
    EXPECT_FALSE(restoreOverlayShown());
    EXPECT_EQ(model_->status(), "Restored workspace as a new revision");
    // The same point now finds the button again, which shows that the overlay, and not the layout,
    // was what covered it.
    EXPECT_EQ(window_->childAt(under), &fullscreen) << content.childAt(under);
}

TEST_F(HistoryPopoverWindow, TheWindowMayCloseWhileThePopoverIsOpen) {
    // Its closing then must not write the state of a window being torn down.
    QTest::mouseClick(&popovers().historyButton(), Qt::LeftButton);
    // A QPointer turns null when its widget is destroyed, so the last check can ask whether the
    // popover went with the window; a raw pointer would dangle there.
    QPointer<QWidget> shown = popover();
    ASSERT_FALSE(shown.isNull());
    window_.reset();
    EXPECT_TRUE(shown.isNull());
}

TEST_F(HistoryPopoverWindow, ARestoreAnsweredInTheWindowsOwnQuestionRuns) {
    // The real question: clicking its button is a click outside the popup,
    // which closes the popover while the question is still open.
    window_->setDialogs(std::make_unique<WidgetEditorDialogs>(*window_));
    // The window has just been given other dialogs in place of the scripted ones, so the fixture's
    // pointer to those must not be used from here on.
    dialogs_ = nullptr;
    Popover& shown = openListed();
    QPushButton* restore = rowButton(shown, shown.revisions().at(1), "historyRowRestore");
    ASSERT_NE(restore, nullptr);
    bool answered = false;
    // The click on "historyRowRestore" does not return until the question is answered, so the
    // answer has to come from inside the question's own event loop. The timer is therefore armed
    // before that click.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If the box is not up yet, the single-shot timer arms itself again and looks once more on
        // a later turn of the event loop.
        if (box == nullptr) return answer.start(0);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() != "Restore as New Revision") continue;
            QTest::mouseClick(button, Qt::LeftButton);
            answered = true;
        }
        // A box still open here did not take the answer. Rejecting it lets the blocked click
        // return, so the test can go on to its assertions instead of hanging.
        if (box->isVisible()) box->reject();
    });
    answer.start(0);
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(answered);
    // The popover that asked is gone while the restore it asked for is in flight: the restore must
    // not depend on the popover staying alive.
    EXPECT_EQ(popover(), nullptr);
    ASSERT_TRUE(model_->workspaceHistoryRestoreInFlight()) << model_->status();
    EXPECT_TRUE(restoreOverlayShown());
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryRestoreInFlight(); })) << model_->status();
    EXPECT_FALSE(restoreOverlayShown());
    EXPECT_EQ(model_->status(), "Restored workspace as a new revision");
}

// A window-less editor on a scripted project server: the popover, its
// overlay and the window's questions, without a real server's history.
class HistoryPopoverOnScriptedServer : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApplication();
        // Listening needs the application's event loop, so after it.
        peer_ = std::make_unique<ScriptedHttpPeer>();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        // The peer is created first because its address goes into the configuration that the model
        // is built from.
        EditorConfiguration configuration = hostedTestConfiguration(folder_.path().string(), peer_->url(), "p1");
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.projectPath = (folder_.path() / "Garden.tovelproject").string();
        configuration.clientId = "c1";
        model_ = std::make_unique<EditorModel>(configuration,
                                               testModelServices(*defaults_, scheduler_, clock_, log_.sink()));
    }
    std::string revisionsReply() const {
        const std::string scene = model_->workspaceHistory().historyScene();
        // The scene is read from the model so that the reply matches what was asked for. It is
        // pasted between the quotes of two raw strings without escaping, so it must hold no quote
        // or backslash.
        return R"({"accepted":true,"projectId":"p1","scene":")" + scene +
               R"(","workspace":"main","headKey":"h2","revisions":[)"
               R"({"key":"h2","number":2,"summary":"<b>Moved</b> the crate","author":"Ada","createdAt":"1e300",)"
               R"("changedFileCount":1,"current":true,"parents":["h1"]},)"
               R"({"key":"h1","number":1,"summary":"","author":"unknown","createdAt":"","changedFileCount":3,"parents":[],"current":false}]})";
    }
    // The two parameters are what the tests vary: with "main" and true the reply fits the request,
    // and changing either one alone gives a restore that must be refused despite its
    // "accepted":true.
    std::string restoreReply(const std::string& workspace, bool verified) const {
        const std::string scene = model_->workspaceHistory().historyScene();
        return R"({"accepted":true,"projectId":"p1","scene":")" + scene + R"(","workspace":")" + workspace +
               R"(","liveCheckoutVerified":)" + (verified ? "true" : "false") + R"(,"verifiedLiveFileCount":1})";
    }
    // Returns once loading has ended, whether in a list or in a failure, so callers check
    // content() themselves. EXPECT is used because a fatal ASSERT cannot return from a function
    // that has a result.
    std::unique_ptr<Popover> listedPopover() {
        auto popover = std::make_unique<Popover>(*model_, dialogs_, "Main", [this] { ++dismissed_; });
        popover->show();
        peer_->queueJson(revisionsReply());
        EXPECT_TRUE(QTest::qWaitFor([&] { return popover->content() != Popover::Content::loading; }, kWaitCap));
        return popover;
    }

    // Members are destroyed in reverse order, so the declaration order is a rule: model_ goes
    // before the dialogs, peer, log, clock, scheduler and defaults it works with, and the folder
    // holding the settings file goes last.
    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    QObject schedulerContext_;
    QtScheduler scheduler_{&schedulerContext_};
    SteadyMonotonicClock clock_;
    CapturedLog log_;
    std::unique_ptr<ScriptedHttpPeer> peer_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<EditorModel> model_;
    int dismissed_ = 0;
};

TEST_F(HistoryPopoverOnScriptedServer, FailedRestoresShowTheirTextInTheAlertWithTheOverlayGone) {
    // The first two replies come with HTTP 200, so the status alone does not make a restore good:
    // one names a workspace other than "main", the other says the live checkout was not verified.
    const struct {
        PeerReply reply;
        std::string alert;
    } cases[] = {
        {{200, "application/json", restoreReply("elsewhere", true)},
         "Vorn refused an inconsistent history response. Reopen history and try again."},
        {{200, "application/json", restoreReply("main", false)},
         "Vorn could not verify that the restored files became live."},
        // The server's own refusal text stays out of the alert: the status names it.
        {{409, "application/json", R"({"accepted":false,"code":"history_scope_changed","message":"Head moved"})"},
         "Project server returned HTTP 409"},
    };
    for (const auto& row : cases) {
        std::unique_ptr<Popover> popover = listedPopover();
        ASSERT_EQ(popover->content(), Popover::Content::list) << popover->errorMessage();
        QPushButton* restore = rowButton(*popover, popover->revisions().at(1), "historyRowRestore");
        ASSERT_NE(restore, nullptr);
        // Alerts add up over the cases because dialogs_ belongs to the fixture. The second case
        // starts at 1 and waits for 2; waiting for a non-empty list would end at once.
        const std::size_t alerts = dialogs_.alerts.size();
        QTest::mouseClick(restore, Qt::LeftButton);
        // Checked before the reply is queued, so the restore cannot have finished and the overlay
        // must still be up.
        ASSERT_TRUE(model_->workspaceHistoryRestoreInFlight());
        EXPECT_TRUE(popover->progressOverlay().isVisible());
        peer_->queue(row.reply);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs_.alerts.size() > alerts; }, kWaitCap)) << row.alert;
        EXPECT_EQ(dialogs_.alerts.back().title, "Vorn Could Not Restore This Revision");
        EXPECT_EQ(dialogs_.alerts.back().message, row.alert);
        // No wait follows the alert, so the flight has to be over and the overlay hidden by the
        // time the alert is seen.
        EXPECT_FALSE(model_->workspaceHistoryRestoreInFlight());
        EXPECT_FALSE(popover->progressOverlay().isVisible());
        EXPECT_EQ(dismissed_, 0);  // the popover stays open
        EXPECT_EQ(peer_->requests.back().method, "POST");
        EXPECT_NE(peer_->requests.back().target.find("/restore"), std::string::npos);
    }
}

TEST_F(HistoryPopoverOnScriptedServer, AProjectWithoutHistoryShowsTheServersReasonAndWhatToRun) {
    const std::string folder = (folder_.path() / "Garden.tovelproject").string();
    // All three bodies are sent with status 409, so it is the code that selects the hint:
    // "history_unavailable" gives the server's message, or a fixed sentence when there is none,
    // followed by the command with the project's folder.
    const struct {
        std::string body;
        std::string shown;
    } cases[] = {
        {R"({"accepted":false,"code":"history_unavailable","message":"No history repository in project.json."})",
         "No history repository in project.json. Start its history with: tovel_project_tool initialize-history " +
             folder + ", then open History again."},
        {R"({"accepted":false,"code":"history_unavailable"})",
         "This project has no history yet. Start its history with: tovel_project_tool initialize-history " + folder +
             ", then open History again."},
        // Any other refusal keeps its plain status line.
        {R"({"accepted":false,"code":"history_scope_changed","message":"Head moved"})",
         "Project server returned HTTP 409"},
    };
    for (const auto& row : cases) {
        auto popover = std::make_unique<Popover>(*model_, dialogs_, "Main", [this] { ++dismissed_; });
        popover->show();
        peer_->queue({409, "application/json", row.body});
        ASSERT_TRUE(QTest::qWaitFor([&] { return popover->content() != Popover::Content::loading; }, kWaitCap));
        EXPECT_EQ(popover->content(), Popover::Content::failed) << row.body;
        EXPECT_EQ(popover->errorMessage(), row.shown);
        EXPECT_EQ(popover->errorLabel().text().toStdString(), row.shown);
    }
}

TEST_F(HistoryPopoverOnScriptedServer, RowsShowServerTextLiterallyAndAViewerCannotRestore) {
    HostedProject viewer;
    viewer.name = "Garden";
    viewer.path = (folder_.path() / "Garden.tovelproject").string();
    viewer.isCurrent = true;
    viewer.role = "viewer";
    // The role is applied before the popover exists, so its rows are built for a viewer from the
    // start.
    model_->hostedProjectsStore().applyList({viewer});
    std::unique_ptr<Popover> popover = listedPopover();
    ASSERT_EQ(popover->content(), Popover::Content::list) << popover->errorMessage();
    auto* title = popover->row("h2")->findChild<QLabel*>(QStringLiteral("historyRowTitle"));
    auto* metadata = popover->row("h2")->findChild<QLabel*>(QStringLiteral("historyRowMetadata"));
    EXPECT_EQ(title->text(), "<b>Moved</b> the crate");
    // Plain text format is what keeps the tags visible: by default a QLabel detects such markup
    // and would show "Moved" in bold.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // "1e300" reads as a number but gives no usable date, so it is shown as sent, followed by the
    // author.
    EXPECT_EQ(metadata->text(), QStringLiteral("1e300 \u00B7 Ada"));
    // Revision h1 has an empty time and the author "unknown"; neither is shown, and this text
    // stands in for both.
    EXPECT_EQ(popover->row("h1")->findChild<QLabel*>(QStringLiteral("historyRowMetadata"))->text(),
              "Earlier revision");
    QPushButton* restore = rowButton(*popover, popover->revisions().at(1), "historyRowRestore");
    ASSERT_NE(restore, nullptr);
    EXPECT_FALSE(restore->isEnabled());
    // Opening read-only stays open to a viewer.
    EXPECT_TRUE(rowButton(*popover, popover->revisions().at(1), "HistoryRevisionRow")->isEnabled());

    // A failed refresh shows the error in place of the list; the next load brings it back.
    QTest::mouseClick(&popover->refreshButton(), Qt::LeftButton);
    peer_->queue({500, "application/json", "{}"});
    // This relies on the refresh click having put the content back to loading at once; were it
    // still the list, the wait would end before the reply came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->content() != Popover::Content::loading; }, kWaitCap));
    EXPECT_EQ(popover->content(), Popover::Content::failed);
    EXPECT_EQ(popover->errorMessage(), "Project server returned HTTP 500");
    EXPECT_EQ(popover->errorLabel().text(), QString::fromStdString(popover->errorMessage()));
    // The scope of the list shown before goes with the failure, so nothing can act on a history
    // that is no longer on show.
    EXPECT_FALSE(popover->historyScope().has_value());
    popover->load();
    peer_->queueJson(revisionsReply());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->content() != Popover::Content::loading; }, kWaitCap));
    EXPECT_EQ(popover->content(), Popover::Content::list);
}

}  // namespace
}  // namespace tovel::editor

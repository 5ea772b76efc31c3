/*
 * Checks the overlay that covers the editor window while a remote project is opening or cannot be
 * opened. A test builds a view whose configuration has a remote stage, then changes the model
 * through its connection issues and reads the overlay's labels and buttons. Clicks on the issue's
 * buttons go out through the window's performConnectionAction hook, which a test can replace to
 * record them. The later tests cover what the overlay must keep while it refreshes: button
 * identity, keyboard focus and its hold on the mouse.
 */
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QImage>
#include <QPushButton>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

class StartupBlockingOverlayTest : public WindowFixture {
protected:
    // The remote stage address is what makes the start-up block; the fixture's plain configuration
    // does not, as the first test shows. The project server's address varies by test because the
    // overlay prints it as its message.
    void makeBlockingView(const std::string& projectServerURL) {
        EditorConfiguration blocking = configuration();
        blocking.remoteStageURL = "http://127.0.0.1:9/api/stage";
        blocking.projectServerURL = projectServerURL;
        makeView(blocking);
        showContent(1400, 900);
    }
    StartupBlockingOverlay& overlay() { return view_->startupOverlay(); }
    // The message holds markup and an ampersand so that a label which interpreted rich text would
    // show something else. Both labels are filled in whatever the actions are, so a missing button
    // can only come from its action being none.
    static VornConnectionIssue issue(VornConnectionAction primary, VornConnectionAction secondary) {
        VornConnectionIssue issue;
        issue.icon = "wifi.exclamationmark";
        issue.title = "Server Unreachable";
        issue.message = "<b>bold</b> & more";
        issue.primaryLabel = "Do It";
        issue.primaryAction = primary;
        issue.secondaryLabel = "Other";
        issue.secondaryAction = secondary;
        issue.blocksProject = true;
        return issue;
    }
};

TEST_F(StartupBlockingOverlayTest, NoRemoteStageNeverBlocks) {
    showContent(1400, 900);
    EXPECT_FALSE(isStartupBlocking(*model_));
    EXPECT_FALSE(overlay().isVisible());
}

TEST_F(StartupBlockingOverlayTest, OpeningShowsTheAddressWithoutUserInfoOrBlanks) {
    // Blanks and line breaks surround the address and a user name and password sit inside it; the
    // label must show neither, as the address may be seen by anyone looking at the screen.
    makeBlockingView(" \n http://u:p@127.0.0.1:9 \n");
    ASSERT_TRUE(overlay().isVisible());
    // The overlay spans the whole view, so no pane is left uncovered at an edge.
    EXPECT_EQ(overlay().geometry(), view_->rect());
    EXPECT_EQ(overlay().titleLabel().text(), "Opening Project");
    EXPECT_EQ(overlay().messageLabel().text(), "http://127.0.0.1:9");
    EXPECT_TRUE(overlay().progress().isVisible());
    EXPECT_EQ(overlay().primaryButton(), nullptr);
    EXPECT_EQ(overlay().retryButton(), nullptr);
}

TEST_F(StartupBlockingOverlayTest, AddressesLoseOnlyTheirUserInfo) {
    EXPECT_EQ(addressWithoutUserInfo("http://u:p@127.0.0.1:9"), "http://127.0.0.1:9");
    // Only the part before the first slash after the scheme can hold user info, so "user@" goes
    // while the "@x" in the path stays.
    EXPECT_EQ(addressWithoutUserInfo("https://user@host/path@x"), "https://host/path@x");
    // An address without a scheme is treated the same way: "u:p@" is cut from the front and the
    // host and port remain.
    EXPECT_EQ(addressWithoutUserInfo("u:p@host:9"), "host:9");
    EXPECT_EQ(addressWithoutUserInfo("http://host/a@b"), "http://host/a@b");
    EXPECT_EQ(addressWithoutUserInfo("http://127.0.0.1:9"), "http://127.0.0.1:9");
    // No authority at all: nothing is user-info.
    EXPECT_EQ(addressWithoutUserInfo("/a@b"), "/a@b");
    // The question mark ends the authority just as a slash does, so an @ inside a query value is
    // left alone.
    EXPECT_EQ(addressWithoutUserInfo("?token=a@b"), "?token=a@b");
}

TEST_F(StartupBlockingOverlayTest, EmptyServerAddressSaysSo) {
    makeBlockingView("");
    EXPECT_EQ(overlay().messageLabel().text(), "No project server configured");
}

TEST_F(StartupBlockingOverlayTest, StartupErrorOffersRetry) {
    makeBlockingView("http://127.0.0.1:9");
    // The failure is set on the model alone, with no relayout asked for, so the overlay has to
    // follow the model by itself.
    model_->connectionIssues().setInitialProjectFailure(false, "Timed out");
    EXPECT_EQ(overlay().titleLabel().text(), "Project Did Not Respond");
    EXPECT_EQ(overlay().messageLabel().text(), "Timed out");
    EXPECT_EQ(symbolOf(overlay().symbolLabel()), "exclamationmark.triangle");
    ASSERT_NE(overlay().retryButton(), nullptr);
    EXPECT_EQ(overlay().retryButton()->text(), "Retry");
    EXPECT_FALSE(overlay().progress().isVisible());
}

TEST_F(StartupBlockingOverlayTest, IssueTextsArePlainAndButtonsCallTheirActions) {
    makeBlockingView("http://127.0.0.1:9");
    std::vector<VornConnectionAction> performed;
    // Replacing the hook keeps the clicks from starting a real sign-in or project choice and
    // records their order instead.
    view_->hooks().performConnectionAction = [&performed](VornConnectionAction action) {
        performed.push_back(action);
    };
    model_->registerConnectionIssue(issue(VornConnectionAction::login, VornConnectionAction::chooseProject));
    EXPECT_EQ(overlay().titleLabel().text(), "Server Unreachable");
    EXPECT_EQ(overlay().messageLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(overlay().messageLabel().text(), "<b>bold</b> & more");
    EXPECT_TRUE(overlay().symbolLabel().property("accent").toBool());
    ASSERT_NE(overlay().primaryButton(), nullptr);
    EXPECT_EQ(symbolOf(*overlay().primaryButton()), "person.badge.key");
    ASSERT_NE(overlay().secondaryButton(), nullptr);
    QTest::mouseClick(overlay().primaryButton(), Qt::LeftButton);
    QTest::mouseClick(overlay().secondaryButton(), Qt::LeftButton);
    // One entry per click, primary first, shows that neither button fires twice or carries the
    // other's action.
    EXPECT_EQ(performed, (std::vector<VornConnectionAction>{VornConnectionAction::login,
                                                            VornConnectionAction::chooseProject}));
}

// Whether any pixel of the band of `height` rows from `top` differs from the others.
bool hasInk(const QImage& image, int top, int height) {
    // The leftmost pixel of the top row serves as the background colour, so `top` must lie inside
    // the image; only the bottom of the band is clipped to the image's height.
    const QRgb first = image.pixel(0, top);
    for (int y = top; y < std::min(image.height(), top + height); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return false;
}

TEST_F(StartupBlockingOverlayTest, ALongMessageShowsItsFirstFourLines) {
    makeBlockingView("http://127.0.0.1:9");
    VornConnectionIssue longer = issue(VornConnectionAction::retry, VornConnectionAction::none);
    // Nine lines: text, seven empty lines, text. Its first four lines start
    // with text; any other four have an empty first line.
    longer.message = "First words\n\n\n\n\n\n\n\nlast words";
    model_->registerConnectionIssue(longer);
    QLabel& message = overlay().messageLabel();
    const int line = message.fontMetrics().lineSpacing();
    // An upper bound only, since the label may be a little shorter than four full line spacings;
    // unclipped, the nine lines would exceed it.
    EXPECT_LE(message.height(), 4 * line);
    const QImage picture = message.grab().toImage();
    // The first line is there whole: ink in its band, none cut at the top edge.
    EXPECT_TRUE(hasInk(picture, 0, line));
    // A band one row high: if its pixels all match, no letter touches the top edge. A label that
    // centred its nine lines in the space of four would instead fail the check before this one, as
    // its first band would be empty.
    EXPECT_FALSE(hasInk(picture, 0, 1));
}

TEST_F(StartupBlockingOverlayTest, PendingAccessRequestDisablesThePrimaryButton) {
    makeBlockingView("http://127.0.0.1:9");
    VornConnectionIssue access = issue(VornConnectionAction::requestAccess, VornConnectionAction::none);
    // The request status lives in the issue's optional project, so the project must exist before
    // the status is written through it below.
    access.project = VornConnectionProject{};
    model_->registerConnectionIssue(access);
    ASSERT_NE(overlay().primaryButton(), nullptr);
    EXPECT_TRUE(overlay().primaryButton()->isEnabled());
    EXPECT_EQ(overlay().secondaryButton(), nullptr);
    access.project->requestStatus = "pending";
    model_->registerConnectionIssue(access);
    ASSERT_NE(overlay().primaryButton(), nullptr);
    EXPECT_FALSE(overlay().primaryButton()->isEnabled());
    // The accent goes together with the action: the sign-in issue above has it, a request that is
    // already pending does not.
    EXPECT_FALSE(overlay().symbolLabel().property("accent").toBool());

    // Both labels are still set here, "Do It" and "Other", yet an action of none yields no button.
    model_->registerConnectionIssue(issue(VornConnectionAction::none, VornConnectionAction::none));
    EXPECT_EQ(overlay().primaryButton(), nullptr);
    EXPECT_EQ(overlay().secondaryButton(), nullptr);
}

TEST_F(StartupBlockingOverlayTest, RefreshesKeepTheButtonsAndTheirFocusUntilTheyChange) {
    makeBlockingView("http://127.0.0.1:9");
    VornConnectionIssue access = issue(VornConnectionAction::requestAccess, VornConnectionAction::chooseProject);
    access.project = VornConnectionProject{};
    model_->registerConnectionIssue(access);
    // The raw pointers are kept to compare identity: a rebuilt button with the same text would
    // pass a text check but would have lost the focus.
    QPushButton* primary = overlay().primaryButton();
    QPushButton* secondary = overlay().secondaryButton();
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    primary->setFocus();
    // The window's own focus widget is asked, not the button's hasFocus(), which also depends on
    // the window being the active one.
    ASSERT_EQ(view_->window()->focusWidget(), primary);
    // Relayouts and the same issue again leave the same buttons, focus kept.
    view_->relayout();
    view_->resize(1300, 880);
    view_->relayout();
    model_->registerConnectionIssue(access);
    EXPECT_EQ(overlay().primaryButton(), primary);
    EXPECT_EQ(overlay().secondaryButton(), secondary);
    EXPECT_EQ(view_->window()->focusWidget(), primary);
    // Only the primary button's availability changed: the same button, disabled.
    access.project->requestStatus = "pending";
    model_->registerConnectionIssue(access);
    EXPECT_EQ(overlay().primaryButton(), primary);
    EXPECT_FALSE(primary->isEnabled());
    // Other buttons: made anew.
    model_->registerConnectionIssue(issue(VornConnectionAction::retry, VornConnectionAction::none));
    // From here the buttons are read through the overlay again, because the pointers kept above
    // belong to the replaced set.
    ASSERT_NE(overlay().primaryButton(), nullptr);
    EXPECT_EQ(overlay().secondaryButton(), nullptr);
    EXPECT_TRUE(overlay().primaryButton()->isEnabled());
}

TEST_F(StartupBlockingOverlayTest, ClicksNeverReachThePanesBeneath) {
    makeBlockingView("http://127.0.0.1:9");
    class CountsClicks : public QWidget {
    public:
        int presses = 0;
    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    auto* viewport = new CountsClicks;
    view_->setViewportPane(viewport);
    view_->relayout();
    const QPoint inViewport = viewport->mapTo(view_.get(), QPoint(10, 10));
    // Hit testing at a point over the viewport must find the overlay itself, which also means that
    // no label or button of the overlay lies there.
    ASSERT_EQ(view_->childAt(inViewport), &overlay());
    // QTest delivers the event straight to the widget it is given, so the click goes to whatever
    // childAt() found, at the same point in the overlay's coordinates.
    QTest::mouseClick(view_->childAt(inViewport), Qt::LeftButton, {}, overlay().mapFrom(view_.get(), inViewport));
    QTest::mouseClick(viewport, Qt::LeftButton);  // reachable directly, so the counter works
    // Exactly the direct click: a press that came through the overlay would make it 2.
    EXPECT_EQ(viewport->presses, 1);
}

}  // namespace
}  // namespace tovel::editor

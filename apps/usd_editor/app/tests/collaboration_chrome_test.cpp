// The collaboration chrome's texts and small views: the history rows'
// titles and detail lines, the toolbar's workspace and scene titles, the
// client-count badge, the avatar stacks (at most five discs, which names
// they carry, other clients' text shown literally), the account popover
// with its profile sheet, signed out and in, and the toolbar's project,
// "LOCAL", workspace and scene controls with the workspace popover.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "apps/usd_editor/app/account/account_popover.hpp"
#include "apps/usd_editor/app/account/account_services.hpp"
#include "apps/usd_editor/app/account/edit_account_sheet.hpp"
#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/app/presence/avatar_stack.hpp"
#include "apps/usd_editor/app/presence/client_count_badge.hpp"
#include "apps/usd_editor/app/toolbar/context_titles.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/toolbar_context_controls.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view_state.hpp"
#include "apps/usd_editor/viewport/history_preview_text.hpp"

namespace tovel::editor {
namespace {

using Popover = WorkspaceRevisionHistoryPopover;

// Fills just what the row texts are made from. A stamp or author left out stays an empty string,
// so the title cases need only a summary and a count, and the detail cases pass a blank summary
// and a count of 0.
ProjectWorkspaceRevision revision(std::string summary, std::int64_t files, std::string createdAt = {},
                                  std::string author = {}) {
    ProjectWorkspaceRevision made;
    made.key = "r";
    made.summary = std::move(summary);
    made.changedFileCount = files;
    made.createdAt = std::move(createdAt);
    made.author = std::move(author);
    return made;
}

// Expected times are formatted by the app's own helpers, so no date text is written out here. A
// stamp that cannot be read fails the expectation but does not stop the test, so the empty string
// is returned instead of reading an empty optional.
std::string shownTime(const std::string& createdAt) {
    const std::optional<QDateTime> time = revisionCreatedAt(createdAt);
    EXPECT_TRUE(time) << createdAt;
    return time ? revisionTimeText(*time) : std::string();
}

// A summary is trimmed before it is compared, so "  Workspace revision \n" counts as generic. The
// comparison minds case: "tovel workspace edit" is kept as a real title although "Tovel workspace
// edit" is not. The fallback names a count only from 2 up; 1, 0 and -2 all give "Scene updated".
TEST(RevisionRows, TitlesUseTheSummaryUnlessItIsBlankOrGeneric) {
    const struct {
        std::string summary;
        std::int64_t files;
        std::string title;
    } cases[] = {
        {"  Workspace revision \n", 1, "Scene updated"},
        {"Tovel workspace edit", 4, "Updated 4 project files"},
        {"tovel workspace edit", 4, "tovel workspace edit"},
        {"", 0, "Scene updated"},
        {"", -2, "Scene updated"},
        {"", 2, "Updated 2 project files"},
        {"  Moved the crate  ", 9, "Moved the crate"},
        {"<b>bold</b>", 1, "<b>bold</b>"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Popover::revisionTitle(revision(row.summary, row.files)), row.title) << row.summary;
    }
}

// The stamps checked first all stand for one instant: 1740832200 seconds, the same times 1000 in
// milliseconds, and 2025-03-01T12:30:00Z with and without a fraction. The quarter second does not
// show in the text.
TEST(RevisionRows, DetailLinesJoinTheReadableTimeAndAKnownAuthor) {
    const std::string seconds = shownTime("1740832200");
    EXPECT_EQ(shownTime("1740832200000"), seconds);
    EXPECT_EQ(shownTime("2025-03-01T12:30:00Z"), seconds);
    EXPECT_EQ(shownTime("2025-03-01T12:30:00.250Z"), seconds);
    // A stamp that does not parse is shown as written, untrimmed, as " 1740832200" with its
    // leading space shows; a bare date, "1e300" and "nan" fall under the same rule. The author is
    // trimmed, and "unknown" in any case or "<unknown>" counts as none. The middle dot appears
    // only between two parts, and "Earlier revision" only when neither is left.
    const struct {
        std::string createdAt;
        std::string author;
        std::string line;
    } cases[] = {
        {"1740832200", " Ada ", seconds + " \u00B7 Ada"},
        {"2025-03-01T12:30:00Z", "", seconds},
        // Exactly 1e11 is still seconds (year 5138), not milliseconds.
        {"100000000000", "", shownTime("100000000000")},
        {"yesterday", "Ada", "yesterday \u00B7 Ada"},
        {"2025-03-01", "", "2025-03-01"},
        {"1e300", "", "1e300"},
        {"nan", "Ada", "nan \u00B7 Ada"},
        {" 1740832200", "", " 1740832200"},
        {"", "unknown", "Earlier revision"},
        {"", "UnKnown", "Earlier revision"},
        {"", "  <unknown>  ", "Earlier revision"},
        {"", "<img src=x>", "<img src=x>"},
        {"", "", "Earlier revision"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Popover::revisionMetadata(revision("", 0, row.createdAt, row.author)), row.line) << row.createdAt;
    }
    // The table row for 1e11 takes its expected text from the same parser, so it could not notice
    // a wrong unit. Read as milliseconds, 100000000000 would be 100000000 seconds and these two
    // texts would be equal.
    EXPECT_NE(shownTime("100000000000"), shownTime("100000000"));
}

// The name may be left out to get a workspace that has only its id, the case in which titles fall
// back to the id.
ProjectWorkspaceSummary workspace(std::string id, std::string name = {}) {
    ProjectWorkspaceSummary made;
    made.id = std::move(id);
    made.name = std::move(name);
    return made;
}

// The button falls back in two ways. With a list at hand, an id that is not in it is shown itself
// ("gone"); with no list at all the button says "Workspace". workspaceDisplayName differs there
// and gives the id even for an empty list.
TEST(ToolbarTitles, WorkspaceAndSceneTitles) {
    const std::vector<ProjectWorkspaceSummary> workspaces{workspace("main", "Main"), workspace("orchard")};
    EXPECT_EQ(workspaceButtonTitle("main", workspaces), "Main");
    EXPECT_EQ(workspaceButtonTitle("orchard", workspaces), "orchard");  // an empty name shows the id
    EXPECT_EQ(workspaceButtonTitle("gone", workspaces), "gone");
    EXPECT_EQ(workspaceButtonTitle("main", {}), "Workspace");
    EXPECT_EQ(workspaceDisplayName("main", {}), "main");

    // The title is the last path component without one USD ending, matched in any case:
    // "file.usda.usd" loses only ".usd". A trailing slash is ignored, ".usdz" stays, and a path
    // that leaves no name, such as "x/.usd", gives "Scene".
    const std::pair<std::string, std::string> scenes[] = {
        {"/p/Scenes/Level.USDA", "Level"}, {"x/.usd", "Scene"},          {"file.usda.usd", "file.usda"},
        {"", "Scene"},                     {"Scenes/Main.usdc", "Main"}, {"Scenes/Pack.usdz", "Pack.usdz"},
        {"Scenes/Main.usda/", "Main"},
    };
    for (const auto& [path, title] : scenes) EXPECT_EQ(sceneTitle(path), title) << path;
}

TEST(ClientCountBadge, ShowsTheClampedCountWithItsHelpText) {
    // Qt needs an application object before the first widget is built, and a plain TEST has no
    // fixture to provide one.
    widgetTestApplication();
    // Negative counts are clamped before anything is derived from them, so -3 gives the same text,
    // help and missing accent as 0. Only 1 takes the singular "client".
    const struct {
        int count;
        QString shown;
        QString help;
        bool accented;
    } cases[] = {
        {1, "1", "1 attached client", true},
        {0, "0", "0 attached clients", false},
        {2, "2", "2 attached clients", true},
        {-3, "0", "0 attached clients", false},
    };
    for (const auto& row : cases) {
        WorkspaceClientCountBadge badge(row.count);
        EXPECT_EQ(badge.text(), row.shown) << row.count;
        EXPECT_EQ(badge.toolTip(), row.help) << row.count;
        EXPECT_EQ(badge.accented(), row.accented) << row.count;
        EXPECT_GE(badge.minimumSizeHint().height(), 18);
    }
}

// The default colour is one Qt can parse, which a client needs to get a disc at all; pass another
// string to test a client without one.
SceneClientSummary client(int at, std::string color = "#3d8bfd") {
    SceneClientSummary made;
    made.id = "c" + std::to_string(at);
    made.name = "Client " + std::to_string(at);
    made.color = std::move(color);
    return made;
}

// The kind is empty for an ordinary peer; "ai" is the value that swaps the initial for a star. The
// name begins with "P" so that the initial differs from the "C" of the scene clients.
RemoteSelectionPresence presence(int at, std::string kind = {}) {
    RemoteSelectionPresence made;
    made.clientId = "p" + std::to_string(at);
    made.name = "Peer " + std::to_string(at);
    made.color = "#e5484d";
    made.kind = std::move(kind);
    return made;
}

TEST(AvatarStacks, SceneClientsShowFiveDiscsInAFixedRowNamingThoseFive) {
    widgetTestApplication();
    std::vector<SceneClientSummary> clients;
    for (int at = 1; at <= 7; ++at) clients.push_back(client(at));
    SceneClientStack stack(clients);
    const std::vector<PresenceAvatar*> avatars = stack.avatars();
    // Fatal, because the checks below rely on five entries; the same guard stands in the tests
    // that index the list directly.
    ASSERT_EQ(avatars.size(), 5u);
    // Discs are 18 wide and start 12 apart, so neighbours overlap by 6. Five of them need 4 * 12 +
    // 18 = 66.
    EXPECT_EQ(stack.size(), QSize(66, 18));
    // Equal minimum and maximum sizes keep a layout from stretching or squeezing the row, which
    // would break the fixed offsets checked below.
    EXPECT_EQ(stack.minimumSize(), stack.maximumSize());
    EXPECT_EQ(stack.accessibleName(), "Client 1, Client 2, Client 3, Client 4, Client 5");
    for (std::size_t at = 0; at < avatars.size(); ++at) {
        EXPECT_EQ(avatars[at]->x(), static_cast<int>(at) * 12);
        EXPECT_EQ(avatars[at]->size(), QSize(18, 18));
        EXPECT_EQ(avatars[at]->initial(), "C");
        EXPECT_EQ(avatars[at]->color(), QColor(0x3d, 0x8b, 0xfd));
    }
    // With no clients the row does not shrink to nothing but keeps the size of one disc.
    EXPECT_EQ(SceneClientStack({}).size(), QSize(18, 18));
}

// Unlike the scene clients, whose accessible name stops at the fifth, this stack names the two
// peers it does not draw.
TEST(AvatarStacks, PresencesDrawFiveButNameAll) {
    widgetTestApplication();
    std::vector<RemoteSelectionPresence> presences;
    // Only the first peer is an "ai", so the star and the plain initial can be compared within one
    // stack.
    for (int at = 1; at <= 7; ++at) presences.push_back(presence(at, at == 1 ? "ai" : ""));
    RemotePresenceStack stack(presences);
    const std::vector<PresenceAvatar*> avatars = stack.avatars();
    ASSERT_EQ(avatars.size(), 5u);
    EXPECT_EQ(stack.accessibleName(), "Peer 1, Peer 2, Peer 3, Peer 4, Peer 5, Peer 6, Peer 7");
    EXPECT_EQ(avatars[0]->initial(), QStringLiteral("\u2605"));
    EXPECT_EQ(avatars[1]->initial(), "P");
    // These discs are smaller and closer than the scene clients': 16 wide and 11 apart, an overlap
    // of 5.
    EXPECT_EQ(avatars[1]->x(), 11);
    EXPECT_EQ(avatars[1]->size(), QSize(16, 16));
}

TEST(AvatarStacks, OtherClientsTextIsNeverMarkup) {
    widgetTestApplication();
    SceneClientSummary marked = client(1);
    marked.name = "<img src=x>Mallory";
    // Five hex digits are not a colour form QColor accepts, so this client has no disc and is
    // missing from the accessible name as well.
    SceneClientSummary uncoloured = client(2, "#12345");
    SceneClientStack stack({marked, uncoloured});
    ASSERT_EQ(stack.avatars().size(), 1u);  // nothing to paint without a colour
    EXPECT_EQ(stack.accessibleName(), "<img src=x>Mallory");
    // The tool tip is escaped, so Qt draws the name as written.
    EXPECT_TRUE(stack.avatars()[0]->toolTip().contains("&lt;img src=x&gt;Mallory"));
    // The initial passes over "<" and takes the first letter, the "i" of "img", in upper case.
    EXPECT_EQ(stack.avatars()[0]->initial(), "I");
}

// Builds the popover and the sheet directly, without a window around them. The tests therefore set
// the presented flags in state_ themselves and then check that a click clears them.
class AccountChrome : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Signed out in the model too, so a save stays local.
        view_.reset();
        // The view is dropped before model_ is replaced, so it never outlives the model it was
        // built on. Only the session token loader differs from the fixture's services: it returns
        // an empty token.
        EditorModelServices signedOut = ModelFixture::services();
        signedOut.loadSessionToken = [](const std::string&) { return std::string(); };
        model_ = makeModel(configuration(), signedOut);
    }
    // The flag and the e-mail are captured by value and outlive the call, but the recording
    // callbacks capture the fixture, so the services must not outlive it. The account label is
    // filled even when signed out, which lets the signed-out test show that the popover does not
    // use it then.
    AccountServices services(bool signedIn, std::string email) {
        AccountServices made;
        made.isVornSignedIn = [signedIn] { return signedIn; };
        made.vornAccountLabel = [] { return std::string("Ada Lovelace"); };
        made.vornAuthEmail = [email] { return email; };
        made.refreshCurrentVornProfile = [this] { ++refreshed_; };
        made.signInToVorn = [this] { calls_.push_back("sign in"); };
        made.signOutOfVorn = [this] { calls_.push_back("sign out"); };
        return made;
    }
    // Keeps the order of actions(), so a title checked at index 0 or 1 belongs to the button
    // clicked at that index.
    static QStringList titles(const AccountPopover& popover) {
        QStringList out;
        for (QPushButton* button : popover.actions()) out << button->text();
        return out;
    }
    ContentViewState state_;
    int stateChanges_ = 0;
    int refreshed_ = 0;
    // Tests compare the whole list, so an extra or repeated call fails as surely as a missing one.
    std::vector<std::string> calls_;
};

TEST_F(AccountChrome, SignedOutShowsTheDiscAndOneSignInButton) {
    // The blank name and the unreadable colour exercise both fallbacks: the model supplies a
    // placeholder name, and the disc takes the palette's highlight colour.
    model_->setUserIdentity("", "", "not a colour");
    AccountPopover popover(*model_, services(false, ""), state_, [this] { ++stateChanges_; });
    popover.show();
    EXPECT_EQ(refreshed_, 1);
    // A blank name stands as the placeholder the identity keeps.
    EXPECT_EQ(popover.avatar().initial(), QString::fromStdString(model_->userInitial()));
    EXPECT_EQ(popover.avatar().color(), popover.palette().color(QPalette::Highlight));
    EXPECT_EQ(popover.nameLabel().text(), QString::fromStdString(model_->userName()));
    EXPECT_EQ(popover.accountLabel().text(), "Sign in to Vorn");
    // Signed out, these labels are not created at all, so callers must check the pointers before
    // using them.
    EXPECT_EQ(popover.emailLabel(), nullptr);
    EXPECT_EQ(popover.userIdLabel(), nullptr);
    EXPECT_EQ(titles(popover), QStringList{"Sign In to Vorn"});
    state_.accountPopoverPresented = true;
    QTest::mouseClick(popover.actions()[0], Qt::LeftButton);
    EXPECT_EQ(calls_, std::vector<std::string>{"sign in"});
    EXPECT_FALSE(state_.accountPopoverPresented);
    // Shown again: asked once more, not while it stays open.
    popover.hide();
    popover.show();
    // The count moves from 1 to 2 with the second show, so the profile is refreshed per showing
    // and not once per popover.
    EXPECT_EQ(refreshed_, 2);
}

TEST_F(AccountChrome, SignedInShowsTheAccountAndEditsTheProfile) {
    model_->setUserIdentity("<b>Ada</b>", "user-7", "#2F80ED");
    AccountPopover popover(*model_, services(true, ""), state_, [this] { ++stateChanges_; });
    EXPECT_EQ(popover.avatar().color(), QColor(0x2f, 0x80, 0xed));
    EXPECT_EQ(popover.nameLabel().text(), "<b>Ada</b>");
    // The text check alone would also pass for a label that renders markup; the plain format is
    // what makes "<b>" appear literally.
    EXPECT_EQ(popover.nameLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(popover.accountLabel().text(), "Ada Lovelace");
    ASSERT_NE(popover.emailLabel(), nullptr);
    // The popover keeps its e-mail row and says "None" when the address is empty, while the sheet
    // further down leaves the row out.
    EXPECT_EQ(popover.emailLabel()->text(), "Email: None");
    EXPECT_EQ(popover.userIdLabel()->text(), "User ID: user-7");
    EXPECT_EQ(titles(popover), (QStringList{"Edit Profile", "Log Out"}));

    state_.accountPopoverPresented = true;
    QTest::mouseClick(popover.actions()[0], Qt::LeftButton);
    EXPECT_FALSE(state_.accountPopoverPresented);
    // One click has to close the popover, raise the sheet and fill both drafts from the model,
    // because the sheet starts from the drafts.
    EXPECT_TRUE(state_.editAccountSheetPresented);
    EXPECT_EQ(state_.editAccountNameDraft, "<b>Ada</b>");
    EXPECT_EQ(state_.editAccountColorDraft, model_->userColor());

    // No e-mail: the sheet has no e-mail row.
    EditAccountSheet sheet(*model_, services(true, ""), state_, [this] { ++stateChanges_; });
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("editAccountEmail")), nullptr);
    // The temporary sheet lives until the end of the full expression, so the label found inside it
    // is still valid while it is compared. Do not keep that pointer in a variable.
    EXPECT_NE(EditAccountSheet(*model_, services(true, "ada@example.org"), state_, {})
                  .findChild<QLabel*>(QStringLiteral("editAccountEmail")),
              nullptr);
}

// On the model's own services: the popover shows the account the session
// holds, and Log Out ends that session.
TEST_F(AccountChrome, LogOutSignsTheModelOut) {
    // Uses a separate model, because model_ was given an empty session token in SetUp and has no
    // session to end.
    auto model = makeModel(configuration());
    model->setUserIdentity("Ada", "user-7", "#2f80ed");
    // Stored before the popover is built, so its labels can show it. The spaces around the label
    // are trimmed in the text checked below.
    model->identityStore().setVornAccount("ada@example.org", " Ada L ");
    state_.accountPopoverPresented = true;
    AccountPopover popover(*model, modelAccountServices(*model), state_, [this] { ++stateChanges_; });
    popover.show();
    EXPECT_EQ(popover.accountLabel().text(), "Ada L");
    ASSERT_NE(popover.emailLabel(), nullptr);
    EXPECT_TRUE(popover.emailLabel()->text().contains("ada@example.org"));
    ASSERT_EQ(titles(popover), (QStringList{"Edit Profile", "Log Out"}));

    QTest::mouseClick(popover.actions()[1], Qt::LeftButton);
    EXPECT_FALSE(state_.accountPopoverPresented);
    EXPECT_EQ(model->vornSessionToken(), "");
    EXPECT_EQ(model->vornAuthEmail(), "");
    EXPECT_EQ(model->status(), "Signed out of Vorn");
    // Exactly one entry: logging out forgets the session of the configured server, once. The
    // profile is separate from the session, so the user's name survives.
    EXPECT_EQ(forgotten_, std::vector<std::string>{model->configuration().projectServerURL});
    EXPECT_EQ(model->userName(), "Ada");
}

// Three sheets run one after another over the same state_ and model, so what the first leaves in
// the drafts is the input of the second. The blocks cannot be reordered.
TEST_F(AccountChrome, TheSheetSavesOnlyANamedProfileAndCancelChangesNothing) {
    model_->setUserIdentity("Ada", "user-7", "#2f80ed");
    state_.editAccountNameDraft = "Ada";
    state_.editAccountColorDraft = "#2f80ed";
    {
        state_.editAccountSheetPresented = true;
        EditAccountSheet sheet(*model_, services(false, ""), state_, {});
        sheet.show();
        // Typing goes to the drafts in state_ at once, even though this sheet is then cancelled;
        // Cancel protects the model, not the drafts.
        sheet.nameField().setText("Grace");
        sheet.colorField().setText("#00ff00");
        QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(state_.editAccountSheetPresented);
        EXPECT_EQ(model_->userName(), "Ada");
        EXPECT_EQ(model_->userColor(), "#2f80ed");
    }
    {
        state_.editAccountSheetPresented = true;
        EditAccountSheet sheet(*model_, services(false, ""), state_, {});
        sheet.show();
        EXPECT_EQ(sheet.nameField().text(), "Grace");  // the drafts keep their text
        sheet.nameField().setText("  \n ");
        EXPECT_FALSE(sheet.saveButton().isEnabled());
        // Return is a second way to save and has to obey the same rule as the disabled button, or
        // a blank name would get through.
        QTest::keyClick(&sheet.nameField(), Qt::Key_Return);
        EXPECT_EQ(model_->userName(), "Ada");
        EXPECT_TRUE(state_.editAccountSheetPresented);
        sheet.nameField().setText(" Grace ");
        ASSERT_TRUE(sheet.saveButton().isEnabled());
        QTest::keyClick(&sheet.nameField(), Qt::Key_Return);
        EXPECT_FALSE(state_.editAccountSheetPresented);
        // This sheet never touches the colour; "#00ff00" is the draft left by the cancelled one.
        // The name is trimmed from " Grace " on saving.
        EXPECT_EQ(model_->userColor(), "#00ff00");
        EXPECT_EQ(model_->userName(), "Grace");
    }
    {
        state_.editAccountSheetPresented = true;
        EditAccountSheet sheet(*model_, services(true, ""), state_, {});
        QTest::mouseClick(&sheet.logOutButton(), Qt::LeftButton);
        EXPECT_EQ(calls_, std::vector<std::string>{"sign out"});
        EXPECT_FALSE(state_.editAccountSheetPresented);
    }
}

class ToolbarContext : public WindowFixture {
protected:
    // Looked up through view_ on each call, because makeView replaces the view. Do not hold the
    // reference across such a call.
    ToolbarContextControls& controls() const { return view_->toolbar().contextControls(); }
    // The client count and the agent list differ on purpose, 2 against 1, so a badge showing 2
    // must come from the count. The second workspace has no name and no clients.
    void listWorkspaces() {
        SceneClientSummary agent = client(1);
        agent.kind = "ai";
        ProjectWorkspaceSummary main = workspace("main", "Main");
        main.activeClientCount = 2;
        main.activeAgents = std::vector<SceneClientSummary>{agent};
        ProjectWorkspaceSummary orchard = workspace("orchard");
        model_->setWorkspaces({main, orchard});
    }
    // Returns null both when the menu is closed and when no button has that name, so a check that
    // an action is absent means something only while the menu is known to exist.
    QToolButton* rowAction(const QString& accessibleName) const {
        picker::VornDestinationMenu* menu = controls().workspaceMenu();
        if (menu == nullptr) return nullptr;
        for (QToolButton* button : menu->findChildren<QToolButton*>()) {
            if (button->accessibleName() == accessibleName) return button;
        }
        return nullptr;
    }
};

TEST_F(ToolbarContext, LocalModeShowsItsBadgeBetweenTheProjectAndWorkspaceButtons) {
    EXPECT_EQ(controls().localBadge(), nullptr);
    EditorConfiguration local = configuration();
    local.localMode = true;
    // The badge was absent in the default view; a new view is built from the local configuration,
    // then shown at a real size so that the positions compared below are laid out.
    makeView(local);
    showContent(1280, 720);
    QLabel* badge = controls().localBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "LOCAL");
    EXPECT_EQ(badge->accessibleName(), "Local server mode");
    EXPECT_GT(badge->x(), controls().projectButton().geometry().right());
    EXPECT_LT(badge->geometry().right(), controls().workspaceButton().x());
    EXPECT_LT(controls().workspaceButton().geometry().right(), controls().sceneButton().x());
}

TEST_F(ToolbarContext, TheWorkspaceButtonNamesTheWorkspaceAndItsPopoverActs) {
    showContent(1280, 720);
    EXPECT_EQ(controls().workspaceTitle().text(), "Workspace");
    EXPECT_EQ(controls().workspaceBadge().text(), "0");
    EXPECT_EQ(controls().sceneTitle().text(), "Main");
    listWorkspaces();
    EXPECT_EQ(controls().workspaceTitle().text(), "Main");
    EXPECT_EQ(controls().workspaceBadge().toolTip(), "2 attached clients");
    ASSERT_NE(controls().workspaceClients(), nullptr);

    // A seamless switch spins the workspace glyph, never the project button.
    model_->transitions().setSeamlessWorkspaceTransitionInFlight(true);
    EXPECT_TRUE(controls().workspaceSpinnerShown());
    EXPECT_FALSE(controls().projectSpinnerShown());
    model_->transitions().setSeamlessWorkspaceTransitionInFlight(false);
    EXPECT_FALSE(controls().workspaceSpinnerShown());

    QTest::mouseClick(&controls().workspaceButton(), Qt::LeftButton);
    EXPECT_TRUE(view_->state().workspacePopoverPresented);
    picker::VornDestinationMenu* menu = controls().workspaceMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->window()->width(), 340);
    // Opening asked for the list again (here there is no server to give it); a list that arrives shows.
    listWorkspaces();
    // Rows may reach the menu only after events have run, so the test waits for them. It is fatal
    // because the next line reads index 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->shownRows().size() == 2; }));
    EXPECT_EQ(menu->shownRows()[1].item.name, "orchard");  // no name: the id
    EXPECT_NE(rowAction("Copy Link to Main"), nullptr);
    EXPECT_NE(rowAction("Open Player for orchard"), nullptr);
    // The menu is open and holds another action for this row, so null here means that "main"
    // offers no archiving.
    EXPECT_EQ(rowAction("Archive Main"), nullptr);
    QToolButton* archive = rowAction("Archive orchard");
    ASSERT_NE(archive, nullptr);
    QTest::mouseClick(archive, Qt::LeftButton);
    EXPECT_FALSE(view_->state().workspacePopoverPresented);
    // The flag falls at once but the menu goes later, through the event loop. After this, menu and
    // archive must not be used.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controls().workspaceMenu() == nullptr; }));
}

}  // namespace
}  // namespace tovel::editor

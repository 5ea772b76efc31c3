// The window's comment mode on the content view with the manual scheduler:
// what a pick does with the tool off and on, when the overlay shows, the
// anchors an open card adds, switching comments off, and the pin preview's
// delayed end, and the scene-client lookup.

#include <QSignalSpy>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"

namespace tovel::editor {
namespace {

// An empty optional for the kind makes a comment that belongs to no entity, even if a path is
// given. The body is fixed and not blank, since these tests look only at anchors.
ProjectWorkspaceComment entityComment(std::string id, std::optional<std::string> kind, std::string path,
                                      std::string createdAt = "") {
    ProjectWorkspaceComment comment;
    comment.id = std::move(id);
    comment.anchorKind = std::move(kind);
    comment.anchorPath = std::move(path);
    comment.createdAt = std::move(createdAt);
    comment.body = "b";
    return comment;
}

using ContentViewComments = WindowFixture;

// With the tool on, a pick is searched for the first path that is neither blank nor "/World", and
// that path is trimmed. With the tool off, the same handler passes the list on unchanged.
TEST_F(ContentViewComments, PicksWithTheToolOffAndOn) {
    struct Case {
        const char* name;
        std::vector<std::string> picked;
        std::vector<std::string> selected;   // the selection afterwards
        std::optional<std::string> card;     // the open card afterwards
        const char* status;
    };
    // In the third row "" is skipped and " /World/Crate \n" becomes "/World/Crate". A trailing
    // slash stays in the selection and the card path, and only the name in the status drops it:
    // "/World/Box/" reads as "Box".
    const std::vector<Case> on = {
        {"only /World", {"/World"}, {"/World/Keep"}, std::nullopt, "No object under cursor"},
        {"only blanks", {"", "  "}, {"/World/Keep"}, std::nullopt, "No object under cursor"},
        {"first usable, trimmed", {"", " /World/Crate \n"}, {"/World/Crate"}, "/World/Crate", "Commenting on Crate"},
        {"no slash", {"Crate"}, {"Crate"}, "Crate", "Commenting on Crate"},
        {"trailing slash", {"/World/Box/"}, {"/World/Box/"}, "/World/Box/", "Commenting on Box"},
    };
    for (const Case& row : on) {
        makeView(configuration());
        // Something is selected beforehand so that a refused pick can be seen to leave the
        // selection alone instead of clearing it.
        model_->select(std::vector<std::string>{"/World/Keep"}, false);
        view_->setViewportCommentToolActive(true);
        // Hidden after the tool is switched on, so comments that are visible afterwards can only
        // have been turned on by the pick itself.
        model_->setShowViewportComments(false);
        view_->setViewportCommentDraft("typed");
        view_->handleViewportSelection(row.picked);
        EXPECT_EQ(model_->session().sceneSelection().paths(), row.selected) << row.name;
        EXPECT_EQ(view_->state().activeViewportCommentPath, row.card) << row.name;
        EXPECT_EQ(model_->status(), row.status) << row.name;
        EXPECT_EQ(model_->showViewportComments(), row.card.has_value()) << row.name;
        // Opening a card starts with an empty draft; a pick that hits nothing must not cost the
        // user the typed text.
        EXPECT_EQ(view_->state().viewportCommentDraft, row.card ? "" : "typed") << row.name;
    }
    // Tool off: every pick is a selection as it came, the status untouched.
    for (const std::vector<std::string>& picked :
         {std::vector<std::string>{}, std::vector<std::string>{"/World"}, std::vector<std::string>{"/World/A", "/World/B"}}) {
        makeView(configuration());
        model_->setStatus("kept");
        view_->handleViewportSelection(picked);
        // An empty pick clears the selection here, and "/World" is selectable, though the tool
        // would refuse both.
        EXPECT_EQ(model_->session().sceneSelection().paths(), picked);
        EXPECT_EQ(model_->status(), "kept");
        EXPECT_FALSE(view_->state().activeViewportCommentPath);
    }
}

// The overlay needs two things at once: comments switched on and at least one anchor, from an
// entity comment or an open card. Each step changes one of them.
TEST_F(ContentViewComments, TheOverlayAndItsAnchors) {
    model_->setShowViewportComments(true);
    EXPECT_FALSE(view_->shouldPresentViewportCommentOverlay());
    view_->mutableState().activeViewportCommentPath = "  \n";
    EXPECT_FALSE(view_->shouldPresentViewportCommentOverlay());  // blanks open nothing
    EXPECT_TRUE(view_->viewportReviewCommentAnchors().empty());
    model_->setWorkspaceComments({entityComment("s", std::nullopt, "/World/A")});  // a summary comment
    EXPECT_FALSE(view_->shouldPresentViewportCommentOverlay());
    model_->setWorkspaceComments({entityComment("a", "entity", "/World/B"), entityComment("b", "entity", "/World/D")});
    EXPECT_TRUE(view_->shouldPresentViewportCommentOverlay());
    model_->setShowViewportComments(false);
    EXPECT_FALSE(view_->shouldPresentViewportCommentOverlay());
    model_->setShowViewportComments(true);

    // An open card has its anchor, counted and active, in path order.
    view_->mutableState().activeViewportCommentPath = " /World/C ";
    // Each anchor is path, comment count, active. The card's path is trimmed and has no comments
    // yet, so it enters with count 0, sorted between the other two.
    EXPECT_EQ(view_->viewportReviewCommentAnchors(),
              (std::vector<EditorReviewCommentAnchor>{{"/World/B", 1, false}, {"/World/C", 0, true},
                                                      {"/World/D", 1, false}}));
    // This path already has an anchor, so no second one is added: its count stays 1 and only the
    // active mark changes. "/World/C" disappears, as nothing but the card held it.
    view_->mutableState().activeViewportCommentPath = "/World/D";
    EXPECT_EQ(view_->viewportReviewCommentAnchors(),
              (std::vector<EditorReviewCommentAnchor>{{"/World/B", 1, false}, {"/World/D", 1, true}}));
}

TEST_F(ContentViewComments, ACommentRefusedDuringAHistoryPreviewKeepsItsDraft) {
    WorkspaceHistoryPreviewState preview;
    preview.sourceWorkspace = "main";
    preview.previewWorkspace = "history-preview--main--r1";
    // The preview has to be set before the comment is added, since it is what makes the add
    // refuse. Nothing is sent, so the card stays open with its text and the user can try again
    // later.
    model_->setWorkspaceHistoryPreview(preview);
    view_->mutableState().activeViewportCommentPath = "/World/Crate";
    view_->setViewportCommentDraft("move it left");
    view_->addViewportComment();
    EXPECT_EQ(model_->status(), "History preview is read-only");
    EXPECT_EQ(view_->state().viewportCommentDraft, "move it left");
    EXPECT_EQ(view_->state().activeViewportCommentPath, "/World/Crate");
}

TEST_F(ContentViewComments, SwitchingCommentsOffClosesEverythingAndKeepsFocusModePins) {
    // Runs twice because focus mode changes just one result, the markers; the card, hover, pending
    // collapse and draft are cleared either way.
    for (const bool focus : {false, true}) {
        makeView(configuration());
        model_->setViewportFocusMode(focus);
        model_->setShowViewportComments(true);
        view_->setViewportCommentToolActive(true);
        // This pick opens the card, and the next lines fill the hover, the pending collapse and
        // the draft, so every check below has something to clear. The draft comes last, because
        // opening a card would empty it.
        view_->handleViewportSelection({"/World/A"});
        view_->hoverViewportCommentPin("/World/B");
        view_->scheduleViewportCommentCollapse("/World/B");
        view_->setViewportCommentDraft("draft");
        ViewportCommentMarkerState& markers = model_->session().viewportCommentMarkers();
        markers.setMarkers({{"/World/A", 0.5, 0.5, 0, true}});
        model_->setShowViewportComments(false);
        EXPECT_FALSE(view_->state().activeViewportCommentPath);
        EXPECT_FALSE(view_->state().hoveredViewportCommentPath);
        EXPECT_FALSE(view_->state().viewportCommentCollapseWorkItem);
        EXPECT_EQ(view_->state().viewportCommentDraft, "");
        // Without focus mode the list must be empty, with it the marker must remain; comparing
        // with !focus covers both passes.
        EXPECT_EQ(markers.markers().empty(), !focus) << focus;
    }
}

TEST_F(ContentViewComments, APreviewEndsAfterItsDelayUnlessThePointerReturns) {
    view_->hoverViewportCommentPin("/World/A");
    view_->scheduleViewportCommentCollapse("/World/A");
    // One step short of the delay of 140'000'000, so the preview must still be there.
    scheduler_.advance(139'000'000);
    EXPECT_EQ(view_->state().hoveredViewportCommentPath, "/World/A");
    view_->hoverViewportCommentPin("/World/A");  // back within the delay: no collapse
    // Together with the first advance this is 339'000'000, well past the original due time, so a
    // collapse that had not been cancelled would have fired by now.
    scheduler_.advance(200'000'000);
    EXPECT_EQ(view_->state().hoveredViewportCommentPath, "/World/A");

    view_->scheduleViewportCommentCollapse("/World/A");
    // The preview ends exactly at the delay, not after it, and the finished work item is cleared
    // from the state.
    scheduler_.advance(140'000'000);
    EXPECT_FALSE(view_->state().hoveredViewportCommentPath);
    EXPECT_FALSE(view_->state().viewportCommentCollapseWorkItem);

    // Moving straight to another pin: the first one is no longer hovered,
    // and its late collapse leaves the new one alone.
    view_->hoverViewportCommentPin("/World/A");
    view_->scheduleViewportCommentCollapse("/World/A");
    view_->hoverViewportCommentPin("/World/B");
    scheduler_.advance(500'000'000);
    EXPECT_EQ(view_->state().hoveredViewportCommentPath, "/World/B");

    // A tap opens the card, then closes it on a second tap; both clear the hover.
    view_->tapViewportCommentPin("/World/B");
    EXPECT_EQ(view_->state().activeViewportCommentPath, "/World/B");
    EXPECT_FALSE(view_->state().hoveredViewportCommentPath);
    // A tap also selects the commented object, so the card and the scene selection agree.
    EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/B"});
    view_->tapViewportCommentPin("/World/B");
    EXPECT_FALSE(view_->state().activeViewportCommentPath);
}

TEST_F(ContentViewComments, SceneClientsAreFoundByTheScenePathInEitherSlashForm) {
    SceneClientSummary ann;
    ann.id = "ann";
    ann.name = "Ann";
    SceneClientSummary bob;
    bob.id = "bob";
    bob.name = "Bob";
    ProjectResponse described;
    described.id = "p1";
    // The keys cover a plain path, one with a single backslash and one with a doubled slash. Bob
    // is under both odd keys, Ann only under the plain one.
    described.activeSceneClients = std::map<std::string, std::vector<SceneClientSummary>>{
        {"Scenes/Main.usda", {ann}}, {"Scenes/Odd\\Name.usda", {bob}}, {"Scenes//Deep.usda", {bob}}};
    makeView(configuration());
    model_->applyProjectWorkspaceState(described);
    // The path is trimmed and looked up as it stands, and repaired only if that finds nothing:
    // backslashes become slashes, then each pair becomes one. Two backslashes turn into "//" and
    // then "/", which finds Ann; four slashes become two, which is Bob's listed key. A blank path
    // finds nobody.
    const struct {
        const char* path;
        std::vector<std::string> ids;
    } rows[] = {
        {"Scenes/Main.usda", {"ann"}},
        {"  Scenes/Main.usda\n", {"ann"}},
        {"Scenes\\Main.usda", {"ann"}},
        {"Scenes//Main.usda", {"ann"}},
        {"Scenes\\\\Main.usda", {"ann"}},
        // A listed key is taken as written before any slash repair.
        {"Scenes/Odd\\Name.usda", {"bob"}},
        // One pass: three slashes become two, which is not the listed key.
        {"Scenes///Main.usda", {}},
        {"Scenes////Deep.usda", {"bob"}},
        {"Scenes/Other.usda", {}},
        {"   ", {}},
    };
    for (const auto& row : rows) {
        // Names the path in any failure from this pass, which the compared ids alone would not
        // reveal.
        SCOPED_TRACE(row.path);
        std::vector<std::string> ids;
        for (const SceneClientSummary& client : view_->sceneClients(row.path)) ids.push_back(client.id);
        EXPECT_EQ(ids, row.ids);
    }
}

}  // namespace
}  // namespace tovel::editor

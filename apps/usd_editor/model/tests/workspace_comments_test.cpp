// Review comments in the model: the pins' anchors and the authors' profiles
// as tables, and the three writes against the real project server over a
// copy of HelloWorld: each accepted reply replaces the model's list, each
// refusal keeps it, and what is refused before sending sends nothing.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/model/presence/workspace_comments.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "project/project_comments.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Fields given as nullopt stay missing, which is not the same as blank or false. Leaving out
// `resolved` makes a comment that counts as open.
ProjectWorkspaceComment pinned(std::string id, std::optional<std::string> kind, std::optional<std::string> path,
                               std::optional<bool> resolved = std::nullopt) {
    ProjectWorkspaceComment comment;
    comment.id = std::move(id);
    comment.anchorKind = std::move(kind);
    comment.anchorPath = std::move(path);
    comment.resolved = resolved;
    return comment;
}

TEST(WorkspaceCommentAnchors, CountOpenCommentsElseAllPerTrimmedPath) {
    struct Case {
        const char* name;
        std::vector<ProjectWorkspaceComment> comments;
        std::vector<std::string> selected;
        std::vector<EditorReviewCommentAnchor> anchors;
    };
    // Three comments on "/World/A" with `resolved` missing, true and false give a count of 2,
    // because the open ones are counted if there are any. With all three resolved the count falls
    // back to 3, so the pin does not vanish. " /World/B\n" and "/World/B" trim to one path and
    // count 2 together, while the selected "/World/C" has no comment and gets no pin.
    const std::vector<Case> cases = {
        {"no kind is a summary", {pinned("a", std::nullopt, "/World/A")}, {}, {}},
        {"another kind", {pinned("a", "summary", "/World/A"), pinned("b", "Entity", "/World/A")}, {}, {}},
        {"blank or missing path", {pinned("a", "entity", " \n\t"), pinned("b", "entity", std::nullopt)}, {}, {}},
        {"two open one resolved",
         {pinned("a", "entity", "/World/A"), pinned("b", "entity", "/World/A", true),
          pinned("c", "entity", "/World/A", false)},
         {},
         {{"/World/A", 2, false}}},
        {"all resolved", {pinned("a", "entity", "/W/A", true), pinned("b", "entity", "/W/A", true),
                          pinned("c", "entity", "/W/A", true)},
         {},
         {{"/W/A", 3, false}}},
        {"trimmed paths share a pin, sorted, selected active",
         {pinned("a", "entity", " /World/B\n"), pinned("b", "entity", "/World/A"), pinned("c", "entity", "/World/B")},
         {"/World/B", "/World/C"},
         {{"/World/A", 1, false}, {"/World/B", 2, true}}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(workspaceCommentAnchors(row.comments, row.selected), row.anchors) << row.name;
    }
}

TEST(WorkspaceCommentAnchors, AnAuthorWithoutProfileGetsAPlaceholder) {
    const std::vector<UserProfileSummary> profiles = {{"u1", "Ada", std::nullopt, "#ff0000"},
                                                      {"u1", "Second", std::nullopt, "#00ff00"}};
    EXPECT_EQ(commentAuthorProfile(profiles, "u1").displayName, "Ada");  // the first wins
    // Without a profile the id doubles as the display name; an empty id gets a general name
    // instead. Both placeholders share one colour.
    EXPECT_EQ(commentAuthorProfile(profiles, "u2"),
              (UserProfileSummary{"u2", std::string("u2"), std::nullopt, "#2f80ed"}));
    EXPECT_EQ(commentAuthorProfile(profiles, ""), (UserProfileSummary{"", std::string("Vorn User"), std::nullopt,
                                                                      "#2f80ed"}));
}

constexpr int kWaitCap = 60'000;
constexpr const char* kProjectId = "hello-world-sample-0001";

class WorkspaceCommentWrites : public ModelFixture {
protected:
    void SetUp() override {
        // Must come first: the base creates `defaults_`, which is dereferenced when the model is
        // built below.
        ModelFixture::SetUp();
        project_ = folder_.path() / "HelloWorld.tovelproject";
        // The server works on a copy in the temporary folder, so the writes never reach the sample
        // project itself.
        RunningProjectServer server =
            serveSampleCopy(TOVEL_EDITOR_PROJECT_SERVER, TOVEL_EDITOR_HELLO_WORLD, project_, folder_.path());
        server_ = std::move(server.process);
        // The process is handed to `server_` before this check, so the fixture owns it even when
        // the start failed. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(server.address.empty());
        model_ = std::make_unique<EditorModel>(
            hostedTestConfiguration(folder_.path().string(), "http://" + server.address, kProjectId),
            testModelServices(*defaults_, scheduler_, clock_, log_.sink()));
        model_->setUserIdentity("Ada", "ada-id", "#123456");
        // The dialog answers before it returns, so a delete has its yes or no by the time
        // `deleteWorkspaceComment` comes back. The requests are kept so that tests can check their
        // wording and count them.
        model_->setConfirmDialog([this](const ConfirmRequest& request, std::function<void(bool)> answer) {
            asked_.push_back(request);
            answer(confirmAnswer_);
        });
    }
    // Waits for the status a write ends with (set to "" before the write).
    bool settles() {
        return QTest::qWaitFor([&] { return !model_->status().empty(); }, kWaitCap);
    }
    // Reads the comments from the project folder without going through the model or its HTTP
    // requests, which shows what was really stored.
    std::vector<ProjectReviewComment> stored() const { return list_project_workspace_comments(project_, "main"); }

    fs::path project_;
    // Declared before `model_`, so at destruction the model goes first, while the server it talks
    // to still exists.
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<EditorModel> model_;
    std::vector<ConfirmRequest> asked_;
    bool confirmAnswer_ = true;
};

TEST_F(WorkspaceCommentWrites, AddResolveReopenAndDeleteFollowTheServersList) {
    QSignalSpy changed(model_.get(), &EditorModel::workspaceCommentsChanged);
    model_->setStatus("");
    model_->addWorkspaceComment("/World/Ground", "  the grass is too green \n");
    ASSERT_TRUE(settles());
    EXPECT_EQ(model_->status(), "Comment added");
    ASSERT_EQ(model_->workspaceComments().size(), 1u);
    // A copy, because each accepted reply replaces the model's list and would leave a reference
    // dangling. It keeps its unresolved state, yet serves for both resolving and reopening: the
    // flag passed with it decides.
    const ProjectWorkspaceComment added = model_->workspaceComments()[0];
    EXPECT_EQ(added.body, "the grass is too green");
    EXPECT_EQ(added.author, "ada-id");
    EXPECT_EQ(model_->comments("/World/Ground").size(), 1u);
    EXPECT_EQ(model_->workspaceCommentAnchors(), (std::vector<EditorReviewCommentAnchor>{{"/World/Ground", 1, false}}));

    model_->setStatus("");
    model_->setWorkspaceComment(added, true);
    ASSERT_TRUE(settles());
    EXPECT_EQ(model_->status(), "Comment resolved");
    EXPECT_EQ(model_->workspaceComments()[0].resolved, true);
    EXPECT_EQ(model_->workspaceComments()[0].resolvedBy, "ada-id");

    model_->setStatus("");
    model_->setWorkspaceComment(added, false);
    ASSERT_TRUE(settles());
    EXPECT_EQ(model_->status(), "Comment reopened");
    EXPECT_EQ(model_->workspaceComments()[0].resolved, false);

    // Declined: no request, so nothing changes anywhere.
    confirmAnswer_ = false;
    // A declined delete sets no status, so there is nothing to wait for. The planted text shows
    // that the status was left alone.
    model_->setStatus("kept");
    model_->deleteWorkspaceComment(added);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].message, "Delete comment?");
    EXPECT_EQ(asked_[0].informative, "This removes the comment from the workspace.");
    EXPECT_EQ(asked_[0].confirmLabel, "Delete");
    EXPECT_TRUE(asked_[0].warning);
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->status(), "kept");
    EXPECT_EQ(stored().size(), 1u);

    confirmAnswer_ = true;
    model_->setStatus("");
    model_->deleteWorkspaceComment(added);
    ASSERT_TRUE(settles());
    EXPECT_EQ(model_->status(), "Comment deleted");
    EXPECT_TRUE(model_->workspaceComments().empty());
    EXPECT_TRUE(stored().empty());
    // One signal each for adding, resolving, reopening and deleting; the declined delete adds
    // none.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(WorkspaceCommentWrites, RefusalsKeepTheList) {
    model_->setStatus("");
    model_->addWorkspaceComment("/World/Ground", "keep me");
    ASSERT_TRUE(settles());
    // The list as it stood after the one accepted write, copied so that each refusal below can be
    // compared with it.
    const std::vector<ProjectWorkspaceComment> kept = model_->workspaceComments();
    ASSERT_EQ(kept.size(), 1u);

    struct Case {
        const char* id;
        const char* status;
    };
    // Ids that are no single path segment are refused before anything is
    // sent; an unknown one is the server's 404.
    for (const Case& row : {Case{"", "Invalid project server URL"}, Case{".", "Invalid project server URL"},
                            Case{"..", "Invalid project server URL"},
                            Case{"comment-unknown", "Comment update failed: "}}) {
        // A real comment with just its id exchanged, so the refusal can come from nothing but the
        // id. Each id is tried with an update and with a delete.
        ProjectWorkspaceComment comment = kept[0];
        comment.id = row.id;
        for (const bool remove : {false, true}) {
            model_->setStatus("");
            if (remove) {
                model_->deleteWorkspaceComment(comment);
            } else {
                model_->setWorkspaceComment(comment, true);
            }
            ASSERT_TRUE(settles()) << row.id;
            // `rfind` with position 0 matches at the start alone, so this is a prefix test. The
            // detail that follows "Comment update failed: " is left open.
            EXPECT_EQ(model_->status().rfind(row.status, 0), 0u) << row.id << ": " << model_->status();
            EXPECT_EQ(model_->workspaceComments(), kept);
        }
    }
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_FALSE(stored()[0].resolved);

    // Only blanks: nothing is sent.
    model_->setStatus("");
    model_->addWorkspaceComment("/World/Ground", " \n\t ");
    // Checked without waiting, since the refusal is made during the call.
    EXPECT_EQ(model_->status(), "Write a comment first");
    EXPECT_EQ(stored().size(), 1u);

    // A history preview is read-only: every write is refused before it asks
    // or sends anything, and the server's comments stay as they were.
    WorkspaceHistoryPreviewState preview;
    preview.sourceWorkspace = "main";
    preview.previewWorkspace = "history-preview--main--r1";
    model_->setWorkspaceHistoryPreview(preview);
    // The deletes in the loop above have already asked their questions, so the count is compared
    // from here on. A delete during the preview must not even open the dialog.
    const std::size_t questions = asked_.size();
    const std::vector<std::function<void()>> writes = {
        [&] { EXPECT_FALSE(model_->addWorkspaceComment("/World/Ground", "during the preview")); },
        [&] { model_->setWorkspaceComment(kept[0], true); },
        [&] { model_->deleteWorkspaceComment(kept[0]); },
    };
    for (const auto& write : writes) {
        // Clearing the status before each write shows that this write set it, not the one before.
        model_->setStatus("");
        write();
        EXPECT_EQ(model_->status(), "History preview is read-only");
    }
    // Lets a request sent by mistake go out before the stored comments are looked at.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked_.size(), questions);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_FALSE(stored()[0].resolved);
    EXPECT_EQ(model_->workspaceComments(), kept);

    // A preview that opens while the delete question is shown: the yes
    // that follows deletes nothing.
    model_->setWorkspaceHistoryPreview(std::nullopt);
    // This dialog opens the preview and then says yes, so the read-only check has to be made again
    // after the answer; the one before the question still passed. The lambda refers to locals of
    // this test and replaces the fixture's dialog for the rest of it.
    model_->setConfirmDialog([&](const ConfirmRequest& request, std::function<void(bool)> answer) {
        asked_.push_back(request);
        model_->setWorkspaceHistoryPreview(preview);
        answer(true);
    });
    model_->setStatus("");
    model_->deleteWorkspaceComment(kept[0]);
    EXPECT_EQ(asked_.size(), questions + 1);
    EXPECT_EQ(model_->status(), "History preview is read-only");
    model_->setWorkspaceHistoryPreview(std::nullopt);
    model_->setStatus("");
    // A further write goes all the way to the server and back once the preview is closed. The
    // comment still being stored under its id afterwards confirms that the delete was not carried
    // out, and that writing works again.
    model_->setWorkspaceComment(kept[0], false);
    ASSERT_TRUE(settles());
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, kept[0].id);
}

// What the model makes of replies the local server never sends: a refusal
// with or without its reason, an acceptance without a list, a body that is
// no reply.
TEST(WorkspaceCommentReplies, OnlyAnAcceptedListReplacesTheModels) {
    qtTestApplication();
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "settings.json");
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    CapturedLog log;
    FakeProjectServer server;
    EditorModel model(hostedTestConfiguration(folder.path().string(), server.url(), kProjectId),
                      testModelServices(defaults, scheduler, clock, log.sink()));
    // One comment is enough to tell the outcomes apart: a size of 1 means the list was kept, and 0
    // means the reply's empty list replaced it.
    const std::vector<ProjectWorkspaceComment> kept = {pinned("c1", "entity", "/World/A")};

    struct Case {
        const char* reply;
        const char* status;  // the status begins with this
        std::size_t comments;
    };
    // A refusal keeps the list even when it brings one, and its message becomes the status. A
    // reply without `accepted` counts as accepted, so "Fine" is shown and its empty list is taken
    // over. Accepted without a list, the comment kept from before stays and the usual "Comment
    // added" appears.
    for (const Case& row : {
             Case{R"({"accepted":false,"message":"Nope","comments":[]})", "Nope", 1},
             Case{R"({"accepted":false})", "Comment update failed", 1},
             Case{R"({"accepted":true})", "Comment added", 1},
             Case{R"({"message":"Fine","comments":[]})", "Fine", 0},
             Case{R"([1,2])", "Comment update failed: ", 1},
             Case{R"(not json)", "Comment update failed: ", 1},
         }) {
        // The row that answers "Fine" empties the list, so it is restored for each row; the rows
        // after it would otherwise start from 0.
        model.setWorkspaceComments(kept);
        model.setStatus("");
        const std::size_t sent = server.bodies.size();
        model.addWorkspaceComment("/World/A", "text");
        // The server answers when the test tells it to, so the request must have arrived first.
        // Counting from `sent` keeps an earlier row's body from satisfying the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodies.size() == sent + 1; }, kWaitCap));
        const Json& body = server.bodies.back();
        EXPECT_EQ(body.value("body", ""), "text");
        EXPECT_EQ(body.value("anchorKind", ""), "entity");
        EXPECT_EQ(body.value("anchorPath", ""), "/World/A");
        // For these three the test asks only that they are sent, not what they hold.
        EXPECT_TRUE(body.contains("workspace") && body.contains("revision") && body.contains("author"));
        server.answer(row.reply);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.status().empty(); }, kWaitCap)) << row.reply;
        EXPECT_EQ(model.status().rfind(row.status, 0), 0u) << row.reply << ": " << model.status();
        EXPECT_EQ(model.workspaceComments().size(), row.comments) << row.reply;
    }
}

}  // namespace
}  // namespace tovel::editor

/*
 * Covers reviews and comments as they are stored in a project's Workspaces folder: exact bytes,
 * lenient reading, how verdicts move a review's status, and how comment ids stay distinct. The
 * fixture writes a manifest and a local index so that calls naming a workspace can look it up.
 * Calls on project_ hand their results on through the files there, so later steps in a test depend
 * on earlier ones. The writers and the id function are also called directly on values in memory.
 */
#include "project/project_comments.hpp"
#include "project/project_reviews.hpp"
#include "project/project_workspace.hpp"
#include "project/tests/temp_folder.hpp"

#include <limits>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// A project without a remote whose local index holds two workspaces.
class ProjectReviews : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A remote set in the shell would reach these tests as well; with both variables cleared
        // they work from the files written below.
        set_env("VORN_SKERRY_REMOTE_URL", nullptr);
        set_env("TOVEL_SKERRY_REMOTE_URL", nullptr);
        project_ = root_ / "Game.tovelproject";
        write(project_ / "project.json", "{\"id\": \"abcdefghijkl\"}");
        ProjectWorkspace feature;
        feature.id = "feature";
        feature.name = "Feature";
        feature.parent_id = "main";
        feature.head_key = "feature-head";
        // The copy differs from feature in its id and the archived flag alone, so when a call
        // accepts feature and refuses old, the flag is the cause.
        ProjectWorkspace old = feature;
        old.id = "old";
        old.archived = true;
        write_workspaces_without_main(project_, {feature, old});
    }
    fs::path project_;
};

TEST_F(ProjectReviews, DocumentGoldenBytes) {
    EXPECT_EQ(reviews_document_text({}), "{\n  \"version\": 1,\n  \"reviews\": [\n\n  ]\n}\n");
    EXPECT_EQ(comments_document_text({}), "{\n  \"version\": 2,\n  \"workspaces\": [\n\n  ]\n}\n");
    ProjectReviewComment comment;
    // The writer puts its own version 2 in the text whatever the record holds, so this 0 must not
    // appear in the output.
    comment.schema_version = 0;
    comment.id = "c1";
    comment.body = "say \"hi\"\\\n";
    // Numbers are written with up to 17 significant digits, enough for a double to read back as
    // the same value: 0.1 becomes 0.10000000000000001, while 2 stays short and 1e21 gains a plus
    // sign.
    comment.anchor_world_position = std::array<double, 3>{0.1, 2, 1e21};
    comment.anchor_surface_normal = std::array<double, 3>{9.9999999999999995e-08, 1, -0.5};
    comment.runtime_context.tick = 7;
    std::string object;
    // Empty strings are written as members, but an unset point leaves its member out:
    // anchorLocalPosition is missing from the expected text.
    write_review_comment(object, comment);
    const std::string expected_comment =
        "{\"schemaVersion\":2,\"id\":\"c1\",\"clientMutationId\":\"\",\"parentId\":\"\",\"author\":\"\","
        "\"body\":\"say \\\"hi\\\"\\\\\\n\",\"anchorKind\":\"summary\",\"anchorPath\":\"\",\"sceneUri\":\"\","
        "\"anchorEntityId\":\"\",\"anchorWorldPosition\":[0.10000000000000001,2,1e+21],"
        "\"anchorSurfaceNormal\":[9.9999999999999995e-08,1,-0.5],\"runtimeCapsuleKey\":\"\",\"runtimeDeepLink\":\"\","
        "\"runtimeId\":\"\",\"runtimeInstanceId\":\"\",\"runtimeBuildId\":\"\",\"runtimePlatform\":\"\","
        "\"runtimeRevision\":0,\"runtimeTick\":7,\"runtimeFrameKey\":\"\",\"sourceHeadKey\":\"\",\"createdAt\":\"\","
        "\"resolved\":false,\"resolvedBy\":\"\",\"resolvedAt\":\"\"}";
    EXPECT_EQ(object, expected_comment);
    auto back = read_review_comment(object);
    EXPECT_EQ(back.anchor_world_position, comment.anchor_world_position);
    EXPECT_EQ(back.body, comment.body);
    EXPECT_EQ(back.schema_version, 2u);
    // A record without a version reads as 1, which keeps it apart from the 2 that the writer puts
    // down.
    EXPECT_EQ(read_review_comment(R"({"id":"x"})").schema_version, 1u);
    EXPECT_EQ(read_review_comment(R"({"id":"x"})").anchor_kind, "summary");
    // The default kind stands in for a missing member only; an empty one is kept as empty.
    EXPECT_EQ(read_review_comment(R"({"id":"x","anchorKind":""})").anchor_kind, "");
    // Two numbers do not make a point, so the field stays unset, as with json_vector3.
    EXPECT_FALSE(read_review_comment(R"({"id":"x","anchorLocalPosition":[1,2]})").anchor_local_position);

    ProjectReview review;
    review.id = "r";
    review.source_workspace = "feature";
    review.reviewer_ids = {"a"};
    // The reviewer's state is left empty here and is written as "pending". In the same way the
    // review's unset status and target come out as "open" and "main".
    review.reviewers = {{"a", "", "5"}};
    review.comments = {comment};
    EXPECT_EQ(reviews_document_text({review}),
              "{\n  \"version\": 1,\n  \"reviews\": [\n"
              "    {\"id\":\"r\",\"title\":\"\",\"description\":\"\",\"sourceWorkspace\":\"feature\",\"targetWorkspace\":"
              "\"main\",\"baseHeadKey\":\"\",\"sourceHeadKey\":\"\",\"status\":\"open\",\"author\":\"\",\"createdAt\":\"\","
              "\"updatedAt\":\"\",\"reviewerIds\":[\"a\"],\"reviewers\":[{\"profileId\":\"a\",\"state\":\"pending\","
              "\"updatedAt\":\"5\"}],\"comments\":[" +
                  expected_comment + "]}\n  ]\n}\n");
}

// A point that is not finite has no JSON form: writing "nan" or "inf" would
// make the whole document unreadable to a strict reader, so the point is left
// out, exactly as a malformed point reads back.
TEST_F(ProjectReviews, NonFinitePointsAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ProjectReviewComment comment;
    comment.id = "c";
    // One bad number is enough to drop the whole point, since the other two mean nothing without
    // it. The normal below is finite and must survive.
    comment.anchor_world_position = std::array<double, 3>{1, nan, 0};
    comment.anchor_local_position = std::array<double, 3>{-inf, 0, 0};
    comment.anchor_surface_normal = std::array<double, 3>{0, 1, 0};
    std::string object;
    write_review_comment(object, comment);
    // The search covers member names as well as values, so a new member with nan or inf in its
    // name would fail these lines.
    EXPECT_EQ(object.find("nan"), std::string::npos) << object;
    EXPECT_EQ(object.find("inf"), std::string::npos) << object;
    EXPECT_EQ(object.find("anchorWorldPosition"), std::string::npos) << object;
    EXPECT_EQ(object.find("anchorLocalPosition"), std::string::npos) << object;
    const auto back = read_review_comment(object);
    EXPECT_FALSE(back.anchor_world_position);
    EXPECT_FALSE(back.anchor_local_position);
    EXPECT_EQ(back.anchor_surface_normal, comment.anchor_surface_normal);
}

// The first two records lack an id or a source workspace and are skipped. The other two are kept
// and put in order field by field.
TEST_F(ProjectReviews, TolerantReading) {
    write(project_ / "Workspaces" / "reviews.json", R"({"reviews":[
        {"id":"","sourceWorkspace":"feature"},
        {"id":"nosource"},
        {"id":"r1","sourceWorkspace":"feature","status":"weird","createdAt":"9",
         "reviewerIds":["b","","a","b"],"reviewers":[{"id":"a","state":"bogus"},{"profileId":"x","state":"approved"}]},
        {"id":"r2","sourceWorkspace":"feature","reviewers":[{"profileId":"a"}]}
    ]})");
    const auto reviews = read_project_reviews(project_);
    ASSERT_EQ(reviews.size(), 2u);
    // An unknown review status is kept as it stands, unlike an unknown reviewer state, which
    // becomes "pending".
    EXPECT_EQ(reviews[0].status, "weird");
    EXPECT_EQ(reviews[0].target_workspace, "main");
    // The blank entry and the second b are dropped, and the order of first appearance stays.
    EXPECT_EQ(reviews[0].reviewer_ids, (std::vector<std::string>{"b", "a"}));
    // reviewer_ids decides who is a reviewer. The entry for a is accepted under "id" in place of
    // "profileId", x is dropped because the ids do not name it, and b, which had no entry, gets a
    // pending one dated with the review's creation time 9.
    EXPECT_EQ(reviews[0].reviewers, (std::vector<ProjectReviewReviewer>{{"a", "pending", ""}, {"b", "pending", "9"}}));
    EXPECT_EQ(reviews[1].status, "open");
    // r2 names no reviewer ids, so its one reviewer entry is dropped by the same rule.
    EXPECT_TRUE(reviews[1].reviewers.empty());
}

TEST_F(ProjectReviews, CreateStatusesAndVerdicts) {
    EXPECT_THROW((void)create_project_review(project_, "", "t", "", "", {}), std::runtime_error);
    // An archived workspace cannot be the source of a new review, though its comments can still be
    // listed.
    EXPECT_THROW((void)create_project_review(project_, "old", "t", "", "", {}), std::runtime_error);
    // The empty title is replaced by the workspace's name, and the blank and repeated reviewers
    // are dropped, leaving a and b.
    const auto first = create_project_review(project_, "feature", "", "d", "ada", {"a", "", "b", "a"});
    EXPECT_EQ(first.id, "feature-review");
    EXPECT_EQ(first.title, "Feature");
    EXPECT_EQ(first.target_workspace, "main");
    EXPECT_EQ(first.source_head_key, "feature-head");
    EXPECT_EQ(first.reviewer_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first.created_at, first.updated_at);
    EXPECT_EQ(first.reviewers[1].updated_at, first.created_at);
    // This review and the next lead to the id feature-review again, which is taken, so they
    // receive the suffixes 2 and 3.
    EXPECT_EQ(create_project_review(project_, "feature", "Feature review", "", "", {}).id, "feature-review-2");
    EXPECT_EQ(create_project_review(project_, "feature", "feature  REVIEW", "", "", {}).id, "feature-review-3");

    struct Step {
        std::string reviewer, state, status;
    };
    // A single request for changes outweighs the approvals, and approval needs the agreement of
    // all reviewers. After a approves, b is still pending and the review stays open; once b
    // approves too it is approved. In the last step c was not a reviewer before, so it is added as
    // pending and the review opens again.
    const std::vector<Step> steps = {
        {"a", "approved", "open"},
        {"b", "approved", "approved"},
        {"a", "changesRequested", "changesRequested"},
        {"a", "approved", "approved"},
        {"c", "pending", "open"},
    };
    for (const auto& step : steps) {
        const auto review = update_project_review_reviewer_state(project_, first.id, step.reviewer, step.state);
        EXPECT_EQ(review.status, step.status) << step.reviewer << " " << step.state;
    }
    EXPECT_EQ(find_project_review(project_, first.id)->reviewer_ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_THROW((void)update_project_review_reviewer_state(project_, first.id, "", "approved"), std::runtime_error);
    EXPECT_THROW((void)update_project_review_reviewer_state(project_, first.id, "a", "maybe"), std::runtime_error);
    EXPECT_THROW((void)update_project_review_reviewer_state(project_, "missing", "a", "approved"), std::runtime_error);
    // Status names are matched with their case, so "Merged" is refused where "merged" is accepted.
    EXPECT_THROW((void)update_project_review_status(project_, first.id, "Merged"), std::runtime_error);

    EXPECT_EQ(update_project_review_status(project_, first.id, "merged").status, "merged");
    // Merged is final as far as verdicts go: the request from c does not move the status.
    EXPECT_EQ(update_project_review_reviewer_state(project_, first.id, "c", "changesRequested").status, "merged");
    EXPECT_EQ(update_project_review_status(project_, first.id, "draft").status, "draft");
    // Draft does not hold in the same way. With c approving after a and b, all three agree and the
    // status is worked out afresh as approved.
    EXPECT_EQ(update_project_review_reviewer_state(project_, first.id, "c", "approved").status, "approved");
    EXPECT_EQ(list_project_reviews(project_).front().id, first.id);  // the most recently changed first
}

// After a delete the count repeats; within one millisecond so does the time,
// and a repeated id would let one delete remove two comments.
TEST(ProjectCommentIds, NeverNameACommentStillInTheHome) {
    const auto home = [](std::vector<std::string> ids) {
        std::vector<ProjectReviewComment> comments;
        for (auto& id : ids) {
            comments.emplace_back();
            comments.back().id = std::move(id);
        }
        return comments;
    };
    struct Case {
        std::vector<std::string> ids;
        std::string expected;
    };
    // The number starts at the count of comments plus one and rises while that id is taken. Two
    // comments numbered 1 and 3 give 3, which exists, so the result is 4. With three comments
    // numbered 3, 4 and x the start is 4, which is taken, and the result is 5.
    const std::vector<Case> cases = {
        {{}, "comment-500-1"},
        {{"comment-500-1", "comment-500-2"}, "comment-500-3"},
        {{"comment-500-1", "comment-500-3"}, "comment-500-4"},  // the second was deleted
        {{"comment-500-2", "comment-500-3"}, "comment-500-4"},  // the first was deleted
        {{"comment-499-1", "comment-499-3"}, "comment-500-3"},  // an earlier time frees the count
        {{"comment-500-3", "comment-500-4", "x"}, "comment-500-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_project_comment_id(home(c.ids), "500"), c.expected) << testing::PrintToString(c.ids);
    }
}

TEST_F(ProjectReviews, WorkspaceAndReviewComments) {
    EXPECT_TRUE(list_project_workspace_comments(project_, "").empty());
    ProjectReviewComment given;
    given.body = "look here";
    // An empty workspace id means main, as the later listing of main shows, and so does "MAIN"
    // further down.
    const auto a = add_project_workspace_comment(project_, "", given);
    EXPECT_EQ(a.anchor_kind, "summary");
    EXPECT_TRUE(a.id.starts_with("comment-"));
    EXPECT_TRUE(a.id.ends_with("-1"));
    EXPECT_FALSE(a.created_at.empty());
    // The mutation id marks a request that may be sent twice. The repeat returns the stored
    // comment and adds none, so main holds two comments after three calls.
    given.client_mutation_id = "once";
    const auto b = add_project_workspace_comment(project_, "MAIN", given);
    const auto again = add_project_workspace_comment(project_, "main", given);
    EXPECT_EQ(again, b);
    EXPECT_EQ(list_project_workspace_comments(project_, "main").size(), 2u);
    // The same mutation id is looked up within one home only, so feature gets a comment of its
    // own.
    EXPECT_EQ(add_project_workspace_comment(project_, "feature", given).body, "look here");  // another home
    EXPECT_EQ(list_project_workspace_comments(project_, "old").size(), 0u);  // archived workspaces have comments too
    EXPECT_THROW((void)list_project_workspace_comments(project_, "nope"), std::runtime_error);

    const auto resolved = resolve_project_workspace_comment(project_, "main", a.id, "bob", true);
    EXPECT_TRUE(resolved.resolved);
    EXPECT_EQ(resolved.resolved_by, "bob");
    // Reopening clears the name and the time, even though a name is passed in.
    const auto reopened = resolve_project_workspace_comment(project_, "main", a.id, "bob", false);
    EXPECT_TRUE(reopened.resolved_by.empty() && reopened.resolved_at.empty());
    delete_project_workspace_comment(project_, "main", a.id);
    // Deleting what is already gone is an error, not a quiet success.
    EXPECT_THROW(delete_project_workspace_comment(project_, "main", a.id), std::runtime_error);
    // These are the homes main and feature, not comments; listing the empty old did not add a
    // third.
    EXPECT_EQ(read_project_workspace_comments(project_).size(), 2u);  // buckets stay

    const auto review = create_project_review(project_, "feature", "", "", "", {});
    const auto with = add_project_review_comment(project_, review.id, given);
    ASSERT_EQ(with.comments.size(), 1u);
    const auto same = add_project_review_comment(project_, review.id, given);
    // The whole review is compared, its update time included, so a repeated request must leave the
    // review untouched.
    EXPECT_EQ(same, with);
    const auto closed = resolve_project_review_comment(project_, review.id, with.comments[0].id, "ada", true);
    EXPECT_TRUE(closed.comments[0].resolved);
    // Review calls return the changed review, so the result can be checked without reading it
    // again.
    EXPECT_TRUE(delete_project_review_comment(project_, review.id, with.comments[0].id).comments.empty());
    EXPECT_THROW((void)delete_project_review_comment(project_, review.id, "x"), std::runtime_error);
    EXPECT_THROW((void)add_project_review_comment(project_, "missing", given), std::runtime_error);
}

}  // namespace
}  // namespace tovel

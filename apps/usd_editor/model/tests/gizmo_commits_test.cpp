// Viewport gizmo commits through the model and the scripted stand-in helper:
// live values preview only, the final commit sends one "components" line,
// retries after 0.08 and 0.16 s give way to a newer drag, and commits that
// must be dropped are.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/scripted_helper_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint64_t kMs = 1'000'000;

class GizmoCommitsTest : public ScriptedHelperFixture {
protected:
    void drag(EditorModel& editor, std::vector<double> values, bool final, const std::string& session = "s1") {
        editor.handleViewportTransformCommit("/World/Cube", "translation", values, session, final, false);
    }
    std::optional<std::string> preview(EditorModel& editor) {
        const auto& pending = editor.livePropertyPreviewStore().pendingValues;
        const auto found = pending.find(livePropertyPreviewKey("/World/Cube", "Transform", "translation"));
        if (found == pending.end()) return editor.livePropertyPreviewStore().value("/World/Cube", "Transform", "translation");
        return found->second;
    }
    // An ordinary edit to queue beside a transform.
    static UsdPropertyAtomicOperation hideLamp() {
        UsdPropertyAtomicOperation property;
        property.primPath = "/World/Lamp";
        property.propertyName = "visibility";
        property.value = "invisible";
        return property;
    }
};

TEST_F(GizmoCommitsTest, LiveValuesPreviewAndTheFinalValueIsSentOnce) {
    script({reply(true, 0, "ok")});
    EditorModel& editor = model();
    drag(editor, {1, 2, 3}, false);
    drag(editor, {1, 2.5, 0.1234567, 99}, false);  // a fourth value is ignored
    EXPECT_EQ(preview(editor), "1,2.5,0.123457");
    scheduler_.advance(20 * kMs);
    EXPECT_TRUE(commands().empty());
    drag(editor, {4, 5, 6}, true);
    scheduler_.advance(0);
    ASSERT_TRUE(waitForStatus("Updated"));
    EXPECT_EQ(commands(), Lines{"components\t40\t1\tset\t/World/Cube\tTransform\ttranslation\t4,5,6"});
    EXPECT_EQ(editor.revision(), 41u);
    EXPECT_FALSE(editor.viewportGizmoCommitInFlight());
}

// Opening a scene resets the queue: a commit made in the scene before must
// not stamp its revision or status on the new one, nor keep the queue waiting.
TEST_F(GizmoCommitsTest, AReplyAfterAResetIsDroppedAndTheQueueGoesOn) {
    script({reply(true, 41, "ok"), reply(true, 4, "saved")});
    EditorModel& editor = model();
    drag(editor, {4, 5, 6}, true);
    scheduler_.advance(0);
    ASSERT_TRUE(editor.viewportGizmoCommitInFlight());
    editor.editQueue().resetQueue();  // as opening a scene does
    editor.setRevision(3);
    editor.queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Lamp", "Light", "intensity", "2"});
    editor.submitNextOperation();
    ASSERT_TRUE(waitUntil([&] { return !log_.linesStartingWith(kStaleEditReplyLog).empty(); }));
    EXPECT_FALSE(sawStatus("Updated"));
    ASSERT_TRUE(waitForStatus("saved"));  // the edit queued meanwhile went on
    EXPECT_EQ(editor.revision(), 4u);
    EXPECT_FALSE(editor.viewportGizmoCommitInFlight());
}

TEST_F(GizmoCommitsTest, CommitsThatCannotBeUsedAreDropped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::string entity;
        std::string property;
        std::vector<double> values;
    } cases[] = {
        {"two values", "/World/Cube", "translation", {1, 2}},
        {"infinite", "/World/Cube", "translation", {1, inf, 2}},
        {"not a number", "/World/Cube", "translation", {nan, 1, 2}},
        {"no entity", "", "translation", {1, 2, 3}},
        {"no property", "/World/Cube", "", {1, 2, 3}},
    };
    EditorModel& editor = model();
    editor.setStatus("before");
    for (const auto& c : cases) {
        editor.handleViewportTransformCommit(c.entity, c.property, c.values, "s", true, false);
        EXPECT_TRUE(editor.pendingViewportGizmoOperations().empty()) << c.name;
        EXPECT_EQ(editor.status(), "before") << c.name;
    }
}

TEST_F(GizmoCommitsTest, AQueuedEditGoesFirst) {
    script({reply(true, 41, "property saved"), reply(true, 42, "ok")});
    EditorModel& editor = model();
    editor.queue(hideLamp());
    editor.submitNextOperation();
    drag(editor, {1, 1, 1}, true);
    scheduler_.advance(0);
    EXPECT_TRUE(sawStatus("Queued transform"));
    ASSERT_TRUE(waitForStatus("Updated"));
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[1].substr(0, 14), "components\t41\t");
}

// A refresh result arriving while an edit and a transform both wait, nothing
// in flight: the edit goes out first and the status line says the transform
// waits behind it, not that the edit is all there is. A stale result, dropped,
// does the same as an applied one.
TEST_F(GizmoCommitsTest, ARefreshResultSendsTheQueuedEditAndKeepsTheTransformQueued) {
    const struct {
        const char* name;
        std::uint64_t revision;
        std::uint64_t sentAt;
    } cases[] = {
        {"stale", 39, 40},
        {"applied", 41, 41},
    };
    for (const auto& c : cases) {
        script({reply(true, c.sentAt + 1, "property saved"), reply(true, c.sentAt + 2, "ok")});
        std::filesystem::remove(recordFile());
        statuses_.clear();
        EditorModel& editor = model();
        editor.queue(hideLamp());
        drag(editor, {1, 1, 1}, true);
        // The result comes before the scheduled flush has run.
        editor.applyRefreshResultNow(stageOf({"/World", "/World/Cube", "/World/Lamp", "/World/Box"}), c.revision, 0,
                                     false, 0);
        EXPECT_EQ(editor.inFlightOperation(), std::optional<AtomicOperation>(hideLamp())) << c.name;
        EXPECT_FALSE(editor.pendingViewportGizmoOperations().empty()) << c.name;
        EXPECT_EQ(editor.status(), "Queued transform") << c.name;
        scheduler_.advance(0);
        ASSERT_TRUE(waitForStatus("Updated")) << c.name;
        ASSERT_EQ(commands().size(), 2u) << c.name;
        EXPECT_EQ(commands()[0], "usd-property\t" + std::to_string(c.sentAt) + "\tset\t/World/Lamp\tvisibility\tinvisible")
            << c.name;
        EXPECT_EQ(commands()[1].substr(0, 14), "components\t" + std::to_string(c.sentAt + 1) + "\t") << c.name;
    }
}

// Each failure is an exit the connection already met twice (it resends a
// component set once by itself).
TEST_F(GizmoCommitsTest, FailedFinalCommitsRetryAfter80Then160Milliseconds) {
    script({"EXIT 9", "EXIT 9", "EXIT 9", "EXIT 9", "EXIT 9", "EXIT 9"});
    EditorModel& editor = model();
    drag(editor, {1, 1, 1}, true);
    scheduler_.advance(0);
    ASSERT_TRUE(waitForStatus("Retrying transform"));
    EXPECT_TRUE(editor.viewportGizmoCommitInFlight());
    scheduler_.advance(79 * kMs);
    EXPECT_EQ(commands().size(), 2u);
    scheduler_.advance(1 * kMs);
    ASSERT_TRUE(waitUntil([&] { return std::count(statuses_.begin(), statuses_.end(), "Retrying transform") == 2; }));
    scheduler_.advance(159 * kMs);
    EXPECT_EQ(commands().size(), 4u);
    scheduler_.advance(1 * kMs);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(statuses_.begin(), statuses_.end(),
                           [](const std::string& s) { return s.rfind("Gizmo edit failed: ", 0) == 0; });
    }));
    EXPECT_FALSE(editor.viewportGizmoCommitInFlight());
    EXPECT_EQ(commands().size(), 6u);
}

TEST_F(GizmoCommitsTest, ANewerDragSupersedesTheRetry) {
    script({reply(false, 45, "stale"), reply(true, 46, "ok")});
    EditorModel& editor = model();
    drag(editor, {1, 1, 1}, true, "first");
    scheduler_.advance(0);
    ASSERT_TRUE(waitForStatus("Retrying transform"));
    drag(editor, {2, 2, 2}, true, "second");
    scheduler_.advance(0);
    EXPECT_EQ(editor.status(), "Queued transform");
    scheduler_.advance(80 * kMs);
    ASSERT_TRUE(waitForStatus("Updated"));
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[1], "components\t45\t1\tset\t/World/Cube\tTransform\ttranslation\t2,2,2");
}

TEST_F(GizmoCommitsTest, RejectionsThatAreFinal) {
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"same revision", reply(false, 40, "refused")},
        {"no valid authored change", reply(false, 44, "No Valid Authored Change")},
    };
    for (const auto& c : cases) {
        script({c.reply});
        std::filesystem::remove(recordFile());
        statuses_.clear();
        EditorModel& editor = model();
        drag(editor, {1, 1, 1}, true);
        scheduler_.advance(0);
        ASSERT_TRUE(waitUntil([&] { return editor.status().rfind("Gizmo edit rejected: ", 0) == 0; })) << c.name;
        EXPECT_FALSE(sawStatus("Retrying transform")) << c.name;
        EXPECT_EQ(commands().size(), 1u) << c.name;
    }
}

TEST_F(GizmoCommitsTest, AnInstanceProxyIsRefused) {
    EditorModel& editor = model(stageOf({"/World", "/World/Tree", "/World/Tree/Leaf"}, [](UsdPrimDetail& d) {
        if (d.path == "/World/Tree") d.instanceable = true;
    }));
    editor.handleViewportTransformCommit("/World/Tree/Leaf", "translation", {1, 2, 3}, "s", true, false);
    EXPECT_EQ(editor.status(), "Part of an instance \xe2\x80\x94 disable Instance on Tree to edit");
    EXPECT_TRUE(editor.pendingViewportGizmoOperations().empty());
}

}  // namespace
}  // namespace tovel::editor

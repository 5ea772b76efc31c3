// The edit queue on a model: admission and its refusals, coalescing and the
// in-flight duplicate, the waits of a submission, the submission epoch, and
// round trips through a stand-in edit helper that answers, stays silent,
// dies mid-reply or answers with a line that is no reply.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>

#include "apps/usd_editor/model/tests/event_wait.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;

// Only the value varies, so two of these edits share a key and coalesce, while == still tells them
// apart.
ComponentAtomicOperation speed(std::string value) {
    return {ComponentOperationKind::set, "/World/Spinner", "Script", "speed", std::move(value)};
}

class EditQueueTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        record_ = (folder_.path() / "record.txt").string();
        ::setenv("EDITOR_STANDIN_RECORD", record_.c_str(), 1);
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
    }
    // A process gets its environment when it starts, so the tests set the mode before the helper
    // they mean it for is launched.
    void mode(const char* name) { ::setenv("EDITOR_STANDIN_MODE", name, 1); }
    std::unique_ptr<EditorModel> standinModel(std::chrono::milliseconds replyLimit = kEditReplyLimit) {
        EditorConfiguration configuration = this->configuration();
        configuration.editClientPath = kStandin;
        configuration.address = "grpc://127.0.0.1:1";
        configuration.revision = 0;
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        services.randomSeed = 11;
        services.editReplyLimit = replyLimit;
        auto model = std::make_unique<EditorModel>(configuration, services);
        // Follow-up refreshes (their inspector leads nowhere) write the
        // status line too: the tests read every status it showed.
        statuses_.clear();
        // The slot captures the raw pointer because the unique_ptr is moved out on return. With
        // the model as context object as well as sender, the connection ends with the model.
        QObject::connect(model.get(), &EditorModel::statusChanged, model.get(),
                         [this, raw = model.get()] { statuses_.push_back(raw->status()); });
        return model;
    }
    // Searches everything shown since the model was made, because a later refresh may already have
    // replaced the status a test looks for.
    bool showed(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    // rfind with position 0 can only match at the start, so this is a prefix test that does not
    // scan the whole text.
    bool showedStartingWith(const std::string& prefix) const {
        return std::any_of(statuses_.begin(), statuses_.end(),
                           [&](const std::string& status) { return status.rfind(prefix, 0) == 0; });
    }
    // The prefix is cut off the returned lines: the tests compare with "ping", not with
    // "line:ping".
    std::vector<std::string> recorded(const std::string& prefix) const { return recordedLines(record_, prefix); }
    // Nothing in flight or waiting. A retry the reply handling scheduled runs
    // once its delay passes on the manual scheduler.
    void waitForIdle(EditorModel& model) {
        waitUntil([&] {
            if (model.editRetries().retryScheduled()) scheduler_.advance(100'000'000);
            // Both halves are needed: the last edit is in flight while the queue is already empty,
            // and between two attempts an edit may wait with nothing in flight.
            return !model.submitInFlight() && model.pendingOperations().empty();
        });
    }
    // Signal 0 delivers nothing and only checks that the process exists. A child that has ended
    // but was not waited for still exists, so a failing call shows that it was collected too.
    static bool reaped(const std::string& pid) { return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0; }

    std::string record_;
    std::vector<std::string> statuses_;
};

TEST_F(EditQueueTest, AdmissionRefusalsLeaveTheQueueAlone) {
    auto model = makeModel();
    model->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    model->queue(speed("1"));
    EXPECT_EQ(model->status(), "History preview is read-only");
    EXPECT_TRUE(model->pendingOperations().empty());
    model->setWorkspaceHistoryPreview(std::nullopt);

    // The two flags together stand for a project still being opened: the old viewport is kept
    // while the stage refreshes.
    model->setPreserveViewportDuringTransition(true);
    model->setStageRefreshInFlight(true);
    model->queue(speed("1"));
    EXPECT_EQ(model->status(), "Finish opening the project before editing");
    EXPECT_TRUE(model->pendingOperations().empty());

    std::optional<std::string> gate = "Instances are edited through their prototype";
    // The hook reads gate by reference, so resetting gate later changes its answer without setting
    // the hooks again. A returned text refuses the edit and becomes the status; nullopt lets it
    // in.
    model->editQueue().setHooks({[&](const AtomicOperation&) { return gate; }, {}, {}, {}});
    model->setStageRefreshInFlight(false);
    model->queue(speed("1"));
    EXPECT_EQ(model->status(), *gate);
    gate.reset();
    model->queue(speed("1"));
    EXPECT_EQ(model->pendingOperations().size(), 1u);
}

TEST_F(EditQueueTest, CoalescingKeepsTheNewestOfAKeyAtTheEnd) {
    auto model = makeModel();
    const ComponentAtomicOperation enable{ComponentOperationKind::enable, "/World/Spinner", "Script", "", "false"};
    const ComponentAtomicOperation enabledProperty{ComponentOperationKind::set, "/World/Spinner", "Script", "enabled",
                                                   "1"};
    // The two edits name different layers but share a key, since only one layer can be active: B
    // replaces A.
    const LayerAtomicOperation activeA{LayerOperationKind::active, "A", "", "", false, false};
    const LayerAtomicOperation activeB{LayerOperationKind::active, "B", "", "", false, false};
    model->queue(speed("1"));
    model->queue(enable);
    model->queue(enabledProperty);  // same key text, another class: both stay
    model->queue(activeA);
    model->queue(speed("2"));
    model->queue(activeB);
    model->queue(HistoryAtomicOperation{HistoryOperationKind::undo});
    model->queue(HistoryAtomicOperation{HistoryOperationKind::undo});
    // Traced: speed 2 removes speed 1 from the front and goes to the end, behind the two enable
    // edits; active B removes active A and lands behind speed 2; the second undo replaces the
    // first, so one is left.
    const std::vector<AtomicOperation> expected{enable, enabledProperty, speed("2"), activeB,
                                                HistoryAtomicOperation{HistoryOperationKind::undo}};
    EXPECT_EQ(model->pendingOperations(), expected);
}

TEST_F(EditQueueTest, TheEditInFlightIsIgnoredOnlyWhileNothingOfItsKeyWaits) {
    mode("silent");
    auto model = standinModel();
    model->queue(speed("1"));
    model->submitNextOperation();
    ASSERT_EQ(model->inFlightOperation(), AtomicOperation(speed("1")));
    EXPECT_EQ(model->status(), "Publishing Script");

    model->queue(speed("1"));
    EXPECT_TRUE(model->pendingOperations().empty());  // the same edit is already on its way

    model->queue(speed("2"));
    model->queue(speed("1"));  // must win over the waiting 2, or the server would end at 2
    EXPECT_EQ(model->pendingOperations(), std::vector<AtomicOperation>{speed("1")});

    // A second submission while one is in flight only changes the status. The waiting edit stays
    // in the queue.
    model->submitNextOperation();
    EXPECT_EQ(model->status(), "Queued live edit");
    EXPECT_EQ(model->pendingOperations().size(), 1u);
}

TEST_F(EditQueueTest, SubmissionWaitsAndTheHistoryPreviewDiscard) {
    // Each row switches on one reason to wait. The edit must stay in the queue and nothing may go
    // out, with the status telling why.
    const struct {
        bool seamless;
        bool keptViewportRefreshing;
        bool addedLayerWaiting;
        std::string status;
    } rows[] = {
        {true, false, false, "Saving change when the destination is ready"},
        {false, true, false, "Saving change when the destination is ready"},
        {false, false, true, "Waiting for added layer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        auto model = makeModel();
        // Queued before the conditions are set, because admission refuses an edit while a kept
        // viewport is refreshing, and there would be nothing left to wait.
        model->queue(speed("1"));
        if (row.seamless) model->beginSeamlessWorkspaceTransition();
        if (row.addedLayerWaiting) model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers({{"a"}});
        model->setPreserveViewportDuringTransition(row.keptViewportRefreshing);
        model->setStageRefreshInFlight(row.keptViewportRefreshing);
        model->submitNextOperation();
        EXPECT_EQ(model->status(), row.status);
        EXPECT_FALSE(model->submitInFlight());
        EXPECT_EQ(model->pendingOperations().size(), 1u);
    }
    auto fresh = makeModel();
    fresh->queue(speed("1"));
    // A history preview is not one of the waits: submitting under it empties the queue, so the
    // edit cannot go out after the preview ends.
    fresh->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    fresh->submitNextOperation();
    EXPECT_TRUE(fresh->pendingOperations().empty());
    EXPECT_FALSE(fresh->submitInFlight());
}

TEST_F(EditQueueTest, RepliesDrainTheQueueOneAtATimeThroughTheWarmHelper) {
    auto model = standinModel();
    // Starts at 4 to tell the revisions apart: the first edit is sent at 4, its reply brings the
    // model to 7, and the second must carry that 7. Had both been sent at once, the second would
    // say 4 as well.
    model->setRevision(4);
    model->queue(speed("1"));
    model->queue(UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/Cube", "size", "2"});
    model->submitNextOperation();
    waitForIdle(*model);
    EXPECT_EQ(model->revision(), 7u);
    const std::vector<std::string> lines = recorded("line:");
    const std::vector<std::string> expected{"ping", "component\t4\tset\t/World/Spinner\tScript\tspeed\t1",
                                            "usd-property\t7\tset\t/World/Cube\tsize\t2"};
    EXPECT_EQ(lines, expected);  // one helper, one ping, the second edit at the revision the first made
    EXPECT_TRUE(showed("ok usd-property\t7\tset\t/World/Cube\tsize\t2"));
}

TEST_F(EditQueueTest, ALayerEditRunsTheClientOnceWithTheConnectionOptions) {
    // The same call is made with a client that accepts and with one that refuses. The arguments
    // must be equal and only the status differs.
    for (const char* name : {"record", "reject-one-shot"}) {
        SCOPED_TRACE(name);
        mode(name);
        // Takes away the arguments the previous round wrote, so that the comparison cannot pass on
        // old ones.
        std::filesystem::remove(record_ + ".oneshot");
        auto model = standinModel();
        model->stageStore().setActiveLayerIdentifier("Props.usda");
        // Read before submitting, since the client is given the revision of that moment and a
        // reply may move the model on.
        const std::string revision = std::to_string(model->revision());
        model->queue(LayerAtomicOperation{LayerOperationKind::mute, "Props.usda", "", "", true, false});
        model->submitNextOperation();
        waitForIdle(*model);
        // The connection options come first, then the address and the revision, and last the layer
        // operation with its own arguments. Order counts, as the lists are compared element by
        // element.
        const std::vector<std::string> expected{
            "--json", "--author", model->userId(), "--workspace", "main", "--client-id",
            model->configuration().clientId, "--scene", "/work/Garden/Scenes/Main.usda", "--active-layer",
            "Props.usda", "grpc://127.0.0.1:1", revision, "--layer-op", "mute", "Props.usda",
            "true"};
        std::vector<std::string> oneShot;
        std::ifstream in(record_ + ".oneshot");
        for (std::string line; std::getline(in, line);) oneShot.push_back(line);
        EXPECT_EQ(oneShot, expected);
        EXPECT_TRUE(showed(std::string(name) == "record" ? "layer ok" : "Live edit rejected: layer refused"));
    }
}

TEST_F(EditQueueTest, AReplyAfterAResetIsDroppedAndChangesNothing) {
    auto model = standinModel();
    model->setRevision(3);
    model->queue(speed("1"));
    model->submitNextOperation();
    // Noted before the reset. The reply belongs to this submission, and the raised epoch is what
    // marks it as stale when it arrives.
    const std::uint64_t epoch = model->editQueue().submissionEpoch();
    model->editQueue().resetQueue();  // as opening a scene does
    EXPECT_EQ(model->editQueue().submissionEpoch(), epoch + 1);
    EXPECT_FALSE(model->submitInFlight());
    // Set after the reset, so a reply that still got through would be seen overwriting it.
    model->setStatus("opened");
    // The log line proves that the reply did arrive and was dropped. Without this wait the checks
    // below could pass just because it was still on its way.
    waitUntil([&] { return !log_.linesStartingWith(kStaleEditReplyLog).empty(); });
    EXPECT_EQ(model->revision(), 3u);
    EXPECT_EQ(model->status(), "opened");
}

TEST_F(EditQueueTest, ASilentHelperFailsAtTheLimitIsKilledAndTheQueueGoesOn) {
    mode("silent");
    // 200 ms appears as "0.2 s" in the failure text below.
    auto model = standinModel(std::chrono::milliseconds(200));
    model->queue(speed("1"));
    // A second key waits behind the silent edit. The test reaches idle only if this edit is taken
    // out of the queue too.
    model->queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Spinner", "Script", "size", "3"});
    model->submitNextOperation();
    waitForIdle(*model);  // each attempt pinged a fresh helper and gave it the edit
    EXPECT_TRUE(showedStartingWith("Live edit failed: The edit helper did not answer within 0.2 s"));
    const std::vector<std::string> lines = recorded("line:");
    // Three attempts (the first and two retries), each on a fresh helper: a
    // silent helper is never sent the edit again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "component\t0\tset\t/World/Spinner\tScript\tspeed\t1"), 3);
    const std::vector<std::string> pids = recorded("pid:");
    // The last helper may live as long as the model, so the pids are checked only after the model
    // is gone. They were read first, while the record was complete.
    model.reset();
    for (const std::string& pid : pids) EXPECT_TRUE(reaped(pid)) << pid;
}

TEST_F(EditQueueTest, TeardownDoesNotWaitForASilentHelper) {
    mode("silent");
    auto model = standinModel();  // the full 60 s limit
    model->queue(speed("1"));
    model->submitNextOperation();
    // Two lines are the ping and the edit. Tearing down earlier could miss the case meant here, a
    // helper that has the edit and owes a reply.
    waitUntil([&] { return recorded("line:").size() >= 2; });  // the helper holds the edit
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> pids = recorded("pid:");
    model.reset();
    // A teardown that waited for the reply would take at least the whole limit, so staying under
    // it shows that the helper was stopped instead.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kEditReplyLimit);
    for (const std::string& pid : pids) EXPECT_TRUE(reaped(pid)) << pid;
}

TEST_F(EditQueueTest, OnlyAPropertyWriteIsResentAfterTheHelperDiesMidReply) {
    PrimAtomicOperation add;
    add.kind = PrimOperationKind::add;
    add.parentPath = "/World";
    add.primName = "Box";
    add.primitiveKind = "Cube";
    // Setting a property twice gives the same value, so the write may be sent again after a lost
    // reply. A second add or undo could act twice if the first had been applied, so those are sent
    // once and reported as failed.
    const struct {
        AtomicOperation operation;
        std::string command;
        int sends;
        bool accepted;
    } rows[] = {
        {speed("5"), "component\t0\tset\t/World/Spinner\tScript\tspeed\t5", 2, true},
        {UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/Cube", "size", "2"},
         "usd-property\t0\tset\t/World/Cube\tsize\t2", 2, true},
        {add, "prims\t0\t1\tadd\t/World\tBox\tCube", 1, false},
        {HistoryAtomicOperation{HistoryOperationKind::undo}, "history\t0\tundo", 1, false},
    };
    mode("exit-mid-reply-once");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // The record is cleared so that the count covers this row alone. The .died file goes with
        // it, so that no row starts from what an earlier one left behind.
        std::filesystem::remove(record_);
        std::filesystem::remove(record_ + ".died");
        auto model = standinModel();
        model->queue(row.operation);
        model->submitNextOperation();
        waitForIdle(*model);
        const std::vector<std::string> lines = recorded("line:");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.command), row.sends);
        if (row.accepted) {
            // The first attempt ended without a complete reply, so this status can only come from
            // the second send.
            EXPECT_TRUE(showed("ok " + row.command));
        } else {
            // The exit status is named only when the helper is reaped within
            // the stop grace, which a loaded machine may not give.
            EXPECT_TRUE(showed("Live edit failed: The edit helper stopped before confirming the change "
                               "(helper exit status 9): fatal: lost the authoring service mid-reply") ||
                        showed("Live edit failed: The edit helper stopped before confirming the change: "
                               "fatal: lost the authoring service mid-reply"));
        }
    }
}

TEST_F(EditQueueTest, RepliesThatAreNoReplyFailAndTheQueueGoesOn) {
    for (const char* name : {"oversized", "nonjson", "empty"}) {
        SCOPED_TRACE(name);
        mode(name);
        std::filesystem::remove(record_);
        auto model = standinModel();
        model->queue(speed("1"));
        // The second edit is an asset removal with a key of its own, so it cannot replace the
        // first in the queue, and its command line is easy to count.
        model->queue(AssetAtomicOperation{AssetOperationKind::remove, "Tree", "", "", ""});
        model->submitNextOperation();
        waitForIdle(*model);
        EXPECT_TRUE(showedStartingWith("Live edit failed: "));
        const std::vector<std::string> lines = recorded("line:");
        // Exactly one: the bad reply to the first edit must not block this one, and its own bad
        // reply must not cause it to be sent again.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "asset\t0\tremove\tTree"), 1) << "the second edit is still sent";
    }
}

}  // namespace
}  // namespace tovel::editor

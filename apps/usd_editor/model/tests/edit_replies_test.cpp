// Replies to queued edits and their retries, through the model and the
// scripted stand-in helper: revisions stamped, "Already up to date", retries
// after 50 and then 100 ms with a fresh helper and a final third, a newer
// edit superseding a failed one, and the failure path of prim edits.

#include <gtest/gtest.h>

#include <set>

#include "apps/usd_editor/model/tests/scripted_helper_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint64_t kMs = 1'000'000;

AtomicOperation propertySet(const std::string& value) {
    UsdPropertyAtomicOperation operation;
    operation.kind = UsdPropertyOperationKind::set;
    operation.primPath = "/World/Cube";
    operation.propertyName = "visibility";
    operation.value = value;
    return operation;
}

AtomicOperation componentOperation(ComponentOperationKind kind) {
    ComponentAtomicOperation operation;
    operation.kind = kind;
    operation.entityPath = "/World/Cube";
    operation.componentType = "Light";
    operation.propertyName = "intensity";
    operation.value = "2";
    return operation;
}

class EditRepliesTest : public ScriptedHelperFixture {
protected:
    std::size_t count(const std::string& status) const {
        return static_cast<std::size_t>(std::count(statuses_.begin(), statuses_.end(), status));
    }
    void send(EditorModel& editor, const AtomicOperation& operation) {
        editor.queue(operation);
        editor.submitNextOperation();
    }
};

TEST_F(EditRepliesTest, AcceptedRepliesStampTheRevision) {
    const struct {
        std::uint64_t replied;
        std::uint64_t expected;
    } cases[] = {{0, 41}, {57, 57}, {12, 12}};  // even below the current one
    for (const auto& c : cases) {
        script({reply(true, c.replied, "Saved")});
        EditorModel& editor = model();
        send(editor, propertySet("invisible"));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_EQ(editor.revision(), c.expected) << c.replied;
        EXPECT_EQ(editor.status(), "Saved");
    }
}

TEST_F(EditRepliesTest, RejectionsByEditClass) {
    const struct {
        const char* name;
        AtomicOperation operation;
        std::string reply;
        const char* status;
    } cases[] = {
        {"already applied, any case", componentOperation(ComponentOperationKind::set),
         reply(false, 0, "Edit Did Not Change The Scene"), "Already up to date"},
        {"a component add is never retried", componentOperation(ComponentOperationKind::add),
         reply(false, 0, "transport closed"), "Live edit rejected: transport closed"},
        {"a property write without a transient word", propertySet("x"), reply(false, 40, "invalid value"),
         "Live edit rejected: invalid value"},
    };
    for (const auto& c : cases) {
        script({c.reply});
        std::filesystem::remove(recordFile());
        EditorModel& editor = model();
        send(editor, c.operation);
        ASSERT_TRUE(waitUntilSettled()) << c.name;
        EXPECT_EQ(editor.status(), c.status) << c.name;
        EXPECT_TRUE(editor.operationRetryAttempts().empty()) << c.name;
        EXPECT_EQ(commands().size(), 1u) << c.name;
    }
}

// A transient rejection is retried after 50 ms, then after 100 ms, each time
// with a fresh helper; the third rejection is final.
TEST_F(EditRepliesTest, TransientRejectionsRetryTwiceThenReport) {
    script({reply(false, 0, "Deadline exceeded"), reply(false, 0, "Deadline exceeded"),
            reply(false, 0, "Deadline exceeded")});
    EditorModel& editor = model();
    send(editor, propertySet("invisible"));
    ASSERT_TRUE(waitForStatus("Reconnecting live edit"));
    EXPECT_EQ(editor.operationRetryAttempts().begin()->second, 1);
    EXPECT_EQ(editor.pendingOperations().size(), 1u);
    scheduler_.advance(49 * kMs);
    EXPECT_EQ(commands().size(), 1u);
    scheduler_.advance(1 * kMs);
    ASSERT_TRUE(waitUntil([&] { return count("Reconnecting live edit") == 2; }));
    EXPECT_EQ(editor.operationRetryAttempts().begin()->second, 2);
    scheduler_.advance(99 * kMs);
    EXPECT_EQ(commands().size(), 2u);
    scheduler_.advance(1 * kMs);
    ASSERT_TRUE(waitForStatus("Live edit rejected: Deadline exceeded"));
    EXPECT_TRUE(editor.operationRetryAttempts().empty());
    EXPECT_EQ(commands().size(), 3u);
    EXPECT_GE(helperStarts(), 3u);  // a fresh helper for each retry
}

TEST_F(EditRepliesTest, ANewerEditOfTheSameTargetSupersedesTheRetry) {
    script({reply(false, 0, "connection reset"), reply(true, 41, "Saved")});
    EditorModel& editor = model();
    send(editor, propertySet("one"));
    editor.queue(propertySet("two"));  // waits behind the one in flight
    ASSERT_TRUE(waitForStatus("Publishing latest edit"));
    ASSERT_TRUE(waitForStatus("Saved"));
    EXPECT_FALSE(sawStatus("Reconnecting live edit"));
    EXPECT_TRUE(editor.operationRetryAttempts().empty());
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_NE(commands()[1].find("two"), std::string::npos);
    EXPECT_EQ(helperStarts(), 1u);  // no restart
}

// An enable and a set of a property named "enabled" share a key but not a
// class: the waiting set must not stand in for the failed enable.
TEST_F(EditRepliesTest, AWaitingEditOfAnotherClassDoesNotSupersedeTheRetry) {
    script({reply(false, 0, "connection reset"), reply(true, 41, "Enabled"), reply(true, 42, "Set")});
    EditorModel& editor = model();
    send(editor, ComponentAtomicOperation{ComponentOperationKind::enable, "/World/Cube", "Light", "", "false"});
    editor.queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Cube", "Light", "enabled", "1"});
    ASSERT_TRUE(waitForStatus("Reconnecting live edit"));
    EXPECT_FALSE(sawStatus("Publishing latest edit"));
    scheduler_.advance(50 * kMs);
    ASSERT_TRUE(waitForStatus("Set"));
    const Lines expected{"component\t40\tenable\t/World/Cube\tLight\tfalse",
                         "component\t40\tenable\t/World/Cube\tLight\tfalse",
                         "component\t41\tset\t/World/Cube\tLight\tenabled\t1"};
    EXPECT_EQ(commands(), expected);
}

// A queued prim edit shows at once, its path selected, before any answer.
TEST_F(EditRepliesTest, AQueuedPrimEditSelectsItsPathAtOnce) {
    script({reply(true, 41, "Renamed")});
    EditorModel& editor = model();
    editor.queue(primOp(PrimOperationKind::rename, "/World", "Crate", "/World/Box"));
    EXPECT_EQ(editor.session().selection().paths, Lines{"/World/Crate"});
    EXPECT_TRUE(std::any_of(editor.stage().prims.begin(), editor.stage().prims.end(),
                            [](const UsdPrimDetail& prim) { return prim.path == "/World/Crate"; }));
}

// The reply accepting a structural edit comes after the user has chosen
// another prim (a busy machine, a slow server): the user's choice stays.
// Without a newer choice the edit's own selection stays.
TEST_F(EditRepliesTest, AnAcceptingReplyKeepsASelectionMadeSinceTheEditWasShown) {
    const struct {
        const char* name;
        bool batch;
        PrimAtomicOperation operation;
        std::string chosenMeanwhile;
        Lines expected;
    } cases[] = {
        {"a queued add", false, primOp(PrimOperationKind::add, "/World", "Crate"), "/World/Lamp", {"/World/Lamp"}},
        {"a queued rename", false, primOp(PrimOperationKind::rename, "/World", "Crate", "/World/Box"), "/World/Cube",
         {"/World/Cube"}},
        {"a duplicate batch", true, primOp(PrimOperationKind::duplicate, "/World", "Box_1", "/World/Box"),
         "/World/Lamp", {"/World/Lamp"}},
        {"a delete batch", true, primOp(PrimOperationKind::delete_, "/World", "Box", "/World/Box"), "/World/Lamp",
         {"/World/Lamp"}},
        {"a queued add, nothing chosen since", false, primOp(PrimOperationKind::add, "/World", "Crate"), "",
         {"/World/Crate"}},
        {"a duplicate batch, nothing chosen since", true,
         primOp(PrimOperationKind::duplicate, "/World", "Box_1", "/World/Box"), "", {"/World/Box_1"}},
    };
    for (const auto& c : cases) {
        script({reply(true, 41, "Accepted")});
        EditorModel& editor = model();
        if (c.batch) {
            editor.submitPrimBatch({c.operation}, "edit", {});
        } else {
            send(editor, c.operation);
        }
        // Chosen before the reply is handled: it waits for this turn to end.
        if (!c.chosenMeanwhile.empty()) editor.select(c.chosenMeanwhile, false);
        ASSERT_TRUE(waitForStatus("Accepted")) << c.name;
        EXPECT_EQ(editor.session().selection().paths, c.expected) << c.name;
        EXPECT_EQ(editor.session().selection().primaryPath, c.expected.front()) << c.name;
    }
}

TEST_F(EditRepliesTest, APrimEditRejectedAtAMovedRevisionIsRetried) {
    script({reply(false, 45, "stale revision"), reply(true, 46, "Deleted")});
    EditorModel& editor = model();
    send(editor, primOp(PrimOperationKind::delete_, "/World", "Lamp", "/World/Lamp"));
    ASSERT_TRUE(waitForStatus("Reconnecting live edit"));
    scheduler_.advance(50 * kMs);
    ASSERT_TRUE(waitForStatus("Deleted"));
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[1].substr(0, 9), "prims\t45\t");
}

TEST_F(EditRepliesTest, BadRepliesFailTheEditAndReloadAPrimEdit) {
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"not JSON", "this is not json"},
        {"not a reply record", R"({"accepted":"yes"})"},
        {"over the reply limit", "OVERSIZED"},
        // The helper exits after the server may have applied the delete: no
        // resend, since the delete is not an idempotent write.
        {"helper exits", "EXIT 9"},
    };
    for (const auto& c : cases) {
        script({c.reply, reply(true, 41, "Deleted twice")});
        statuses_.clear();
        EditorModel& editor = model();
        const std::uint64_t generation = editor.refreshGeneration();
        send(editor, primOp(PrimOperationKind::delete_, "/World", "Lamp", "/World/Lamp"));
        EXPECT_TRUE(editor.optimisticOverlay().deletedPaths.contains("/World/Lamp")) << c.name;
        EXPECT_FALSE(editor.stageContainsPrim("/World/Lamp") && detailPaths(editor.stage()).size() == 4u) << c.name;
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(statuses_.begin(), statuses_.end(),
                               [](const std::string& s) { return s.rfind("Live edit failed: ", 0) == 0; });
        })) << c.name;
        EXPECT_TRUE(editor.optimisticOverlay().deletedPaths.empty()) << c.name;
        EXPECT_GT(editor.refreshGeneration(), generation) << c.name;
        EXPECT_EQ(commands().size(), 1u) << c.name;
        EXPECT_FALSE(sawStatus("Deleted twice")) << c.name;
        model_.reset();
        std::filesystem::remove(recordFile());
    }
}

// A simulation play held back for the edits waits for them to land; once
// one of them finally fails, the play is gone while the next edit is still
// queued. A held pause stays until the queue drains. Either way nothing
// starts or stops when it does.
TEST_F(EditRepliesTest, AFinalFailureDropsAHeldSimulationPlay) {
    const struct {
        const char* name;
        bool held;  // a play, or a pause
        std::string reply;
        const char* status;  // how the first edit ended
    } cases[] = {
        {"pause, rejected", false, reply(false, 0, "no such component"), "Live edit rejected: no such component"},
        {"pause, helper exits", false, "EXIT 9", "Live edit failed: "},
        {"play, rejected", true, reply(false, 0, "no such component"), "Live edit rejected: no such component"},
        {"play, helper exits", true, "EXIT 9", "Live edit failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script({c.reply, reply(true, 42, "Removed")});
        statuses_.clear();
        EditorModel& editor = model(stageOf({"/World", "/World/Lamp", "/World/Box"}, [](UsdPrimDetail& prim) {
            if (prim.path == "/World") return;
            UsdComponent light;
            light.type = "Light";
            prim.components = {light};
        }));
        EditorSelectionSnapshot selection;
        selection.entityPath = "/World/Lamp";
        selection.entityPaths = {"/World/Lamp", "/World/Box"};
        editor.session().inspector().setSceneSnapshot(selection);
        editor.setDeferredEditorSimulationPlaying(c.held);

        editor.removeComponent("Light");  // one edit per prim; the first goes out at once
        ASSERT_TRUE(editor.submitInFlight());
        // The second waits behind an added layer until the first has ended.
        editor.editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(statuses_.begin(), statuses_.end(),
                               [&](const std::string& s) { return s.rfind(c.status, 0) == 0; });
        }));
        ASSERT_EQ(editor.pendingOperations().size(), 1u);
        if (c.held) {
            EXPECT_FALSE(editor.deferredEditorSimulationPlaying().has_value());
        } else {
            EXPECT_EQ(editor.deferredEditorSimulationPlaying(), std::optional<bool>(false));
        }

        editor.editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::nullopt);
        editor.submitNextOperation();
        ASSERT_TRUE(waitForStatus("Removed"));
        ASSERT_TRUE(waitUntilSettled());
        const EditorSimulationSnapshot& simulation = editor.simulationPresentation().snapshot();
        EXPECT_EQ(simulation.state, EditorSimulationState::stopped);
        EXPECT_EQ(simulation.commandSerial, 0u);
        EXPECT_FALSE(editor.deferredEditorSimulationPlaying().has_value());
        model_.reset();
        std::filesystem::remove(recordFile());
    }
}

TEST_F(EditRepliesTest, AFailedPropertyWriteIsRetried) {
    script({"EXIT 9", "EXIT 9", reply(true, 41, "Saved")});
    EditorModel& editor = model();
    send(editor, propertySet("invisible"));
    // The helper connection itself resends once after the exit; the second
    // exit reaches the reply handling, which retries.
    ASSERT_TRUE(waitForStatus("Reconnecting live edit"));
    scheduler_.advance(50 * kMs);
    ASSERT_TRUE(waitForStatus("Saved"));
    EXPECT_EQ(commands().size(), 3u);
}

// A Store mesh bought by its URI is registered by the applier, which writes
// its pointer file into the project's Assets/Store; nothing else tells the
// editor of that file, so once the edit is accepted the project's asset
// list (here the real local folder listing) is read again and shows it.
TEST_F(EditRepliesTest, AStoreMeshBoughtByItsURIJoinsTheProjectAssetList) {
    namespace fs = std::filesystem;
    const fs::path project = folder_.path() / "Garden.tovelproject";
    fs::create_directories(project / "Scenes");
    std::ofstream(project / "project.json") << "{}";
    EditorConfiguration configuration = this->configuration();
    configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
    configuration.projectPath = project.string();
    configuration.scenePath = (project / "Scenes" / "Main.usda").string();
    model_ = makeModel(configuration);
    QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
    auto snapshot = std::make_shared<EditorClientDocumentSnapshot>();
    snapshot->storeItemsByURI["tovel-store://mesh/card"] =
        StoreCatalogItem{"tovel-store://mesh/card", "Card", "mesh", "", std::nullopt, 0.0};
    model_->clientDocument().publish(snapshot, true, true);
    const auto listed = [this](const std::string& path) {
        const auto& assets = model_->projectAssets();
        return std::any_of(assets.begin(), assets.end(), [&](const ProjectAssetItem& item) { return item.path == path; });
    };
    model_->refreshProjectData(false);
    ASSERT_FALSE(listed("Assets/Store/Card.tovelstoremesh"));

    // What the applier leaves while it registers the mesh.
    fs::create_directories(project / "Assets" / "Store");
    std::ofstream(project / "Assets" / "Store" / "Card.tovelstoremesh")
        << "{\n  \"kind\": \"store-mesh-preview\",\n  \"source\": \"tovel-store://mesh/card\"\n}\n";
    script({reply(true, 41, "asset operations applied")});
    model_->buyStoreCartItems({CartItem{"tovel-store://mesh/card", "Card", "mesh", 0.0, {}}});
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_NE(commands()[0].find("tovel-store://mesh/card"), std::string::npos) << commands()[0];
    EXPECT_TRUE(listed("Assets/Store/Card.tovelstoremesh"));

    // Only what makes the applier write the file reads the list again: it
    // takes no kind as a mesh, and only the spellings "mesh" and "Mesh"; a
    // source is a Store URI as it stands.
    const struct {
        const char* name;
        AssetAtomicOperation operation;
        bool writes;
    } registrations[] = {
        {"copied file", {AssetOperationKind::replace, "Rock", "mesh", "../Assets/Models/Rock.obj", "tovel-store://rock"},
         false},
        {"Store sound", {AssetOperationKind::replace, "Beep", "sound", "tovel-store://sound/beep", ""}, false},
        {"Store mesh", {AssetOperationKind::replace, "Card", "Mesh", "tovel-store://mesh/card", ""}, true},
        {"no kind", {AssetOperationKind::replace, "Card", "", "tovel-store://mesh/card", ""}, true},
        {"kind the applier does not read", {AssetOperationKind::replace, "Card", "MESH", "tovel-store://mesh/card", ""},
         false},
        {"padded source", {AssetOperationKind::replace, "Card", "mesh", " tovel-store://mesh/card", ""}, false},
        {"removal", {AssetOperationKind::remove, "Card", "mesh", "tovel-store://mesh/card", ""}, false},
    };
    for (const auto& row : registrations) {
        EXPECT_EQ(writesStoreMeshPointerFile(row.operation), row.writes) << row.name;
    }
}

}  // namespace
}  // namespace tovel::editor

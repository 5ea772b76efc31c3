// What a refreshed stage does to drafts and to the overlay of assumed
// structural edits: drafts read from the stage (kept when asked), queued
// writes laid back as drafts and live previews, the overlay pruned by the
// incoming revision and replayed in the order the edits were made.

#include <gtest/gtest.h>

#include <random>

#include "apps/usd_editor/model/refresh/draft_restore.hpp"
#include "apps/usd_editor/model/refresh/overlay_replay.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

UsdPrimDetail entity(std::string path, std::string type, std::string property, std::string value) {
    UsdPrimDetail prim;
    prim.path = path;
    prim.entityPath = std::move(path);
    UsdComponent component;
    component.type = std::move(type);
    component.properties.push_back(ComponentProperty{});
    component.properties.back().name = std::move(property);
    component.properties.back().value = std::move(value);
    prim.components.push_back(std::move(component));
    return prim;
}

// The braces fill the operation in member order: kind, entity, type, property, value. Four of the
// five are strings, so two swapped arguments would still compile.
ComponentAtomicOperation write(ComponentOperationKind kind, std::string entity, std::string type,
                               std::string property, std::string value) {
    return {kind, std::move(entity), std::move(type), std::move(property), std::move(value)};
}

class DraftRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    ManualMonotonicClock clock_;
    // Built from clock_, so clock_ has to stay declared above it: members are initialised in
    // declaration order and destroyed in the reverse.
    ManualScheduler scheduler_{clock_};
};

TEST_F(DraftRestoreTest, DraftsFollowTheStageAndKeepWhatIsEditedWhenAsked) {
    StageInspection stage;
    // Three cases in one stage: an ordinary entity, the world's settings, and an entity with an
    // empty path. The exact comparison at the end of the test shows that the empty path yields no
    // drafts.
    stage.prims = {entity("/World/Spinner", "Script", "speed", "1"), entity("/World", "WorldSettings", "gravity", "9.8"),
                   entity("", "Script", "speed", "5")};
    DraftsStore drafts;
    drafts.setDraft("/World/Spinner", "Script", "speed", "3");
    drafts.setDraft("/World/Old", "Light", "intensity", "2");
    // Keeping drafts means two things here: the typed 3 wins over the stage's 1, and the draft of
    // /World/Old survives although the stage has no such prim.
    syncDraftsFromStage(drafts, stage, true);
    EXPECT_EQ(drafts.drafts().at("/World/Spinner").at("Script").at("speed"), "3");
    EXPECT_EQ(drafts.drafts().at("/World/Old").at("Light").at("intensity"), "2");
    EXPECT_EQ(drafts.worldDrafts(), (WorldDrafts{{"gravity", "9.8"}}));
    EXPECT_EQ(drafts.drafts().count("/World"), 0u);  // world settings live apart
    // Without keeping, the stage alone decides: speed goes back to 1 and /World/Old disappears.
    // The whole map is compared, so a leftover entry would fail too.
    syncDraftsFromStage(drafts, stage, false);
    EXPECT_EQ(drafts.drafts(), (ComponentDrafts{{"/World/Spinner", {{"Script", {{"speed", "1"}}}}}}));
}

// A refresh reads again only the prims changed since the last read and the
// entities whose drafts were written since. Over random stage changes
// (values changed, prims added and removed, the world's settings changed)
// and draft writes (values typed, drafts dropped or replaced, all cleared),
// each read must leave the drafts a full read leaves: the stage's values,
// under the drafts held when they are kept.
TEST_F(DraftRestoreTest, AReadOfWhatChangedEqualsAFullReadAfterAnyChanges) {
    // The fixed seed makes each run of one build take the same steps, so a failing step number can
    // be reached again.
    std::mt19937 random(7);
    // Gives 0 to n - 1. n must be above zero, since the remainder by zero is undefined; the
    // callers below see to that.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // 200 prims draw from 300 names, so some paths repeat and others have no prim. Repeats test
    // that the later prim wins, and free names give drafts for entities the stage lacks.
    const auto name = [&] { return "/World/E" + std::to_string(pick(300)); };
    const std::vector<std::string> types{"Transform", "Script"};
    const std::vector<std::string> properties{"position", "speed", "scale"};
    StageInspection stage;
    for (int i = 0; i < 200; ++i) stage.prims.push_back(entity(name(), types[pick(2)], properties[pick(3)], "0"));
    stage.prims.push_back(entity("/World", "WorldSettings", "gravity", "9.8"));
    DraftsStore drafts;
    // A first read before the loop, so that the steps start from drafts that match the stage.
    syncDraftsFromStage(drafts, stage, false);
    int incremental = 0;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        // Seven of the eight outcomes change something and only 7 reaches the default branch,
        // which reads and compares. That makes about 1500 / 8 = 187 reads, with some seven changes
        // on average piled up before each.
        switch (pick(8)) {
            case 0:
            case 1: {  // a value changed on the server
                UsdPrimDetail& prim = stage.prims.edit(pick(static_cast<int>(stage.prims.size())));
                prim.components.front().properties.front().value = std::to_string(step);
                // One time in three the prim also gains a component, which may repeat a type it
                // already has, so properties of two components must merge under one type. On
                // /World it becomes an ordinary draft, as only WorldSettings counts as world
                // settings.
                if (pick(3) == 0) prim.components.push_back(entity("", types[pick(2)], "extra", "x").components.front());
                break;
            }
            case 2: stage.prims.push_back(entity(name(), types[pick(2)], properties[pick(3)], "n")); break;
            case 3: {
                // The path is copied because eraseIf removes the very prim it was read from. Each
                // prim that shares the path goes with it. /World is spared, so the list cannot
                // become empty and the picks by its size stay valid.
                const std::string gone = stage.prims[pick(static_cast<int>(stage.prims.size()))].path;
                if (gone != "/World") stage.prims.eraseIf([&](const UsdPrimDetail& prim) { return prim.path == gone; });
                break;
            }
            case 4:
                // One write in four goes to the world's settings. The others may name an entity
                // that is not in the stage, whose draft must then last through the reads that keep
                // drafts.
                if (pick(4) == 0) drafts.setWorldDraft("gravity", "typed" + std::to_string(step));
                else drafts.setDraft(name(), types[pick(2)], properties[pick(3)], "typed" + std::to_string(step));
                break;
            case 5: {  // a draft held dropped, or its component's drafts replaced
                // Leaves the step without a change when there are no drafts, since pick(0) would
                // divide by zero.
                if (drafts.drafts().empty()) break;
                auto held = drafts.drafts().begin();
                std::advance(held, pick(static_cast<int>(drafts.drafts().size())));
                // Takes the first type of the chosen entity, and below the first property of that
                // type. Both need the store to hold no entity without types and no type without
                // properties.
                const auto& [type, values] = *held->second.begin();
                if (pick(2) == 0) {
                    drafts.removeDrafts({held->first}, type, values.begin()->first);
                } else {
                    // Half of these replacements pass an empty map, which takes the component's
                    // drafts away. The others leave a single scale value that may not have been
                    // there before.
                    drafts.replaceComponentDrafts(held->first, type,
                                                  pick(2) == 0 ? std::map<std::string, std::string>{}
                                                               : std::map<std::string, std::string>{{"scale", "r"}});
                }
                break;
            }
            // Clears both kinds of drafts in about one step of 80, some 19 times over the run, so
            // that a read also has to rebuild everything from nothing.
            case 6: if (pick(10) == 0) { drafts.setDrafts(ComponentDrafts{}); drafts.setWorldDrafts({}); } break;
            default: {
                // Four reads in five keep the held drafts, and the fifth lets the stage overwrite
                // them.
                const bool keep = pick(5) != 0;
                ComponentDrafts expected;
                WorldDrafts expectedWorld;
                // The expected drafts are worked out anew from the whole stage in prim order. With
                // two prims of the same path, type and property, the later assignment stands.
                for (const UsdPrimDetail& prim : stage.prims) {
                    for (const UsdComponent& component : prim.components) {
                        for (const ComponentProperty& property : component.properties) {
                            if (prim.entityPath == "/World" && component.type == "WorldSettings") {
                                expectedWorld[property.name] = property.value;
                            } else {
                                expected[prim.entityPath][component.type][property.name] = property.value;
                            }
                        }
                    }
                }
                // Held drafts are laid over the stage's values, so they win. They have to be
                // gathered before the sync below, which rewrites the store they come from.
                if (keep) {
                    for (const auto& [entity, byType] : drafts.drafts()) {
                        for (const auto& [type, values] : byType) {
                            for (const auto& [property, value] : values) expected[entity][type][property] = value;
                        }
                    }
                    for (const auto& [property, value] : drafts.worldDrafts()) expectedWorld[property] = value;
                }
                // Asked before the sync, so it tells what this read starts from and not what it
                // leaves behind.
                if (drafts.readFrom()) ++incremental;
                syncDraftsFromStage(drafts, stage, keep);
                // An ASSERT and not an EXPECT: once the drafts differ, later steps would build on
                // them and fail for the same cause. The trace names the step.
                ASSERT_EQ(drafts.drafts(), expected);
                ASSERT_EQ(drafts.worldDrafts(), expectedWorld);
            }
        }
    }
    // Guards the test itself. If the reads were all full ones, the comparisons above would still
    // pass and prove nothing about reading only the changes.
    EXPECT_GT(incremental, 20);
}

TEST_F(DraftRestoreTest, QueuedWritesComeBackAsDraftsAndPreviews) {
    DraftsStore drafts;
    LivePropertyPreviewStore previews(scheduler_, clock_);
    // The list is in queue order and speed occurs twice, so the later 6 must replace the 4. The
    // add has no property value to show, and the write to the plain USD property is not a
    // component draft; neither leaves a trace below.
    const std::vector<AtomicOperation> pending{
        write(ComponentOperationKind::set, "/World/Spinner", "Script", "speed", "4"),
        write(ComponentOperationKind::add, "/World/Spinner", "Light", "", ""),
        write(ComponentOperationKind::set, "/World", "WorldSettings", "gravity", "3.7"),
        write(ComponentOperationKind::set, "/World/Spinner", "Script", "speed", "6"),
        UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/Cube", "size", "2"},
    };
    // Gizmo writes come in a map of their own. This one is a reset, yet its value is expected back
    // as a draft and a preview just like that of a set.
    const std::map<std::string, ComponentAtomicOperation> gizmo{
        {"k", write(ComponentOperationKind::reset, "/World/Cube", "Transform", "position", "1,2,3")}};
    restoreQueuedPropertyDraftsAfterRefresh(drafts, previews, pending, gizmo);
    EXPECT_EQ(drafts.drafts(), (ComponentDrafts{{"/World/Spinner", {{"Script", {{"speed", "6"}}}}},
                                                {"/World/Cube", {{"Transform", {{"position", "1,2,3"}}}}}}));
    EXPECT_EQ(drafts.worldDrafts(), (WorldDrafts{{"gravity", "3.7"}}));
    // Previews are keyed entity|type|property. The world's settings are previewed under /World in
    // the same map, while their drafts are stored apart.
    EXPECT_EQ(previews.values(),
              (std::map<std::string, std::string>{{"/World/Spinner|Script|speed", "6"},
                                                  {"/World|WorldSettings|gravity", "3.7"},
                                                  {"/World/Cube|Transform|position", "1,2,3"}}));
}

// A rename or a deletion names its target in source. The add edits below leave it empty and give
// the new prim by parent and name.
PrimAtomicOperation primEdit(PrimOperationKind kind, std::string parent, std::string name, std::string source = "") {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.parentPath = std::move(parent);
    operation.primName = std::move(name);
    operation.sourcePath = std::move(source);
    return operation;
}

TEST_F(DraftRestoreTest, TheOverlayReplaysWhatTheRevisionDoesNotCoverInRecordedOrder) {
    // Entries accepted at 12 are replayed for 11 and dropped for 12, while the insert of C and the
    // move, which have no accepted revision, stay in both. With no incoming revision the accepted
    // insert and deletion are replayed, but the instanceable override is not.
    const struct {
        std::optional<std::uint64_t> incoming;
        std::vector<std::string> calls;
    } rows[] = {
        {11, {"insert /World/C", "insert /World/A", "move /World/A -> /World/B", "remove /World/Gone",
              "instanceable /World/I true"}},
        {12, {"insert /World/C", "move /World/A -> /World/B"}},
        {std::nullopt, {"insert /World/C", "insert /World/A", "move /World/A -> /World/B", "remove /World/Gone"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.incoming ? std::to_string(*row.incoming) : "none");
        OptimisticOverlay overlay;
        // C is recorded before A on purpose: a replay sorted by path would insert A first and fail
        // the comparison.
        overlay.record(primEdit(PrimOperationKind::add, "/World", "C"), "/World/C");
        overlay.record(primEdit(PrimOperationKind::add, "/World", "A"), "/World/A");
        overlay.record(primEdit(PrimOperationKind::rename, "/World", "B", "/World/A"), "/World/B");
        overlay.record(primEdit(PrimOperationKind::delete_, "/World", "", "/World/Gone"), "/World/Gone");
        // A deletion of /World and one with an empty path are recorded as well, yet no row expects
        // a remove call for either.
        overlay.record(primEdit(PrimOperationKind::delete_, "", "", "/World"), "/World");
        overlay.record(primEdit(PrimOperationKind::delete_, "", "", ""), "");
        PrimAtomicOperation instanced = primEdit(PrimOperationKind::setInstanceable, "", "", "/World/I");
        instanced.instanceable = true;
        overlay.record(instanced, "/World/I");
        // Accepted at 12: the add of A, the deletion and the override.
        overlay.insertedPaths.at("/World/A").acknowledgedRevision = 12;
        // Deletions map the path straight to the accepted revision, whereas insertions and
        // overrides keep it in a member. at() throws if record() made no entry, so a missing one
        // does not pass unnoticed.
        overlay.deletedPaths.at("/World/Gone") = 12;
        overlay.instanceableOverrides.at("/World/I").acknowledgedRevision = 12;

        std::vector<std::string> calls;
        // The callbacks append to one list, which makes the order between inserts, moves, removals
        // and overrides comparable, and not just the order within one kind.
        OverlayReplayMirror mirror;
        mirror.insertPrim = [&](const PrimAtomicOperation& operation) {
            calls.push_back("insert " + operation.createdPath());
        };
        mirror.movePrim = [&](const std::string& source, const std::string& parent, const std::string& name) {
            calls.push_back("move " + source + " -> " + parent + "/" + name);
        };
        mirror.removePrim = [&](const std::string& path) { calls.push_back("remove " + path); };
        mirror.applyInstanceableOverride = [&](const std::string& path, bool flag) {
            calls.push_back("instanceable " + path + (flag ? " true" : " false"));
        };
        // The replay also prunes the overlay, which is why each row records a fresh one.
        applyOptimisticStructuralOverlay(overlay, row.incoming, mirror);
        EXPECT_EQ(calls, row.calls);
    }
}

}  // namespace
}  // namespace tovel::editor

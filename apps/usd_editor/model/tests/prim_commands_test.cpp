// Prim structure commands: what each command builds and hands to the batch
// or the queue, the labels and selections, and every refusal text.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/edits/prim_commands.hpp"
#include "apps/usd_editor/model/tests/edits_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

// Makes a prim that need not be on the shown stage, for the selections that the stage from SetUp
// does not offer.
UsdPrimDetail detail(const std::string& path, const std::string& parent, std::vector<std::string> badges,
                     const std::string& entityPath) {
    UsdPrimDetail prim;
    prim.path = path;
    prim.parent = parent;
    prim.badges = std::move(badges);
    prim.entityPath = entityPath;
    return prim;
}

// The three arguments of one call to the batch hook, copied so that they can be checked after the
// command has returned.
struct SentBatch {
    std::vector<PrimAtomicOperation> operations;
    std::string label;
    Lines selectAfter;
};

// The hooks record instead of sending, so no reply ever comes and the stage does not catch up with
// a batch. Deletes, duplicates and moves arrive in batches_, renames and instancing changes in
// queued_.
class PrimCommandsTest : public EditsFixture {
protected:
    void SetUp() override {
        EditsFixture::SetUp();
        // The hooks are given by position: batch, queue, submit, instanced push. The queue hook
        // takes the prim alternative with std::get, which throws if a command queues another kind
        // of operation.
        commands_.setHooks(PrimCommands::Hooks{
            [this](const std::vector<PrimAtomicOperation>& operations, const std::string& label, const Lines& after) {
                batches_.push_back({operations, label, after});
            },
            [this](const AtomicOperation& operation) { queued_.push_back(std::get<PrimAtomicOperation>(operation)); },
            [this] { ++submits_; },
            [this] { ++instancedPushes_; }});
        // Answers within the call, so renamePrim has run to its end when it returns. An empty
        // optional plays the cancelled prompt.
        commands_.setRenamePrompt([this](const std::string& current, auto completion) {
            promptedWith_ = current;
            completion(answer_);
        });
        // The names are chosen to collide: Lamp_1 is in the way of a copy of Lamp, and the
        // lower-case box in the way of C/Box when it moves up. Leaf is marked as the content of
        // the instance Tree. There are eleven prims in all.
        showStage(stageOf({"/World", "/World/Cube", "/World/Lamp", "/World/Lamp_1", "/World/A", "/World/A/B", "/World/C",
                           "/World/Tree", "/World/Tree/Leaf", "/World/box", "/World/C/Box"},
                          [](UsdPrimDetail& d) {
                              if (d.path == "/World/Tree") d.instanceable = true;
                              if (d.path == "/World/Tree/Leaf") d.instanceProxy = true;
                          }));
    }
    Lines names(const std::vector<PrimAtomicOperation>& operations) {
        Lines out;
        for (const PrimAtomicOperation& operation : operations) out.push_back(operation.primName);
        return out;
    }

    // Built from members of the base fixture, which C++ constructs before the members of this
    // class.
    PrimCommands commands_{{session_, status_}, {selection_, gates_, naming_, mirror_}};
    std::vector<SentBatch> batches_;
    std::vector<PrimAtomicOperation> queued_;
    int submits_ = 0;
    int instancedPushes_ = 0;
    std::optional<std::string> answer_;
    std::string promptedWith_;
};

TEST_F(PrimCommandsTest, NewPrimsGoBesideTheSelectedPrim) {
    // A new prim goes under the parent of the selected one, but never above /World: a top-level
    // prim and /World itself both give /World. A component prim stands for its entity, so for the
    // Light the entity is /World/A/B and the answer is that entity's parent, /World/A.
    const struct {
        const char* name;
        std::optional<UsdPrimDetail> selected;
        const char* parent;
    } cases[] = {
        {"nothing selected", std::nullopt, "/World"},
        {"a prim under /World", *selection_.prim("/World/Cube"), "/World"},
        {"a nested prim", *selection_.prim("/World/A/B"), "/World/A"},
        {"a top-level prim", detail("/Cube", "/", {}, ""), "/World"},
        {"/World itself", *selection_.prim("/World"), "/World"},
        {"a component prim of an entity",
         detail("/World/A/B/TovelComponents/Light", "/World/A/B/TovelComponents", {"component"}, "/World/A/B"),
         "/World/A"},
    };
    for (const auto& c : cases) {
        // The snapshot has to be handed over with the serial of the selection it belongs to, so
        // the selection is made first.
        const std::uint64_t serial = session_.applySceneSelection(c.selected ? c.selected->path : "", {}, false);
        EditorSelectionSnapshot snapshot;
        snapshot.prim = c.selected;
        session_.replaceSceneSelectionSnapshot(snapshot, serial);
        EXPECT_EQ(commands_.addPrimParentPath(), c.parent) << c.name;
    }
}

TEST_F(PrimCommandsTest, DeleteActsOnTheSelectionWhenTheRowIsSelected) {
    // C is part of the selection, so deleting its row takes Cube along in one batch. Lamp is
    // outside it and goes alone, with its path in the label instead of a count.
    select({"/World/Cube", "/World/C"});
    commands_.deletePrim("/World/C");
    commands_.deletePrim("/World/Lamp");
    ASSERT_EQ(batches_.size(), 2u);
    EXPECT_EQ(batches_[0].label, "delete 2 prims");
    EXPECT_EQ(batches_[0].operations[1].sourcePath, "/World/C");
    EXPECT_EQ(batches_[0].operations[1].primitiveKind, "delete");
    EXPECT_TRUE(batches_[0].selectAfter.empty());
    EXPECT_EQ(batches_[1].label, "delete /World/Lamp");

    // The rows run in order, and the last two set a selection of their own. /World is selected but
    // not editable, so that row counts as having nothing to delete. A missing prim and the
    // contents of an instance are refused with different texts.
    const struct {
        const char* name;
        std::function<void()> command;
        const char* status;
    } refusals[] = {
        {"delete /World", [&] { commands_.deletePrim("/World"); }, "Cannot delete /World"},
        {"delete inside an instance", [&] { commands_.deletePrim("/World/Tree/Leaf"); },
         "Part of an instance \xe2\x80\x94 disable Instance on Tree to edit"},
        {"duplicate a missing prim", [&] { commands_.duplicatePrim("/World/Nope"); }, "Cannot duplicate /World/Nope"},
        {"rename /World", [&] { commands_.renamePrim("/World"); }, "Cannot rename /World"},
        {"delete an empty selection", [&] { select({"/World"}); commands_.deleteSelectedPrims(); },
         "No editable prim selected"},
        {"duplicate an instance's contents", [&] { select({"/World/Tree/Leaf"}); commands_.duplicateSelectedPrims(); },
         "Part of an instance \xe2\x80\x94 disable Instance on Tree to edit"},
    };
    for (const auto& c : refusals) {
        c.command();
        EXPECT_EQ(status_.status(), c.status) << c.name;
    }
    // Still the two batches from the deletes above: no refusal sent one.
    EXPECT_EQ(batches_.size(), 2u);
}

TEST_F(PrimCommandsTest, DuplicatesReserveTheirNamesUntilTheStageShowsThem) {
    // The stage never shows Cube_1 here, so the second call can only avoid that name through the
    // pending duplicate paths.
    commands_.duplicatePrim("/World/Cube");
    commands_.duplicatePrim("/World/Cube");
    // Both sources have the base name Lamp. Lamp_1 exists, so the first copy becomes Lamp_2; that
    // name is then reserved within the batch, and the copy of Lamp_1 becomes Lamp_3.
    select({"/World/Lamp", "/World/Lamp_1"});
    commands_.duplicateSelectedPrims();
    ASSERT_EQ(batches_.size(), 3u);
    EXPECT_EQ(names(batches_[0].operations), Lines{"Cube_1"});
    EXPECT_EQ(names(batches_[1].operations), Lines{"Cube_2"});
    EXPECT_EQ(batches_[1].label, "duplicate /World/Cube");
    EXPECT_EQ(batches_[1].selectAfter, Lines{"/World/Cube_2"});
    EXPECT_EQ(names(batches_[2].operations), (Lines{"Lamp_2", "Lamp_3"}));
    EXPECT_EQ(batches_[2].label, "duplicate 2 prims");
    // One path from each Cube call and two from the Lamp batch.
    EXPECT_EQ(naming_.pendingDuplicatePrimPaths().size(), 4u);
}

TEST_F(PrimCommandsTest, OneViewportDragDuplicatesOnce) {
    const std::optional<std::string> first = commands_.viewportDuplicatePath("/World/Cube", "drag-1");
    // A repeated drag id returns the path of the first call and sends no further batch, so a drag
    // may ask as often as it likes.
    EXPECT_EQ(commands_.viewportDuplicatePath("/World/Cube", "drag-1"), first);
    EXPECT_EQ(commands_.viewportDuplicatePath("/World/Cube", "drag-1"), first);
    EXPECT_EQ(first, "/World/Cube_1");
    EXPECT_EQ(batches_.size(), 1u);
    EXPECT_EQ(batches_[0].label, "duplicate /World/Cube");
    // An empty id matches no earlier drag: each such call makes a new copy, here Cube_2 because
    // Cube_1 is still pending.
    EXPECT_EQ(commands_.viewportDuplicatePath("/World/Cube", ""), "/World/Cube_2");
    EXPECT_EQ(commands_.viewportDuplicatePath("/World/Tree/Leaf", "drag-2"), std::nullopt);
    EXPECT_EQ(status_.status(), "Cannot duplicate /World/Tree/Leaf");
}

TEST_F(PrimCommandsTest, RenameAnswers) {
    // The answer is trimmed before it is sanitised, so " !" becomes "_" while spaces alone leave
    // an empty name and are refused. Sanitising works on bytes: in "Kiste \xc3\xa4" the space and
    // the two bytes of the letter give three underscores. Siblings are compared without regard to
    // case, but the prim itself is left out, so Cube may become cUBE.
    const struct {
        const char* name;
        std::optional<std::string> answer;
        const char* queuedName;  // "" when nothing is queued
        const char* status;
    } cases[] = {
        {"trimmed and sanitised", "  my cube  ", "my_cube", ""},
        {"leading digit", "3D", "_3D", ""},
        {"letters outside ASCII are saved as underscores", "Kiste \xc3\xa4", "Kiste___", ""},
        {"existing sibling", "Lamp", "", "Name already exists: Lamp"},
        {"sibling in another letter case", "BOX", "", "Name already exists: BOX"},
        {"its own name in another case", "cUBE", "cUBE", ""},
        {"same name", "Cube", "", ""},
        {"nothing left", " !", "_", ""},
        {"only spaces", "   ", "", "Prim name cannot be empty"},
        {"cancelled", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        queued_.clear();
        submits_ = 0;
        // Several rows expect an empty status, which a text left by the row before would spoil.
        status_.setStatus("");
        answer_ = c.answer;
        commands_.renamePrim("/World/Cube");
        EXPECT_EQ(promptedWith_, "Cube") << c.name;
        EXPECT_EQ(status_.status(), c.status) << c.name;
        // Such rows end here, as there is no queued operation to look at.
        if (*c.queuedName == '\0') {
            EXPECT_TRUE(queued_.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(queued_.size(), 1u) << c.name;
        EXPECT_EQ(queued_[0].kind, PrimOperationKind::rename) << c.name;
        EXPECT_EQ(queued_[0].primName, c.queuedName) << c.name;
        EXPECT_EQ(queued_[0].parentPath, "/World") << c.name;
        EXPECT_EQ(queued_[0].sourcePath, "/World/Cube") << c.name;
        EXPECT_EQ(submits_, 1) << c.name;
    }
}

TEST_F(PrimCommandsTest, MovesNameThePrimAsTheServerWillSaveIt) {
    // A child whose ancestor also moves is dropped, since it travels with it: A and A/B give one
    // move. Names taken at the target get a plain number, without the underscore that duplicates
    // have. A prim dropped onto its own parent meets its own name, so Cube becomes Cube2, and Box
    // meets box and becomes Box2.
    const struct {
        const char* name;
        Lines sources;
        const char* target;
        Lines created;
        const char* label;
        const char* status;
    } cases[] = {
        {"a prim and its child", {"/World/A", "/World/A/B"}, "/World/C", {"/World/C/A"}, "move /World/A", ""},
        {"into its own subtree", {"/World/A"}, "/World/A/B", {}, "", "No editable prims to move"},
        {"into an instance", {"/World/A"}, "/World/Tree", {}, "",
         "Can't add inside an instance \xe2\x80\x94 disable Instance on Tree first"},
        {"onto a missing prim", {"/World/A"}, "/World/Nope", {}, "", "Drop prims onto scene prims"},
        {"onto its own parent", {"/World/Cube"}, "/World", {"/World/Cube2"}, "move /World/Cube", ""},
        {"a sibling differs only in case", {"/World/C/Box"}, "/World", {"/World/Box2"}, "move /World/C/Box", ""},
        {"two at once", {"/World/Cube", "/World/Lamp"}, "/World/C", {"/World/C/Cube", "/World/C/Lamp"},
         "move 2 prims", ""},
    };
    for (const auto& c : cases) {
        batches_.clear();
        status_.setStatus("");
        commands_.reparentPrims(c.sources, c.target);
        EXPECT_EQ(status_.status(), c.status) << c.name;
        // An empty list of created paths marks a row that must be refused without a batch.
        if (c.created.empty()) {
            EXPECT_TRUE(batches_.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(batches_.size(), 1u) << c.name;
        EXPECT_EQ(batches_[0].selectAfter, c.created) << c.name;
        EXPECT_EQ(batches_[0].label, c.label) << c.name;
        EXPECT_EQ(batches_[0].operations[0].kind, PrimOperationKind::reparent) << c.name;
    }
}

TEST_F(PrimCommandsTest, InstancingChangesTheMirrorAndQueues) {
    // Cleared so that the empty status below proves that the call on /World is ignored without a
    // message.
    status_.setStatus("");
    commands_.setPrimInstanceable("/World", true);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(status_.status(), "");
    commands_.setPrimInstanceable("/World/A", true);
    ASSERT_EQ(queued_.size(), 1u);
    EXPECT_EQ(queued_[0].kind, PrimOperationKind::setInstanceable);
    // The parent and the name are fixed fillers for this kind of edit, not those of /World/A.
    EXPECT_EQ(queued_[0].parentPath, "/");
    EXPECT_EQ(queued_[0].primName, "_");
    EXPECT_TRUE(queued_[0].instanceable);
    // One push, from /World/A; the ignored call on /World made none.
    EXPECT_EQ(instancedPushes_, 1);
    EXPECT_EQ(detailPaths(stageStore_.stage()).size(), 10u);  // /World/A/B went with the instance
}

}  // namespace
}  // namespace tovel::editor

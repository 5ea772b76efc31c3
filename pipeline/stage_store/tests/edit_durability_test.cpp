// Edits made durable by the edit layer's log rather than a whole save: what
// a killed process acknowledged comes back at the next open, a flush writes
// the text a save after every edit would have, and readers meet every edit.

#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tovel {
namespace {

using usd::GfVec3d;

// An Add passes the new prim's name and leaves source empty; a Delete passes an empty name and the
// prim's full path in source. The primitive kind is filled in as "cube" whatever the kind.
PrimOperation prim_op(PrimOperation::Kind kind, std::string name, std::string source = {}) {
    PrimOperation operation;
    operation.kind = kind;
    operation.prim_name = std::move(name);
    operation.primitive_kind = "cube";
    operation.source_path = std::move(source);
    return operation;
}

// Fills just the path, the name and the numbers; the other fields keep the defaults of a fresh
// operation. Three numbers make a vector value, as the xformOp:translate cases use it.
UsdPropertyOperation property_set(std::string prim, std::string name, std::vector<double> numbers) {
    UsdPropertyOperation operation;
    operation.prim_path = std::move(prim);
    operation.property_name = std::move(name);
    operation.number_values = std::move(numbers);
    return operation;
}

using Edit = std::function<bool(const UsdStageStore&, const std::string& scene)>;

// The edits run in order on one scene and each must be accepted. The text in what goes into the
// trace, so a failure inside the loops tells which case it came from.
struct EditCase {
    const char* what;
    std::vector<Edit> edits;
};

// The operation is captured by value, so the returned edit outlives the argument and can be run
// more than once: the flush test applies the same edit to two scenes.
Edit apply_component(ComponentOperation operation) {
    return [operation](const UsdStageStore& store, const std::string& scene) {
        return store.apply_component_operation(scene, operation, "Layers/edit.usda");
    };
}
Edit apply_prim(PrimOperation operation) {
    return [operation](const UsdStageStore& store, const std::string& scene) {
        return store.apply_prim_operation(scene, operation, "Layers/edit.usda");
    };
}
Edit apply_property(UsdPropertyOperation operation) {
    return [operation](const UsdStageStore& store, const std::string& scene) {
        return store.apply_usd_property_operation(scene, operation, "Layers/edit.usda");
    };
}

// Each kind of edit, alone and after others, so that records lie on records.
std::vector<EditCase> edit_cases() {
    using CK = ComponentOperation::Kind;
    using PK = PrimOperation::Kind;
    // Shared by most cases. In the two that add something and take it away again it also keeps the
    // net change from being empty, so that there is still something to recover.
    const Edit translate = apply_component(test::component_op(CK::SetProperty, "Transform", "translation", {1, 2, 3}));
    return {
        {"a value set again", {translate, apply_component(test::component_op(CK::SetProperty, "Transform", "translation", {4, 5, 6}))}},
        {"new properties", {apply_property(property_set("/World/Ball", "xformOp:translate", {7, 8, 9})),
                            apply_property(property_set("/World/Can", "xformOp:translate", {1, 1, 1}))}},
        {"a component added and removed", {apply_component(test::component_op(CK::Add, "Light", {}, {})), translate,
                                           apply_component(test::component_op(CK::Remove, "Light", {}, {}))}},
        {"prims added", {apply_prim(prim_op(PK::Add, "First")), apply_prim(prim_op(PK::Add, "Second")), translate}},
        {"a prim added then deleted", {apply_prim(prim_op(PK::Add, "Gone")), translate,
                                       apply_prim(prim_op(PK::Delete, {}, "/World/Gone"))}},
        {"a prim of the base deleted", {apply_prim(prim_op(PK::Delete, {}, "/World/Can"))}},
    };
}

class EditDurabilityTest : public test::AuthoringTest {
protected:
    // Reads the layer as memory holds it, not its file. Find returns just a layer that is already
    // open, so a stage or a cache entry must be holding the edit layer when this is called.
    std::string edit_text() const { return usd::SdfLayer::Find(edit_layer)->ExportToString(); }
    // Lets go of every stage and layer of the scene, as a process that
    // ends does.
    void drop_scene() {
        // The fixture's own stage goes first: while it is held it keeps its layers alive, and
        // dropping the cache entry alone would leave the edit layer registered. The next open
        // would then find the layer in memory and prove nothing about the log.
        stage = nullptr;
        invalidate_editable_stage_cache(scene);
        ASSERT_FALSE(usd::SdfLayer::Find(edit_layer)) << "the edit layer is still held";
    }
    const UsdStageStore store{};
};

// Each case is edited in a child process that dies, and the parent then opens the scene. The
// parent has not opened these layers before, so whatever it sees must come from the files the
// child left on disk.
TEST_F(EditDurabilityTest, EditsOfAKilledProcessComeBackAtTheNextOpen) {
    // The fast style forks without running the test again from its start, so the child writes into
    // the very folder the parent has just set up and reads afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const EditCase& c : edit_cases()) {
        SCOPED_TRACE(c.what);
        test::SceneFolder other;
        other.write("Layers/edit.usda", test::usda("", ""));
        const std::string root = other.write("scene.usda", test::usda("subLayers = [@Layers/edit.usda@]", kRootBody));
        const std::string layer = other.path("Layers/edit.usda");
        // Used twice below: the child's edited text must differ from it, and the file must still
        // equal it after the child's death.
        const std::string file_before = other.read("Layers/edit.usda");
        // The child makes the edits, notes the layer as it has it in memory,
        // and dies without a flush.
        EXPECT_EXIT(
            {
                for (const Edit& edit : c.edits) {
                    // _Exit runs no exit handlers and no static destructors, so no flush tied to a
                    // normal exit can happen. Code 2 marks a refused edit and fails the
                    // expectation of code 0.
                    if (!edit(store, root)) std::_Exit(2);
                }
                other.write("expected.usda", usd::SdfLayer::Find(layer)->ExportToString());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        // The child's memory is gone with it, so its view of the layer comes over in a file.
        const std::string expected = other.read("expected.usda");
        // Were the two equal, the checks after the open would pass with no edit recovered.
        ASSERT_NE(expected, file_before);
        // No edit reached the layer file: they are in its log only.
        EXPECT_EQ(other.read("Layers/edit.usda"), file_before);
        // The fork gave the child its own copy of the layer registry, so the child's open layer
        // must not show up here; the open below then has to go to disk.
        ASSERT_FALSE(usd::SdfLayer::Find(layer));

        // Opening the scene is what replays the log: no flush is called on this side, yet both the
        // layer in memory and its file must then hold the child's text.
        ASSERT_TRUE(editable_stage_for_scene(root));
        EXPECT_EQ(usd::SdfLayer::Find(layer)->ExportToString(), expected);
        // The open wrote the edits into the file and dropped the log.
        EXPECT_EQ(other.read("Layers/edit.usda"), expected);
        EXPECT_FALSE(std::filesystem::exists(layer_edit_log_file(layer)));
        invalidate_editable_stage_cache(root);
    }
}

// The counterpart of the killed process: the child calls no flush but leaves through std::exit,
// which runs exit handlers and static destructors, and the logged edits must reach the file by
// then.
TEST_F(EditDurabilityTest, ANormalExitWritesTheLoggedEditsIntoTheFiles) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // Read before the fork so the child can tell a logged edit from a saved one. Its exit codes
    // keep the failures apart: 2 is a refused edit, 3 an edit that reached the file too early.
    const std::string before = folder.read("Layers/edit.usda");
    EXPECT_EXIT(
        {
            const auto translate = test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation", {2, 3, 4});
            if (!store.apply_component_operation(scene, translate, "Layers/edit.usda")) std::_Exit(2);
            if (folder.read("Layers/edit.usda") != before) std::_Exit(3);  // logged, not saved
            folder.write("expected.usda", usd::SdfLayer::Find(edit_layer)->ExportToString());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folder.read("Layers/edit.usda"), folder.read("expected.usda"));
    EXPECT_FALSE(std::filesystem::exists(layer_edit_log_file(edit_layer)));
}

// Two folders start with the same texts. One has its layers saved whole after each edit, the other
// collects log records and is flushed once at the end; the files must then match to the letter.
TEST_F(EditDurabilityTest, AFlushWritesTheTextOfASaveAfterEveryEdit) {
    for (const EditCase& c : edit_cases()) {
        SCOPED_TRACE(c.what);
        // The same edits on a copy of the scene, each saved whole as the
        // store did before it had a log.
        test::SceneFolder saved_copy;
        saved_copy.write("Layers/edit.usda", test::usda("", ""));
        const std::string copy = saved_copy.write("scene.usda", test::usda("subLayers = [@Layers/edit.usda@]", kRootBody));
        test::SceneFolder logged;
        logged.write("Layers/edit.usda", test::usda("", ""));
        const std::string root = logged.write("scene.usda", test::usda("subLayers = [@Layers/edit.usda@]", kRootBody));
        for (const Edit& edit : c.edits) {
            {
                // While this lives, the layers an edit changes are gathered in it and the test
                // saves them itself. The inner braces end it before the same edit runs on the
                // other scene, which has to go through the log.
                DeferredLayerSaves deferred;
                ASSERT_TRUE(edit(store, copy));
                for (const usd::SdfLayerHandle& layer : deferred.layers()) ASSERT_TRUE(layer->Save());
            }
            ASSERT_TRUE(edit(store, root));
        }
        // Shows that the edits did go to the log, so the equal texts below are the work of the
        // flush and not of saves made along the way.
        EXPECT_TRUE(std::filesystem::exists(layer_edit_log_file(logged.path("Layers/edit.usda"))));
        ASSERT_TRUE(store.flush_edits(root));
        EXPECT_EQ(logged.read("Layers/edit.usda"), saved_copy.read("Layers/edit.usda"));
        EXPECT_EQ(logged.read("scene.usda"), saved_copy.read("scene.usda"));
        EXPECT_FALSE(std::filesystem::exists(layer_edit_log_file(logged.path("Layers/edit.usda"))));
        // Both stages are let go at the end of the round, before the two folders go out of scope.
        invalidate_editable_stage_cache(root);
        invalidate_editable_stage_cache(copy);
    }
}

TEST_F(EditDurabilityTest, ReadersMeetEveryEditBeforeAnyFlush) {
    // Not const: its numbers are changed further down for a second edit, after the scene was
    // dropped and opened again.
    ComponentOperation translate = test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation", {3, 4, 5});
    ASSERT_TRUE(store.apply_component_operation(scene, translate, "Layers/edit.usda"));
    ASSERT_TRUE(store.apply_prim_operation(scene, prim_op(PrimOperation::Kind::Add, "Fresh"), "Layers/edit.usda"));
    // Nothing reached the file yet.
    ASSERT_EQ(folder.read("Layers/edit.usda"), test::usda("", ""));

    // The store's readers: its layer text, a scene composed afresh, the cached one.
    const std::optional<std::string> text = store.export_layer_text(scene, "Layers/edit.usda");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Fresh"), std::string::npos);
    const SourceScene fresh = store.load_or_create(scene, true);
    // Entities are keyed by id, so finding one by its path takes a walk over all of them.
    const auto has_entity = [](const SourceScene& source, const std::string& path) {
        for (const auto& [id, entity] : source.entities) {
            if (entity.path == path) return true;
        }
        return false;
    };
    EXPECT_TRUE(has_entity(fresh, "/World/Fresh"));
    EXPECT_TRUE(has_entity(store.load_or_create(scene, false), "/World/Fresh"));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:translation"), GfVec3d(3, 4, 5));

    // A scene dropped from memory before its flush opens with its edits,
    // composed afresh or cached.
    drop_scene();
    EXPECT_TRUE(has_entity(store.load_or_create(scene, true), "/World/Fresh"));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:translation"), GfVec3d(3, 4, 5));
    EXPECT_TRUE(prim("/World/Fresh"));
    // And still takes edits through the same log.
    translate.number_values = {6, 7, 8};
    // This record follows edits that came back from disk, not from this stage's memory. The flush
    // must write both: the new translation and the prim added before the drop.
    ASSERT_TRUE(store.apply_component_operation(scene, translate, "Layers/edit.usda"));
    ASSERT_TRUE(store.flush_edits(scene));
    const std::string file = folder.read("Layers/edit.usda");
    EXPECT_NE(file.find("(6, 7, 8)"), std::string::npos);
    EXPECT_NE(file.find("Fresh"), std::string::npos);
    EXPECT_EQ(file, edit_text());
}

// No flush is called here: taking the layer out of the list must itself put the logged (5, 6, 7)
// into the layer's file and drop the log.
TEST_F(EditDurabilityTest, ALayerTakenOutOfTheStackHasItsEditsInItsFile) {
    const auto translate = test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation", {5, 6, 7});
    ASSERT_TRUE(store.apply_component_operation(scene, translate, "Layers/edit.usda"));
    LayerOperation remove;
    remove.kind = LayerOperation::Kind::Remove;
    remove.identifier = "Layers/edit.usda";
    ASSERT_TRUE(store.apply_layer_operation(scene, remove));
    EXPECT_NE(folder.read("Layers/edit.usda").find("(5, 6, 7)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(layer_edit_log_file(edit_layer)));
}

}  // namespace
}  // namespace tovel

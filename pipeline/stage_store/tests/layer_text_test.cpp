/*
 * Exercises the text route in and out of layers: exporting a layer as text, replacing a layer's
 * text, and importing text as a new or existing layer. The fixture builds a project on disk, and
 * the tests compare three views of it: the file's bytes, the exported text and the composed stage.
 * A refused import must leave them as they were, whether the text is rejected up front or the save
 * fails at the end.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/sdf/spec.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

// A scene inside a project package: Game.tovelproject/Scenes/scene.usda with
// the sublayers Layers/edit.usda and Layers/muted.usda (muted).
class LayerTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A usda comment is lost when a layer is parsed and written out again, so this one shows
        // whether exported text came from the file or from the layer in memory.
        folder.write("Game.tovelproject/Scenes/Layers/edit.usda", "#usda 1.0\n# kept as written\nover \"World\" {}\n");
        folder.write("Game.tovelproject/Scenes/Layers/muted.usda", "#usda 1.0\n");
        folder.write("Game.tovelproject/Scenes/Layers/sub/extra.usda", "#usda 1.0\n");
        folder.write("Game.tovelproject/Assets/rock.usda", "#usda 1.0\ndef Xform \"Rock\" {}\n");
        // Sits beside the package, not in it. The imports that point here name a file that exists,
        // so they are refused for where it lies and not for being missing.
        folder.write("outside.usda", "#usda 1.0\n");
        scene = folder.write("Game.tovelproject/Scenes/scene.usda",
                             test::usda("subLayers = [@Layers/edit.usda@, @Layers/muted.usda@]", "def Xform \"World\" {}\n"));
        root = usd::SdfLayer::FindOrOpen(scene);
        set_muted_layers_on_root(root, {"Layers/muted.usda"});
        // Saving puts the muted list on disk and leaves the root clean, which lets its export be
        // compared with the file's text.
        ASSERT_TRUE(root->Save());
        edit_file = "Game.tovelproject/Scenes/Layers/edit.usda";
    }
    // The failure hook is set through a free function and not held by the fixture, so it is
    // cleared here to keep it from failing saves in later tests.
    void TearDown() override { set_layer_save_failure_for_testing({}); }
    void fail_saves(const std::string& suffix) {
        // The suffix is captured by value because the hook is called after this function has
        // returned.
        set_layer_save_failure_for_testing([suffix](const std::string& id) { return id.ends_with(suffix); });
    }

    test::SceneFolder folder;
    std::string scene;
    std::string edit_file;
    usd::SdfLayerRefPtr root;
    const UsdStageStore store{};
};

TEST_F(LayerTextTest, ExportGivesCleanFilesAsStoredAndEditedLayersSerialised) {
    EXPECT_EQ(store.export_layer_text(scene, "Layers/edit.usda"), folder.read(edit_file));
    // Muting blocks importing into a layer but not reading it.
    EXPECT_TRUE(store.export_layer_text(scene, "Layers/muted.usda").has_value());
    EXPECT_FALSE(store.export_layer_text(scene, "Layers/none.usda").has_value());
    EXPECT_FALSE(store.export_root_layer_text(folder.path("none.usda")).has_value());
    EXPECT_EQ(store.export_root_layer_text(scene), folder.read("Game.tovelproject/Scenes/scene.usda"));
    // Held so that the unsaved change below stays alive until the export reads it.
    const usd::SdfLayerRefPtr edit = usd::SdfLayer::FindOrOpen(folder.path(edit_file));
    edit->SetDocumentation("unsaved");
    const std::optional<std::string> text = store.export_layer_text(scene, "Layers/edit.usda");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("# kept as written"), std::string::npos);
    EXPECT_NE(text->find("unsaved"), std::string::npos);
}

TEST_F(LayerTextTest, ImportsThatCannotBeTakenChangeNothing) {
    const std::string before = folder.read(edit_file);
    const std::string before_root = folder.read("Game.tovelproject/Scenes/scene.usda");
    // Each row has one reason to be refused. From Scenes/Layers, three steps up leave the package
    // and reach outside.usda, while sub/missing.usda stays inside but does not exist.
    const struct {
        const char* what;
        std::string layer;
        std::string text;
    } cases[] = {
        {"muted layer", "Layers/muted.usda", "#usda 1.0\n"},
        {"unknown layer", "Layers/none.usda", "#usda 1.0\n"},
        {"not usda", "Layers/edit.usda", "this is not a layer {"},
        {"climbs out", "Layers/edit.usda", "#usda 1.0\n(\n    subLayers = [@../../../outside.usda@]\n)\n"},
        {"absolute", "Layers/edit.usda", "#usda 1.0\n(\n    subLayers = [@" + folder.path("outside.usda") + "@]\n)\n"},
        {"web address", "Layers/edit.usda", "#usda 1.0\ndef \"A\" (\n    references = @https://example.com/a.usda@\n) {}\n"},
        {"missing sublayer", "Layers/edit.usda", "#usda 1.0\n(\n    subLayers = [@sub/missing.usda@]\n)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(store.import_layer_text(scene, c.layer, c.text)) << c.what;
        EXPECT_EQ(folder.read(edit_file), before) << c.what;
        // Export returns the file's own text, comment included, only for a clean layer, so
        // equality also shows that the refused import did not leave the layer dirty.
        EXPECT_EQ(store.export_layer_text(scene, "Layers/edit.usda"), before) << c.what;
    }
    // This text is acceptable, so the import gets as far as saving, and the layer's former content
    // has to be put back.
    fail_saves("edit.usda");
    EXPECT_FALSE(store.import_layer_text(scene, "Layers/edit.usda", "#usda 1.0\ndef \"New\" {}\n"));
    EXPECT_EQ(store.export_layer_text(scene, "Layers/edit.usda"), before);
    EXPECT_EQ(folder.read("Game.tovelproject/Scenes/scene.usda"), before_root);
}

// A layer with unsaved edits keeps them, in memory and not on disk, when
// an import into it is refused or its save fails.
TEST_F(LayerTextTest, ARefusedImportLeavesALayersUnsavedEditsAsTheyWere) {
    const usd::SdfLayerRefPtr edit = usd::SdfLayer::FindOrOpen(folder.path(edit_file));
    edit->SetDocumentation("unsaved");
    ASSERT_TRUE(usd::SdfCreatePrimInLayer(edit, usd::SdfPath("/Kept")));
    // Taken from memory, because the file holds neither of the two edits.
    const std::optional<std::string> unsaved = store.export_layer_text(scene, "Layers/edit.usda");
    ASSERT_TRUE(unsaved);
    const std::string on_disk = folder.read(edit_file);
    EXPECT_FALSE(store.import_layer_text(scene, "Layers/edit.usda",
                                         "#usda 1.0\n(\n    subLayers = [@sub/missing.usda@]\n)\ndef \"New\" {}\n"));
    EXPECT_EQ(store.export_layer_text(scene, "Layers/edit.usda"), unsaved);
    // The import above was refused for its missing sublayer; this one is valid and fails only at
    // the save.
    fail_saves("edit.usda");
    EXPECT_FALSE(store.import_layer_text(scene, "Layers/edit.usda", "#usda 1.0\ndef \"New\" {}\n"));
    EXPECT_EQ(store.export_layer_text(scene, "Layers/edit.usda"), unsaved);
    EXPECT_EQ(folder.read(edit_file), on_disk);
    // The dirty flag must survive along with the content, since Save skips a clean layer and the
    // edits would never reach the disk.
    EXPECT_TRUE(edit->IsDirty());
}

TEST_F(LayerTextTest, ImportsInsideTheProjectAreSaved) {
    // The reference climbs two levels from Scenes/Layers to the package folder and then enters
    // Assets, so it stays inside the project. The two custom schemes are accepted, unlike the web
    // address refused above.
    const std::string text = "#usda 1.0\n(\n    subLayers = [@sub/extra.usda@]\n)\n\ndef \"A\" (\n"
                             "    prepend references = [@../../Assets/rock.usda@</Rock>, @vorn://asset/1@, @skerry://x@]\n) {}\n";
    ASSERT_TRUE(store.import_layer_text(scene, "Layers/edit.usda", text));
    EXPECT_NE(folder.read(edit_file).find("sub/extra.usda"), std::string::npos);
    EXPECT_TRUE(editable_stage_for_scene(scene)->GetPrimAtPath(usd::SdfPath("/A")));
}

TEST_F(LayerTextTest, ExistingDiagnosticsMayStayButNotGrow) {
    // This file exists, but its own sublayer does not, so importing a reference to it is refused
    // for a problem one level further down.
    folder.write("Game.tovelproject/Scenes/Layers/broken.usda", "#usda 1.0\n(\n    subLayers = [@gone.usda@]\n)\n");
    ASSERT_TRUE(store.import_layer_text(scene, "Layers/edit.usda", "#usda 1.0\n(\n    subLayers = [@broken.usda@]\n)\n") ==
                false);
    // A root that already reports the missing file may keep reporting it.
    const std::string broken_scene = folder.write("Game.tovelproject/Scenes/broken_scene.usda",
                                                  test::usda("subLayers = [@Layers/gone.usda@, @Layers/edit.usda@]", ""));
    const std::vector<std::string> diagnostics = store.composition_diagnostics(broken_scene);
    // Only gone.usda is reported; edit.usda still opens, as the import above left it alone.
    ASSERT_EQ(diagnostics.size(), 1u);
    // The empty layer name targets the root. One diagnostic before and one after is no growth, so
    // this is accepted, and the next import brings the count to zero.
    EXPECT_TRUE(store.import_layer_text(broken_scene, "", test::usda("subLayers = [@Layers/gone.usda@]", "")));
    EXPECT_TRUE(store.import_layer_text(broken_scene, "", test::usda("", "")));
    EXPECT_TRUE(store.composition_diagnostics(broken_scene).empty());
    // A scene that cannot be opened yields a message, which keeps it distinct from the empty list
    // of a sound one.
    EXPECT_EQ(store.composition_diagnostics(folder.path("missing.usda")),
              std::vector<std::string>{"Could not open the OpenUSD root layer " + folder.path("missing.usda")});
}

TEST_F(LayerTextTest, ImportingANewLayerListsItFirstOrWritesNothing) {
    LayerOperation import;
    import.kind = LayerOperation::Kind::Import;
    import.name = "Imported";
    import.contents = "#usda 1.0\ndef \"B\" {}\n";
    ASSERT_TRUE(store.apply_layer_operation(scene, import));
    EXPECT_EQ(usd::SdfLayer::FindOrOpen(scene)->GetSubLayerPaths().front(), "Layers/Imported.usda");
    EXPECT_TRUE(editable_stage_for_scene(scene)->GetPrimAtPath(usd::SdfPath("/B")));

    // Read after the successful import, so the comparisons below show only what the refused ones
    // do.
    const std::string root_before = folder.read("Game.tovelproject/Scenes/scene.usda");
    for (const std::string& contents : {std::string("#usda 1.0\n(\n    subLayers = [@../../../outside.usda@]\n)\n"),
                                        std::string("#usda 1.0\n(\n    subLayers = [@missing.usda@]\n)\n"),
                                        std::string("not usda"), std::string()}) {
        import.contents = contents;
        EXPECT_FALSE(store.apply_layer_operation(scene, import)) << contents;
        // The name is still "Imported", which is now taken, so a second file would be called
        // Imported_2.usda. Its absence shows that nothing was left behind.
        EXPECT_FALSE(std::filesystem::exists(folder.path("Game.tovelproject/Scenes/Layers/Imported_2.usda"))) << contents;
        EXPECT_EQ(folder.read("Game.tovelproject/Scenes/scene.usda"), root_before) << contents;
    }
    import.identifier = "Layers/edit.usda";
    import.contents = "";
    // With an identifier set, the operation replaces the text of that existing layer, and empty
    // contents are refused here as well.
    EXPECT_FALSE(store.apply_layer_operation(scene, import));
    import.contents = "#usda 1.0\ndef \"C\" {}\n";
    EXPECT_TRUE(store.apply_layer_operation(scene, import));
    EXPECT_NE(folder.read(edit_file).find("\"C\""), std::string::npos);
}

}  // namespace
}  // namespace tovel

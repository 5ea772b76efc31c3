/*
 * Checks that edits to small text layers can be taken back, by comparing exported text and file
 * bytes with copies kept from before. The order is record, write, then roll_back or restore_specs,
 * because a record holds what a place had when it was taken. roll_back is also tried on saved and
 * created files and on the muted layers, restore_specs on specs in memory. The save failure hook
 * and the muted list are not tied to one layer object, so the tests that set them also clear them.
 */
#include "pipeline/stage_cache/edit_journal.hpp"

#include "pipeline/stage_cache/layer_writes.hpp"
#include "libs/usd/sdf/spec.hpp"
#include "pipeline/stage_cache/place_images.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;
using usd::SdfPath;

// Crate has a property and a child prim below it, so restoring it exercises a subtree; Lamp and
// Other are empty prims, one nested and one at the root.
constexpr const char* kBody = R"(def Xform "World" (
    kind = "group"
)
{
    float tovel:a = 1
    def Scope "Crate"
    {
        token tovel:kind = "mesh"
        def Scope "TovelComponents"
        {
            bool tovel:enabled = 1
        }
    }
    def Scope "Lamp"
    {
    }
}
def Scope "Other"
{
}
)";

// Members are destroyed in reverse order, so the layer reference is dropped before the folder that
// holds its file.
class EditJournalTest : public ::testing::Test {
protected:
    // Text and bytes are kept apart because the exported text of a layer need not match, byte for
    // byte, the file it was read from.
    void SetUp() override {
        file = folder.write("layer.usda", usda("customLayerData = {\n    string note = \"n\"\n}", kBody));
        layer = usd::SdfLayer::FindOrOpen(file);
        ASSERT_TRUE(layer);
        before_text = layer->ExportToString();
        before_bytes = folder.read("layer.usda");
    }
    // Holds only for a test that started from the clean layer of SetUp: a rollback must also clear
    // the dirty flag, not just bring back the text.
    void expect_unchanged() {
        EXPECT_EQ(layer->ExportToString(), before_text);
        EXPECT_EQ(folder.read("layer.usda"), before_bytes);
        EXPECT_FALSE(layer->IsDirty());
    }
    SceneFolder folder;
    std::string file;
    usd::SdfLayerRefPtr layer;
    std::string before_text;
    std::string before_bytes;
};

TEST_F(EditJournalTest, EditsOfRecordedSubtreesAreTakenBackInMemory) {
    // A dirty layer is restored from the records alone (a clean one could
    // simply be read back from its file).
    layer->SetComment("unsaved");
    // Taken after the comment is set, so the rollback is held to the unsaved state and not to the
    // file, which lacks that comment.
    const std::string dirty_text = layer->ExportToString();
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/World/Crate"));
    layer->SetField(SdfPath("/World/Crate"), usd::TfToken("typeName"), usd::VtValue(usd::TfToken("Xform")));
    layer->DeleteSpec(SdfPath("/World/Crate/TovelComponents"));
    journal.record_prim(layer, SdfPath("/World/Lamp"));
    layer->DeleteSpec(SdfPath("/World/Lamp"));
    // A prim whose parents do not exist yet: the highest missing one is recorded.
    journal.record_prim(layer, SdfPath("/World/TovelAssets/Rock"));
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/TovelAssets"), usd::SdfSpecType::Prim));
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/TovelAssets/Rock"), usd::SdfSpecType::Prim));
    journal.record_prim(layer, SdfPath("/New"));
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/New"), usd::SdfSpecType::Prim));
    // The sublayer list and the custom data belong to the layer and not to a prim, so the prim
    // records above do not cover them; one call covers both writes below.
    journal.record_layer_metadata(layer);
    layer->SetSubLayerPaths({"extra.usda"});
    // An empty dictionary drops the note that SetUp wrote, which the rollback then has to bring
    // back.
    layer->SetCustomLayerData({});
    // Without this check the comparison after the rollback would also pass if the edits had done
    // nothing.
    ASSERT_NE(layer->ExportToString(), dirty_text);

    journal.roll_back();
    EXPECT_EQ(layer->ExportToString(), dirty_text);
    EXPECT_EQ(folder.read("layer.usda"), before_bytes);
}

TEST_F(EditJournalTest, ASavedLayerAndACreatedFileAreTakenBackOnDisk) {
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/Other"));
    layer->SetField(SdfPath("/Other"), usd::TfToken("typeName"), usd::VtValue(usd::TfToken("Xform")));
    // Saved through the journal, not with save_layer, since the rollback below is expected to
    // bring back the file's bytes as well as the specs.
    ASSERT_TRUE(journal.save(layer));
    ASSERT_NE(folder.read("layer.usda"), before_bytes);
    const std::string created = folder.path("Layers/new.usda");
    // Recorded while the file does not exist yet, which is why taking it back means deleting it.
    journal.record_file(created);
    folder.write("Layers/new.usda", "#usda 1.0\n");

    journal.roll_back();
    expect_unchanged();
    EXPECT_FALSE(std::filesystem::exists(created));
}

TEST_F(EditJournalTest, AFailedSaveLeavesTheFileAndTheRollbackTheMemory) {
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/World"));
    layer->DeleteSpec(SdfPath("/World"));
    // The hook answers true for any path, so the save fails whatever name it is given.
    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    // EXPECT and not ASSERT: a failed ASSERT would return here and leave the hook set for the
    // tests that follow.
    EXPECT_FALSE(journal.save(layer));
    set_layer_save_failure_for_testing({});
    journal.roll_back();
    expect_unchanged();
}

TEST_F(EditJournalTest, UnsavedEditsMadeBeforeTheOperationSurviveItsRollback) {
    // Changed before the journal exists and never recorded, so the rollback must leave both this
    // text and the dirty flag alone.
    layer->SetDocumentation("made earlier, not saved");
    const std::string dirty_text = layer->ExportToString();
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/Other"));
    layer->DeleteSpec(SdfPath("/Other"));
    journal.roll_back();
    EXPECT_EQ(layer->ExportToString(), dirty_text);
    EXPECT_TRUE(layer->IsDirty());
}

// History steps: records taken before an edit and before its undo swap the
// layer between the two texts, any number of times, even where the undo
// deleted the parents the edit had created (the redo makes them again).
TEST_F(EditJournalTest, RecordsSwapALayerBackAndForthWithoutTouchingItsFile) {
    const std::vector<SdfPath> places{SdfPath("/World/Crate"), SdfPath("/World/TovelAssets/Rock")};
    // Captures what the places hold at the moment of the call, so it has to run just before the
    // change it is meant to reverse.
    const auto record = [&] {
        auto journal = std::make_unique<EditJournal>();
        for (const SdfPath& path : places) journal->record_prim(layer, path);
        return journal;
    };
    // Rock is recorded here while its parent TovelAssets is missing too, so restoring this record
    // has to remove both.
    std::unique_ptr<EditJournal> undo = record();
    layer->SetField(SdfPath("/World/Crate"), usd::TfToken("typeName"), usd::VtValue(usd::TfToken("Xform")));
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/TovelAssets"), usd::SdfSpecType::Prim));
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/TovelAssets/Rock"), usd::SdfSpecType::Prim));
    const std::string edited = layer->ExportToString();
    EXPECT_GT(undo->recorded_bytes(), 0u);

    // Each round records the edited text as redo, restores the first text, records that as a new
    // undo, then restores the edited text. The next round thus starts from a record that was
    // itself taken after a restore, so a loss in one swap would show in a later one.
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<EditJournal> redo = record();
        undo->restore_specs();
        EXPECT_EQ(layer->ExportToString(), before_text) << round;
        undo = record();
        redo->restore_specs();
        EXPECT_EQ(layer->ExportToString(), edited) << round;
    }
    // restore_specs works on memory alone: the layer stays dirty and the file keeps its first
    // bytes through all three rounds.
    EXPECT_TRUE(layer->IsDirty());
    EXPECT_EQ(folder.read("layer.usda"), before_bytes);
}

// A record walks the prim's subtree through its children fields; what it
// must reach besides child prims: properties, variant sets, their variants
// (which sit beside the set, "/A{look=red}") and what those hold.
TEST(EditJournal, RecordsReachVariantsAndWhatTheyHold) {
    SceneFolder folder;
    const std::string file = folder.write("variants.usda", usda("", R"(def Xform "Car" (
    variants = {
        string look = "red"
    }
    prepend variantSets = "look"
)
{
    float speed = 2
    variantSet "look" = {
        "blue" {
            color3f tint = (0, 0, 1)
        }
        "red" {
            color3f tint = (1, 0, 0)
            def Scope "Badge"
            {
                token label = "r"
            }
        }
    }
}
def Scope "Road"
{
}
)"));
    usd::SdfLayerRefPtr layer = usd::SdfLayer::FindOrOpen(file);
    ASSERT_TRUE(layer);
    const std::string before = layer->ExportToString();
    const SdfPath red = SdfPath("/Car").AppendVariantSelection("look", "red");
    const SdfPath blue = SdfPath("/Car").AppendVariantSelection("look", "blue");
    // Makes sure the variant's child prim was read at the path the cases use; otherwise they would
    // edit nothing.
    ASSERT_TRUE(layer->HasSpec(red.AppendChild(usd::TfToken("Badge"))));

    // The cases run in turn on one layer, so each depends on the one before having been restored
    // in full. An ASSERT inside a lambda leaves that lambda only, not the test.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a value inside a variant's prim",
         [&] {
             // The deepest place in the file: from Car through the variant set, the variant red
             // and the prim Badge to its property label.
             layer->SetField(red.AppendChild(usd::TfToken("Badge")).AppendProperty(usd::TfToken("label")),
                             usd::SdfFieldKeys().Default, usd::VtValue(usd::TfToken("x")));
         }},
        {"a variant deleted", [&] { ASSERT_TRUE(layer->DeleteSpec(blue)); }},
        {"the whole prim deleted", [&] { ASSERT_TRUE(layer->DeleteSpec(SdfPath("/Car"))); }},
        {"a property of the prim deleted", [&] { ASSERT_TRUE(layer->DeleteSpec(SdfPath("/Car.speed"))); }},
    };
    for (const auto& edit : cases) {
        EditJournal journal;
        // The record is taken at Car in all the cases, even where the change lies far below it, so
        // the walk down from Car has to find the changed spec.
        journal.record_prim(layer, SdfPath("/Car"));
        edit.change();
        ASSERT_NE(layer->ExportToString(), before) << edit.name;
        journal.restore_specs();
        EXPECT_EQ(layer->ExportToString(), before) << edit.name;
    }
}

TEST_F(EditJournalTest, DeferredSavesLeaveTheFileAndNameTheLayerOnce) {
    {
        DeferredLayerSaves deferred;
        EXPECT_TRUE(DeferredLayerSaves::active());
        // A second scope is refused while the first is active, so scopes cannot be nested.
        EXPECT_THROW(DeferredLayerSaves(), std::logic_error);
        EditJournal journal;
        journal.record_prim(layer, SdfPath("/Other"));
        layer->SetField(SdfPath("/Other"), usd::TfToken("typeName"), usd::VtValue(usd::TfToken("Xform")));
        ASSERT_TRUE(journal.save(layer));
        // The layer is now saved twice, once through the journal and once directly. Both calls
        // report success without writing, and the layer must still be listed once.
        ASSERT_TRUE(save_layer(layer));
        journal.commit();
        ASSERT_EQ(deferred.layers().size(), 1u);
        EXPECT_TRUE(deferred.layers().front() == layer);
        EXPECT_EQ(folder.read("layer.usda"), before_bytes);
        EXPECT_TRUE(layer->IsDirty());
    }
    EXPECT_FALSE(DeferredLayerSaves::active());
    // With no scope active, the same call leaves the file rewritten and the layer clean. The edit
    // is still in memory because the journal was committed, not rolled back.
    ASSERT_TRUE(save_layer(layer));
    EXPECT_NE(folder.read("layer.usda"), before_bytes);
    EXPECT_FALSE(layer->IsDirty());
}

TEST(EditJournal, TheMutedListIsPutBack) {
    // Muted first so that the journal sees it in the list; the test then takes this name out and
    // puts another in, to check both directions of the rollback.
    usd::SdfLayer::AddToMutedLayers("journal-kept.usda");
    EditJournal journal;
    journal.record_muted_layers();
    usd::SdfLayer::RemoveFromMutedLayers("journal-kept.usda");
    usd::SdfLayer::AddToMutedLayers("journal-added.usda");
    journal.roll_back();
    EXPECT_TRUE(usd::SdfLayer::IsMuted("journal-kept.usda"));
    EXPECT_FALSE(usd::SdfLayer::IsMuted("journal-added.usda"));
    // The mute list belongs to the process, so the name this test muted is taken out again; the
    // rollback has already removed the other one.
    usd::SdfLayer::RemoveFromMutedLayers("journal-kept.usda");
}

// Under a parent of a hundred children (whose list the journal marks rather
// than holds), operations that add, remove, move and reorder children are
// taken back to the text before them, and the record of what they left,
// laid over that text, gives the text they left.
TEST(EditJournal, AWideParentsChildrenComeBackInTheirOrder) {
    std::string body = "def Xform \"World\"\n{\n";
    for (int i = 0; i < 100; ++i) body += "    def Scope \"C" + std::to_string(i) + "\"\n    {\n    }\n";
    body += "}\n";
    const SdfPath world("/World");
    const auto child = [&](const char* name) { return world.AppendChild(usd::TfToken(name)); };
    // The places name the paths the change creates or deletes, so a rename or a move lists both
    // its old and its new path. The change takes the layer as an argument because each case opens
    // its own.
    const struct {
        const char* name;
        std::vector<const char*> places;
        std::function<void(const usd::SdfLayerRefPtr&)> change;
    } cases[] = {
        {"adds", {"/World/New", "/World/Newer"},
         [&](const usd::SdfLayerRefPtr& layer) {
             // A new child is listed last: New follows C99, and Newer follows New, a sibling that
             // this same edit made.
             ASSERT_TRUE(layer->CreateSpec(child("New"), usd::SdfSpecType::Prim));
             ASSERT_TRUE(layer->CreateSpec(child("Newer"), usd::SdfSpecType::Prim));
         }},
        {"adds and a remove", {"/World/New", "/World/C5", "/World/Newer"},
         [&](const usd::SdfLayerRefPtr& layer) {
             ASSERT_TRUE(layer->CreateSpec(child("New"), usd::SdfSpecType::Prim));
             // The list becomes C0 to C4, C6 to C99, New, Newer; the rollback has to put C5 back
             // between C4 and C6, not at the end.
             ASSERT_TRUE(layer->DeleteSpec(child("C5")));
             ASSERT_TRUE(layer->CreateSpec(child("Newer"), usd::SdfSpecType::Prim));
         }},
        {"a rename", {"/World/C5", "/World/Renamed"},
         [&](const usd::SdfLayerRefPtr& layer) {
             // The copy comes before the delete, since it reads from C5.
             ASSERT_TRUE(usd::SdfCopySpec(layer, child("C5"), layer, child("Renamed")));
             ASSERT_TRUE(layer->DeleteSpec(child("C5")));
         }},
        {"a move below a sibling", {"/World/C5", "/World/C6/C5"},
         [&](const usd::SdfLayerRefPtr& layer) {
             // Two children lists change here: World loses C5 and C6 gains it.
             ASSERT_TRUE(usd::SdfCopySpec(layer, child("C5"), layer, child("C6").AppendChild(usd::TfToken("C5"))));
             ASSERT_TRUE(layer->DeleteSpec(child("C5")));
         }},
        {"a remade child", {"/World/C5"},
         [&](const usd::SdfLayerRefPtr& layer) {
             ASSERT_TRUE(layer->DeleteSpec(child("C5")));
             // World has the same set of names as before, but C5 now stands after C99, so
             // comparing names without their order would miss the change.
             ASSERT_TRUE(layer->CreateSpec(child("C5"), usd::SdfSpecType::Prim));
         }},
        {"an add and a reorder", {"/World/New"},
         [&](const usd::SdfLayerRefPtr& layer) {
             ASSERT_TRUE(layer->CreateSpec(child("New"), usd::SdfSpecType::Prim));
             // Reversing gives New, C99, down to C0. Such an order cannot come from adding and
             // removing children, so the record has to carry the list itself. Just New is recorded
             // as a place, yet the rollback must restore the order of its siblings too.
             auto names = layer->GetFieldAs<usd::TfTokenVector>(world, usd::SdfChildrenKeys().PrimChildren);
             std::reverse(names.begin(), names.end());
             layer->SetField(world, usd::SdfChildrenKeys().PrimChildren, usd::VtValue(names));
         }},
    };
    for (const auto& edit : cases) {
        // A fresh folder and layer for each case keep one case's edits out of the next.
        SceneFolder folder;
        const std::string file = folder.write("wide.usda", usda("", body));
        const usd::SdfLayerRefPtr layer = usd::SdfLayer::FindOrOpen(file);
        ASSERT_TRUE(layer);
        const std::string before = layer->ExportToString();
        {
            EditJournal journal;
            for (const char* place : edit.places) journal.record_prim(layer, SdfPath(place));
            edit.change(layer);
            const std::string after = layer->ExportToString();
            // Taken while the layer still holds the edit, because it writes what the recorded
            // places hold now; after roll_back it would describe the old state.
            const std::optional<std::string> record = journal.places_record(layer);
            ASSERT_TRUE(record.has_value()) << edit.name;
            // Stands for the layer as it was before the edit: it starts from the earlier text, and
            // the record alone must bring it to the text after the edit.
            const usd::SdfLayerRefPtr replayed = usd::SdfLayer::CreateAnonymous("replayed.usda");
            ASSERT_TRUE(replayed->ImportFromString(before));
            ASSERT_TRUE(apply_place_image_record(replayed, *record)) << edit.name;
            EXPECT_EQ(replayed->ExportToString(), after) << edit.name;
            journal.roll_back();
        }
        // Compared after the journal is destroyed, so its destructor must leave the rolled back
        // layer as it is.
        EXPECT_EQ(layer->ExportToString(), before) << edit.name;
    }
}

}  // namespace
}  // namespace tovel

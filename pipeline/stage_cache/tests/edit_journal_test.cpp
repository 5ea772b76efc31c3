#include "pipeline/stage_cache/edit_journal.hpp"

#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;
using usd::SdfPath;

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

class EditJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = folder.write("layer.usda", usda("customLayerData = {\n    string note = \"n\"\n}", kBody));
        layer = usd::SdfLayer::FindOrOpen(file);
        ASSERT_TRUE(layer);
        before_text = layer->ExportToString();
        before_bytes = folder.read("layer.usda");
    }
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
    journal.record_layer_metadata(layer);
    layer->SetSubLayerPaths({"extra.usda"});
    layer->SetCustomLayerData({});
    ASSERT_NE(layer->ExportToString(), dirty_text);

    journal.roll_back();
    EXPECT_EQ(layer->ExportToString(), dirty_text);
    EXPECT_EQ(folder.read("layer.usda"), before_bytes);
}

TEST_F(EditJournalTest, ASavedLayerAndACreatedFileAreTakenBackOnDisk) {
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/Other"));
    layer->SetField(SdfPath("/Other"), usd::TfToken("typeName"), usd::VtValue(usd::TfToken("Xform")));
    ASSERT_TRUE(journal.save(layer));
    ASSERT_NE(folder.read("layer.usda"), before_bytes);
    const std::string created = folder.path("Layers/new.usda");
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
    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    EXPECT_FALSE(journal.save(layer));
    set_layer_save_failure_for_testing({});
    journal.roll_back();
    expect_unchanged();
}

TEST_F(EditJournalTest, UnsavedEditsMadeBeforeTheOperationSurviveItsRollback) {
    layer->SetDocumentation("made earlier, not saved");
    const std::string dirty_text = layer->ExportToString();
    EditJournal journal;
    journal.record_prim(layer, SdfPath("/Other"));
    layer->DeleteSpec(SdfPath("/Other"));
    journal.roll_back();
    EXPECT_EQ(layer->ExportToString(), dirty_text);
    EXPECT_TRUE(layer->IsDirty());
}

TEST(EditJournal, TheMutedListIsPutBack) {
    usd::SdfLayer::AddToMutedLayers("journal-kept.usda");
    EditJournal journal;
    journal.record_muted_layers();
    usd::SdfLayer::RemoveFromMutedLayers("journal-kept.usda");
    usd::SdfLayer::AddToMutedLayers("journal-added.usda");
    journal.roll_back();
    EXPECT_TRUE(usd::SdfLayer::IsMuted("journal-kept.usda"));
    EXPECT_FALSE(usd::SdfLayer::IsMuted("journal-added.usda"));
    usd::SdfLayer::RemoveFromMutedLayers("journal-kept.usda");
}

}  // namespace
}  // namespace tovel

// Class setting edits against a fake project server on 127.0.0.1 that
// records each request and answers only when the test says so, with the
// manual scheduler for the debounce: bursts send one request, an edit made
// while one is on the wire goes at its reply, and an edit whose request
// never starts is dropped instead of gating the setting for good.

#include <string>
#include <vector>

#include <QTest>

#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;

class AssetDescriptorSettingEdits : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // Made once the application exists: its sockets need the event loop.
        fake_ = std::make_unique<FakeProjectServer>();
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = fake_->url();
        model_ = makeModel(hosted);
        klass_.path = "Assets/Classes/Models/Rock.usda";
        klass_.name = "Rock";
        klass_.kind = "USD";
        klass_.descriptor = ProjectAssetDescriptorInfo{};
        klass_.descriptor->uri = klass_.path;
        klass_.descriptor->assetType = "mesh";
    }
    void advance(std::uint64_t milliseconds) { scheduler_.advance(milliseconds * kMillisecond); }
    ::testing::AssertionResult requests(std::size_t count) {
        if (QTest::qWaitFor([&] { return fake_->bodies.size() >= count; }, 10000) && fake_->bodies.size() == count) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << fake_->bodies.size() << " requests";
    }
    ::testing::AssertionResult statusBecomes(const std::string& text) {
        if (QTest::qWaitFor([&] { return model_->status() == text; }, 10000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status: " << model_->status();
    }
    const std::map<std::string, PendingAssetDescriptorSettingEdit>& pending() {
        return model_->pendingAssets().pendingAssetDescriptorSettingEdits();
    }
    std::string key(const std::string& property) { return pendingAssetDescriptorSettingKey(klass_.path, property); }

    std::unique_ptr<FakeProjectServer> fake_;
    std::unique_ptr<EditorModel> model_;
    ProjectAssetItem klass_;
};

TEST_F(AssetDescriptorSettingEdits, TwoEditsTenMillisecondsApartSendOneRequestWithTheSecondValue) {
    model_->setAssetDescriptorSetting(klass_, "tovel:roughness", "0.2", "float");
    EXPECT_EQ(model_->status(), "Pending asset override");
    advance(10);
    model_->setAssetDescriptorSetting(klass_, "tovel:roughness", "0.7", "float");
    // Whether a request went is read from the model, not from the wire: a
    // request sent too early could still be on its way to the server.
    advance(39);
    EXPECT_FALSE(pending().at(key("tovel:roughness")).inFlightSequence.has_value());
    advance(1);
    EXPECT_EQ(pending().at(key("tovel:roughness")).inFlightSequence, std::optional<std::uint64_t>(2));
    ASSERT_TRUE(requests(1));
    EXPECT_EQ(fake_->bodies[0], (Json{{"operation", "setProperty"},
                                     {"descriptor", klass_.path},
                                     {"property", "tovel:roughness"},
                                     {"valueType", "float"},
                                     {"value", "0.7"}}));
    fake_->answer(R"({"accepted":true,"revision":0,"message":""})");
    ASSERT_TRUE(statusBecomes("Set asset override"));
    // Accepted: pending until the catalog shows it, no longer in flight.
    ASSERT_EQ(pending().count(key("tovel:roughness")), 1u);
    EXPECT_FALSE(pending().at(key("tovel:roughness")).inFlightSequence.has_value());
}

TEST_F(AssetDescriptorSettingEdits, AnEditWhileOneIsInFlightGoesAtItsReply) {
    model_->setAssetDescriptorSetting(klass_, "tovel:import:doubleSided", "true", "bool");
    advance(40);
    ASSERT_TRUE(requests(1));
    EXPECT_EQ(fake_->bodies[0]["operation"], "setImportSetting");
    // Set, then revert within the debounce: one reset, without a value.
    model_->setAssetDescriptorSetting(klass_, "tovel:import:doubleSided", "false", "bool");
    model_->setAssetDescriptorSetting(klass_, "tovel:import:doubleSided", std::nullopt, "bool");
    EXPECT_EQ(model_->status(), "Reverting asset override");
    advance(100);
    // Still the first request on the wire, the newest edit waiting for its reply.
    EXPECT_EQ(pending().at(key("tovel:import:doubleSided")).inFlightSequence, std::optional<std::uint64_t>(1));
    EXPECT_EQ(pending().at(key("tovel:import:doubleSided")).desiredSequence, 3u);
    EXPECT_TRUE(requests(1));
    // The first reply is refused; a newer edit waits, so it is sent at once.
    fake_->answer(R"({"accepted":false,"revision":12,"message":"nope"})");
    ASSERT_TRUE(requests(2));
    EXPECT_EQ(pending().at(key("tovel:import:doubleSided")).inFlightSequence, std::optional<std::uint64_t>(3));
    EXPECT_EQ(model_->status(), "Pending asset override");
    EXPECT_EQ(model_->revision(), 12u);
    EXPECT_EQ(fake_->bodies[1], (Json{{"operation", "resetImportSetting"},
                                     {"descriptor", klass_.path},
                                     {"property", "tovel:import:doubleSided"},
                                     {"valueType", "bool"}}));
    // The newest fails: its pending edit goes, so the catalog's value shows again.
    fake_->answer(R"({"accepted":false,"revision":0,"message":"Refused"})");
    ASSERT_TRUE(statusBecomes("Refused"));
    EXPECT_EQ(pending().count(key("tovel:import:doubleSided")), 0u);
    EXPECT_EQ(model_->revision(), 12u);
}

TEST_F(AssetDescriptorSettingEdits, SettingsOfDifferentPropertiesGoSideBySide) {
    model_->setAssetDescriptorSetting(klass_, "tovel:a", "1", "float");
    advance(20);
    model_->setAssetDescriptorSetting(klass_, "tovel:b", "2", "float");
    advance(20);
    ASSERT_TRUE(requests(1));
    EXPECT_EQ(fake_->bodies[0]["property"], "tovel:a");
    advance(20);
    ASSERT_TRUE(requests(2));
    EXPECT_EQ(fake_->bodies[1]["property"], "tovel:b");
}

class AssetDescriptorSettingRefusals : public ModelFixture {};

TEST_F(AssetDescriptorSettingRefusals, WithoutADescriptorOrAServerNothingIsStored) {
    struct Case {
        const char* name;
        std::string server;
        bool descriptor;
        std::string status;
    };
    const std::vector<Case> cases{
        {"no class", "http://127.0.0.1:9", false, "This asset has no class settings"},
        {"local project", "", true, "Asset class editing requires the project server"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EditorConfiguration refused = configuration();
        refused.projectServerURL = row.server;
        auto model = makeModel(refused);
        const std::size_t scheduled = scheduler_.pending();
        ProjectAssetItem item;
        item.path = "Assets/Classes/Models/Rock.usda";
        if (row.descriptor) item.descriptor = ProjectAssetDescriptorInfo{};
        model->setAssetDescriptorSetting(item, "tovel:roughness", "1", "float");
        EXPECT_EQ(model->status(), row.status);
        EXPECT_TRUE(model->pendingAssets().pendingAssetDescriptorSettingEdits().empty());
        EXPECT_EQ(scheduler_.pending(), scheduled);
    }
}

TEST_F(AssetDescriptorSettingEdits, AnEditWhoseRequestNeverStartsIsDropped) {
    EditorConfiguration broken = configuration();
    broken.projectServerURL = "http://[not a host";
    model_ = makeModel(broken);
    model_->setAssetDescriptorSetting(klass_, "tovel:roughness", "0.2", "float");
    advance(40);
    EXPECT_EQ(model_->status(), "Invalid project asset URL");
    EXPECT_TRUE(pending().empty());
    // The setting is not gated: the next edit is stored and tried again.
    model_->setAssetDescriptorSetting(klass_, "tovel:roughness", "0.3", "float");
    ASSERT_EQ(pending().count(key("tovel:roughness")), 1u);
    EXPECT_FALSE(pending().at(key("tovel:roughness")).inFlightSequence.has_value());
}

// A material class's previews, and those of the classes inheriting from it,
// refresh 100 ms after an edit and again after a refused one; states no view
// holds are never made, other classes keep their images.
TEST_F(AssetDescriptorSettingEdits, MaterialEditsMarkTheClassAndItsHeirsPreviewsStale) {
    const auto material = [](std::string path, std::string identifier, std::vector<std::string> lineage) {
        ProjectAssetItem item;
        item.path = path;
        item.name = path;
        item.kind = "USD";
        item.descriptor = ProjectAssetDescriptorInfo{};
        item.descriptor->uri = path;
        item.descriptor->identifier = std::move(identifier);
        item.descriptor->assetType = "material";
        item.descriptor->lineage = std::move(lineage);
        return item;
    };
    const ProjectAssetItem base = material("Assets/Materials/Base.usda", "Base", {});
    const ProjectAssetItem heir = material("Assets/Materials/Red.usda", "Red", {"Base"});
    const ProjectAssetItem other = material("Assets/Materials/Blue.usda", "Blue", {});
    ProjectAssetItem mesh = material("Assets/Classes/Rock.usda", "Rock", {"Base"});
    mesh.descriptor->assetType = "mesh";
    const ProjectAssetItem unshown = material("Assets/Materials/Pink.usda", "Pink", {"Base"});
    model_->projectStore().setProjectAssets({base, heir, other, mesh, unshown});
    AssetPreviewStore& previews = model_->assetPreviewStore();
    const std::string prefix = model_->projectAssetScopeCachePrefix();
    const auto state = [&](const ProjectAssetItem& item) {
        return previews.imageState(projectAssetPreviewStateKey(prefix, item.path), false);
    };
    const auto baseState = state(base);
    const auto heirState = state(heir);
    const auto otherState = state(other);
    const auto meshState = state(mesh);
    const std::size_t held = previews.imageStateCount();

    model_->setAssetDescriptorSetting(base, "tovel:roughness", "0.3", "float");
    for (const auto& marked : {baseState, heirState}) {
        EXPECT_TRUE(marked->pending());
        EXPECT_TRUE(marked->refreshScheduled());
    }
    for (const auto& kept : {otherState, meshState}) EXPECT_FALSE(kept->refreshScheduled());
    EXPECT_EQ(previews.imageStateCount(), held);
    advance(99);
    EXPECT_EQ(heirState->refreshEpoch(), 0);
    advance(1);
    EXPECT_EQ(baseState->refreshEpoch(), 1);
    EXPECT_EQ(heirState->refreshEpoch(), 1);
    EXPECT_EQ(otherState->refreshEpoch(), 0);

    // The edit is refused: the class and its heirs redraw without it.
    ASSERT_TRUE(requests(1));
    fake_->answer(R"({"accepted":false,"revision":0,"message":"Refused"})");
    ASSERT_TRUE(statusBecomes("Refused"));
    EXPECT_TRUE(baseState->refreshScheduled());
    EXPECT_TRUE(heirState->refreshScheduled());
    advance(100);
    EXPECT_EQ(baseState->refreshEpoch(), 2);
    EXPECT_EQ(heirState->refreshEpoch(), 2);

    // A heir edited: only its own previews; the base is no heir of it.
    model_->setAssetDescriptorSetting(heir, "tovel:roughness", "0.4", "float");
    EXPECT_TRUE(heirState->refreshScheduled());
    EXPECT_FALSE(baseState->refreshScheduled());
    advance(100);
    EXPECT_EQ(heirState->refreshEpoch(), 3);
    EXPECT_EQ(baseState->refreshEpoch(), 2);
    EXPECT_EQ(otherState->refreshEpoch(), 0);
}

}  // namespace
}  // namespace tovel::editor

// Created assets shown before the catalog lists them: kept while pending,
// confirmed by the catalog, withdrawn, or expired after 60 s.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// The scheduler's clock counts nanoseconds, so 30 * kSecond advances it by 30'000'000'000.
constexpr std::uint64_t kSecond = 1'000'000'000;

// A record without a descriptor, which the tests of class assets add themselves. The name is
// copied from `item.path` because the parameter has been moved from by then.
ProjectAssetItem created(std::string path) {
    ProjectAssetItem item;
    item.path = std::move(path);
    item.name = item.path;
    item.folder = "Classes";
    item.kind = "Material";
    return item;
}

// Keeps the model's order, so the comparisons below check the order of the rows as well as their
// presence.
std::vector<std::string> catalogPaths(EditorModel& model) {
    std::vector<std::string> paths;
    for (const auto& asset : model.projectAssets()) paths.push_back(asset.path);
    return paths;
}

using PendingCreatedAssets = ModelFixture;

TEST_F(PendingCreatedAssets, UnconfirmedEntryExpiresAfterSixtySeconds) {
    auto model = makeModel();
    QSignalSpy status(model.get(), &EditorModel::statusChanged);
    model->insertPendingCreatedProjectAsset(created("Classes/Red.usda"));
    // A pending entry is listed like any catalog asset, although no catalog has confirmed it.
    EXPECT_EQ(catalogPaths(*model), std::vector<std::string>{"Classes/Red.usda"});
    scheduler_.advance(30 * kSecond);
    model->insertPendingCreatedProjectAsset(created("Classes/Red.usda"));  // restarts the 60 s
    // The second insert came at 30 s, so the entry is due at 90 s. This step reaches 89 s, where a
    // timer still running from the first insert would have removed the row at 60 s. The single
    // path expected also shows that the repeat replaced the entry and did not add a row.
    scheduler_.advance(59 * kSecond);
    EXPECT_EQ(catalogPaths(*model), std::vector<std::string>{"Classes/Red.usda"});
    // Neither the insert nor its repeat may touch the status; only the expiry at 90 s reports.
    EXPECT_EQ(status.count(), 0);
    scheduler_.advance(1 * kSecond);
    EXPECT_TRUE(catalogPaths(*model).empty());
    EXPECT_TRUE(model->pendingCreatedProjectAssets().empty());
    EXPECT_EQ(model->status(), "Asset creation was not confirmed");
}

TEST_F(PendingCreatedAssets, WithdrawingRemovesItsRowsAndKeepsTheStatus) {
    auto model = makeModel();
    model->insertPendingCreatedProjectAsset(created("Classes/A.usda"));
    model->insertPendingCreatedProjectAsset(created("Classes/B.usda"));
    model->insertPendingCreatedProjectAsset(created("Classes/C.usda"));
    model->setStatus("Creating…");
    // The middle of three entries is withdrawn, so the next check shows that its neighbours stay
    // and keep their order.
    model->discardPendingCreatedProjectAsset("Classes/B.usda");
    EXPECT_EQ(catalogPaths(*model), (std::vector<std::string>{"Classes/A.usda", "Classes/C.usda"}));
    EXPECT_EQ(model->status(), "Creating…");
    // Withdrawing a path that was never pending changes nothing.
    model->discardPendingCreatedProjectAsset("Classes/Unknown.usda");
    EXPECT_EQ(catalogPaths(*model).size(), 2u);
    scheduler_.advance(61 * kSecond);  // the withdrawn entry's expiry was cancelled
    // A and C were not withdrawn, so their own 60 s still run out.
    EXPECT_TRUE(catalogPaths(*model).empty());
}

TEST_F(PendingCreatedAssets, ConfirmedEntryKeepsItsRow) {
    auto model = makeModel();
    model->insertPendingCreatedProjectAsset(created("Classes/Red.usda"));
    // The list stands for a catalog that now contains the path. The entry stops being pending but
    // its row stays, and the 61 s below show that no leftover expiry removes it.
    model->reconcilePendingCreatedProjectAssets({created("Classes/Red.usda")});
    EXPECT_TRUE(model->pendingCreatedProjectAssets().empty());
    scheduler_.advance(61 * kSecond);
    EXPECT_EQ(catalogPaths(*model), std::vector<std::string>{"Classes/Red.usda"});
    EXPECT_NE(model->status(), "Asset creation was not confirmed");
}

TEST_F(PendingCreatedAssets, TheFirstRecordOfAPathDecidesAndAClassWaitsForItsDescriptor) {
    auto model = makeModel();
    ProjectAssetItem placeholder = created("Classes/Red.usda");
    placeholder.descriptor = ProjectAssetDescriptorInfo{};
    placeholder.descriptor->uri = "Classes/Red.usda";
    model->insertPendingCreatedProjectAsset(placeholder);
    ProjectAssetItem described = placeholder;
    // A plain file at the path, then a repeat with the descriptor: the first counts.
    model->reconcilePendingCreatedProjectAssets({created("Classes/Red.usda"), described});
    // The placeholder has a descriptor and the first record of its path has none, so the entry
    // keeps waiting even though a matching record follows.
    EXPECT_EQ(model->pendingCreatedProjectAssets().size(), 1u);
    // The same two records in reverse order: the one with the descriptor now comes first and
    // confirms the entry.
    model->reconcilePendingCreatedProjectAssets({described, created("Classes/Red.usda")});
    EXPECT_TRUE(model->pendingCreatedProjectAssets().empty());
}

TEST_F(PendingCreatedAssets, ASettingEditTheServerConfirmsDropsItsCommit) {
    EditorConfiguration configuration = this->configuration();
    configuration.projectServerURL = "http://127.0.0.1:1";
    auto model = makeModel(configuration);
    ProjectAssetItem asset = created("Classes/Red.usda");
    asset.descriptor = ProjectAssetDescriptorInfo{};
    asset.descriptor->uri = "Classes/Red.usda";
    // The model may have scheduled work of its own, so the test compares against this count and
    // not against zero.
    const std::size_t before = scheduler_.pending();
    model->setAssetDescriptorSetting(asset, "speed", std::string("2"), "float");
    ASSERT_EQ(model->pendingAssets().pendingAssetDescriptorSettingEdits().size(), 1u);
    ASSERT_EQ(scheduler_.pending(), before + 1);  // the 40 ms commit

    ProjectResponse reply;
    reply.id = "p";
    ProjectAssetItem listed = asset;
    listed.descriptor->settings.push_back({"speed", "float", "2", false, "", ""});
    reply.assets = {listed};
    model->applyRemoteProjectResponse(reply);  // "2" inherited: not this edit yet
    EXPECT_EQ(model->pendingAssets().pendingAssetDescriptorSettingEdits().size(), 1u);
    // This flag is all that differs from the first reply, so it alone decides whether the server's
    // "2" confirms the edit. An equal value that is only inherited does not.
    reply.assets.front().descriptor->settings.front().authoredLocally = true;
    // Counted again because the first reply may itself have changed what is scheduled. The strict
    // drop checked at the end shows that confirming the edit also removes its waiting commit.
    const std::size_t waiting = scheduler_.pending();
    model->applyRemoteProjectResponse(reply);
    EXPECT_TRUE(model->pendingAssets().pendingAssetDescriptorSettingEdits().empty());
    EXPECT_LT(scheduler_.pending(), waiting);
}

}  // namespace
}  // namespace tovel::editor

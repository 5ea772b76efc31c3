// The stage store: the layer pane follows the stage (signalling only a
// change), every stage assignment is announced, the active layer signals only
// a change, and a burst of revisions gives one composed-preview epoch a calm
// second after the last; the calm task dies with the store.

#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

StageInspection stageWithLayers(std::vector<std::string> identifiers) {
    StageInspection stage;
    for (auto& identifier : identifiers) {
        UsdLayerInfo layer;
        layer.identifier = std::move(identifier);
        stage.layers.push_back(std::move(layer));
    }
    return stage;
}

class StageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
};

TEST_F(StageStoreTest, LayersFollowTheStageAndEveryAssignmentIsAnnounced) {
    StageStore store(scheduler_, 1);
    QSignalSpy assigned(&store, &StageStore::stageAssigned);
    QSignalSpy layers(&store, &StageStore::layerPaneLayersChanged);
    store.setStage(stageWithLayers({"root.usda", "sub.usda"}));
    store.setStage(stageWithLayers({"root.usda", "sub.usda"}));
    EXPECT_EQ(assigned.count(), 2);
    EXPECT_EQ(layers.count(), 1);
    store.setStage(stageWithLayers({"root.usda"}));
    EXPECT_EQ(layers.count(), 2);
    EXPECT_EQ(store.layerPaneLayers(), store.stage().layers);

    QSignalSpy active(&store, &StageStore::activeLayerIdentifierChanged);
    store.setActiveLayerIdentifier("sub.usda");
    store.setActiveLayerIdentifier("sub.usda");
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(store.activeLayerIdentifier(), "sub.usda");
}

TEST_F(StageStoreTest, ARevisionBurstGivesOneEpochACalmSecondAfterTheLast) {
    StageStore store(scheduler_, 10);
    QSignalSpy assigned(&store, &StageStore::revisionChanged);
    QSignalSpy moved(&store, &StageStore::revisionMoved);
    QSignalSpy epoch(&store, &StageStore::composedPreviewRefreshEpochChanged);
    store.setRevision(10);
    EXPECT_EQ(assigned.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(scheduler_.pending(), 0u);
    for (std::uint64_t revision : {11u, 12u, 13u}) {
        store.setRevision(revision);
        scheduler_.advance(StageStore::kComposedPreviewCalmDelay - 1);
    }
    EXPECT_EQ(moved.count(), 3);
    EXPECT_EQ(epoch.count(), 0);
    scheduler_.advance(1);
    EXPECT_EQ(epoch.count(), 1);
    EXPECT_EQ(store.composedPreviewRefreshEpoch(), 1);
    // A revision that goes down moves too (a workspace switch may land lower).
    store.setRevision(4);
    EXPECT_EQ(moved.count(), 4);
    EXPECT_EQ(scheduler_.pending(), 1u);
}

TEST_F(StageStoreTest, TheCalmTaskDiesWithTheStore) {
    {
        StageStore store(scheduler_, 1);
        store.setRevision(2);
        EXPECT_EQ(scheduler_.pending(), 1u);
    }
    EXPECT_EQ(scheduler_.pending(), 0u);
    scheduler_.advance(StageStore::kComposedPreviewCalmDelay);
}

TEST_F(StageStoreTest, TheIndexIsReplacedWhole) {
    StageStore store(scheduler_, 1);
    UsdPrimDetail prim;
    prim.path = "/World";
    prim.entityPath = "/e/World";
    store.setIndex({{prim.path, prim}}, {{prim.entityPath, prim}});
    store.setIndex({{"/Other", prim}}, {});
    EXPECT_EQ(store.primsByPath().count("/World"), 0u);
    EXPECT_EQ(store.primsByPath().count("/Other"), 1u);
    EXPECT_TRUE(store.primsByEntityPath().empty());
}

// The index holds the stage's paths from the moment it is shared as the
// stage's own until the stage changes other than in components or
// attributes; an index shared without that claim never does.
TEST_F(StageStoreTest, TheIndexHoldsTheStagesPathsUntilTheStageChangesItsPrims) {
    UsdPrimDetail lamp;
    lamp.path = lamp.entityPath = "/World/Lamp";
    StageInspection stage;
    stage.prims = {lamp};
    const auto document = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stage, {}));
    const auto index = [&] { return StagePrimIndex(std::shared_ptr<const PrimTable>(document, &document->primsByPath)); };
    UsdComponent light;
    light.type = "Light";
    const struct {
        const char* name;
        std::function<void(StageStore&)> change;
        bool holds;
    } cases[] = {
        {"nothing", [](StageStore&) {}, true},
        {"components", [&](StageStore& store) { store.replaceComponents({light}, lamp.path); }, true},
        {"attributes", [&](StageStore& store) { store.replacePrimAttributes(lamp.path, {UsdAttribute{}}); }, true},
        {"a prim added",
         [&](StageStore& store) {
             store.editStage([](StageInspection& shown) {
                 UsdPrimDetail added;
                 added.path = "/World/Cube";
                 shown.prims.push_back(added);
                 return true;
             });
         },
         false},
        {"a new stage", [&](StageStore& store) { store.setStage(stage); }, false},
        {"identities given",
         [&](StageStore& store) { store.giveCreatedPrimsIdentities({EditClientCreatedPrim{lamp.path, 7}}); }, false},
        {"an index not of the stage", [&](StageStore& store) { store.shareIndex(index(), {}); }, false},
    };
    for (const auto& c : cases) {
        StageStore store(scheduler_, 1);
        store.setStage(stage);
        EXPECT_FALSE(store.indexHoldsStagePaths()) << c.name;
        store.shareIndexOfStage(index(), {});
        c.change(store);
        EXPECT_EQ(store.indexHoldsStagePaths(), c.holds) << c.name;
    }
}

// A component edit reaches every prim the entity path names (by its path or
// its entity path), in the stage and the index, with one announcement.
TEST_F(StageStoreTest, ComponentsAreReplacedOnEveryPrimOfTheEntityOnce) {
    StageStore store(scheduler_, 1);
    UsdPrimDetail entity;
    entity.path = "/World/Lamp";
    entity.entityPath = "/World/Lamp";
    UsdPrimDetail proxy;
    proxy.path = "/World/Shelf/Lamp";
    proxy.entityPath = "/World/Lamp";
    UsdPrimDetail other;
    other.path = "/World/Other";
    other.entityPath = "/World/Other";
    StageInspection stage;
    stage.prims = {entity, proxy, other};
    store.setStage(stage);
    store.setIndex({{entity.path, entity}, {proxy.path, proxy}, {other.path, other}}, {{entity.entityPath, entity}});
    QSignalSpy assigned(&store, &StageStore::stageAssigned);
    UsdComponent light;
    light.type = "Light";
    store.replaceComponents({light}, "/World/Lamp");
    EXPECT_EQ(assigned.count(), 1);
    for (const UsdPrimDetail& prim : store.stage().prims) {
        EXPECT_EQ(prim.components.size(), prim.path == "/World/Other" ? 0u : 1u) << prim.path;
    }
    EXPECT_EQ(store.primsByPath().at("/World/Shelf/Lamp").components.size(), 1u);
    EXPECT_EQ(store.primsByEntityPath().at("/World/Lamp").components.size(), 1u);
    EXPECT_TRUE(store.primsByPath().at("/World/Other").components.empty());
    // The same list again changes nothing and says nothing.
    store.replaceComponents({light}, "/World/Lamp");
    EXPECT_EQ(assigned.count(), 1);
}

// The index shares the published document's tables: a component edit shows
// in every way of reading the index (a lookup, a walk, a copy) and leaves the
// document's tables as they were built; the next document's tables replace
// the edit.
TEST_F(StageStoreTest, AComponentEditOnASharedIndexLeavesTheSharedTablesAlone) {
    StageStore store(scheduler_, 1);
    UsdPrimDetail lamp;
    lamp.path = lamp.entityPath = "/World/Lamp";
    UsdPrimDetail other;
    other.path = other.entityPath = "/World/Other";
    StageInspection stage;
    stage.prims = {lamp, other};
    store.setStage(stage);
    // As the client document controller shares the published document's.
    const auto document = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stage, {}));
    const auto share = [&] {
        store.shareIndex(StagePrimIndex(std::shared_ptr<const PrimTable>(document, &document->primsByPath)),
                         StagePrimIndex(std::shared_ptr<const PrimTable>(document, &document->primsByEntityPath)));
    };
    share();
    UsdComponent light;
    light.type = "Light";
    store.replaceComponents({light}, lamp.path);

    for (const StagePrimIndex* index : {&store.primsByPath(), &store.primsByEntityPath()}) {
        ASSERT_NE(index->find(lamp.path), nullptr);
        EXPECT_EQ(index->find(lamp.path)->components.size(), 1u);
        EXPECT_EQ(index->at(other.path).components.size(), 0u);
        EXPECT_EQ(index->size(), 2u);
        std::size_t walked = 0;
        for (const auto& [path, prim] : *index) {
            EXPECT_EQ(prim.path, path);
            EXPECT_EQ(prim.components.size(), path == lamp.path ? 1u : 0u) << path;
            ++walked;
        }
        EXPECT_EQ(walked, 2u);
        EXPECT_EQ(index->toTable().at(lamp.path).components.size(), 1u);
    }
    EXPECT_TRUE(document->prim(lamp.path)->components.empty());
    EXPECT_TRUE(document->primOfEntity(lamp.path)->components.empty());
    EXPECT_THROW(store.primsByPath().at("/World/Gone"), std::out_of_range);

    share();
    EXPECT_TRUE(store.primsByPath().at(lamp.path).components.empty());
}

}  // namespace
}  // namespace tovel::editor

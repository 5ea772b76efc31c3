// The local stage mirror on a 51,111-prim stage six levels deep (/World, then
// ten children per prim for four levels and four below the last), beside the
// floor: copying that stage's flat details (each prim, not only a reference
// to it) and node tree once. Insert (an
// add under a prim at level five), move (renaming a level-two prim with its
// 5,111-prim subtree) and remove (the same subtree) are each timed without
// the copy they start from. The goal for each is at most 3 times the floor;
// all times are printed.
//
// BM_StructuralEditInEditor is the GUI thread's share of one structural
// edit in the editor on that stage: the mirror's insert into the stage
// store, the structural patch published at once, the server's acceptance
// giving the created prim its identity, and the coalesced client document
// rebuild handed to the builder's thread (the build itself runs there and
// is not timed, nor are the undo that removes the prim again and the
// builder freeing the documents the publications replaced). The goal is
// at most 3 times the floor as well.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/edits/structural_overlay.hpp"

namespace tovel::editor {
namespace {

StageInspection makeStage() {
    StageInspection stage;
    stage.layers.resize(2);
    stage.layers[0].identifier = "root";
    stage.layers[1].identifier = "sub";
    const auto prim = [&](const std::string& path, const std::string& parent) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.parent = parent;
        detail.typeName = "Xform";
        detail.entityPath = path;
        detail.badges = {"entity"};
        stage.prims.push_back(detail);
        UsdPrimNode node;
        node.path = path;
        node.name = detail.name;
        node.parent = parent;
        node.typeName = "Xform";
        node.definingLayer = "root";
        return node;
    };
    // Builds level by level, children before they are moved into parents.
    const auto level = [&](UsdPrimNode& parent, int count, const std::string& letter, auto&& below) -> void {
        for (int i = 0; i < count; ++i) {
            UsdPrimNode child = prim(parent.path + "/" + letter + std::to_string(i), parent.path);
            below(child);
            parent.children.push_back(std::move(child));
        }
    };
    UsdPrimNode world = prim("/World", "/");
    level(world, 10, "A", [&](UsdPrimNode& a) {
        level(a, 10, "B", [&](UsdPrimNode& b) {
            level(b, 10, "C", [&](UsdPrimNode& c) {
                level(c, 10, "D", [&](UsdPrimNode& d) { level(d, 4, "E", [](UsdPrimNode&) {}); });
            });
        });
    });
    stage.rootPrims.push_back(std::move(world));
    return stage;
}

const StageInspection& stage() {
    static const StageInspection made = makeStage();
    return made;
}

// Every node copied, as a tree of nodes of its own would be.
std::vector<UsdPrimNode> deepCopy(const SharedList<UsdPrimNode>& nodes) {
    std::vector<UsdPrimNode> copies;
    copies.reserve(nodes.size());
    for (const UsdPrimNode& node : nodes) {
        UsdPrimNode copy = node;
        copy.children = SharedList<UsdPrimNode>(deepCopy(node.children));
        copies.push_back(std::move(copy));
    }
    return copies;
}

void BM_CopyStage(benchmark::State& state) {
    stage();
    for (auto _ : state) {
        std::vector<UsdPrimDetail> prims(stage().prims.begin(), stage().prims.end());
        std::vector<UsdPrimNode> tree = deepCopy(stage().rootPrims);
        benchmark::DoNotOptimize(prims);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["prims"] = static_cast<double>(stage().prims.size());
}
BENCHMARK(BM_CopyStage)->Iterations(5)->Unit(benchmark::kMillisecond);

template <typename Change>
void timeChange(benchmark::State& state, Change change) {
    stage();
    for (auto _ : state) {
        state.PauseTiming();
        StageInspection copy = stage();
        state.ResumeTiming();
        benchmark::DoNotOptimize(change(copy));
        state.PauseTiming();
        copy = {};  // destruction is not part of the change
        state.ResumeTiming();
    }
}

void BM_InsertPrim(benchmark::State& state) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = "/World/A9/B9/C9/D9";
    operation.primName = "New";
    operation.primitiveKind = "cube";
    timeChange(state, [&](StageInspection& copy) { return insertPrimInLocalStage(copy, operation, "sub"); });
}
BENCHMARK(BM_InsertPrim)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MovePrim(benchmark::State& state) {
    timeChange(state, [](StageInspection& copy) { return movePrimInLocalStage(copy, "/World/A5", "/World", "Moved"); });
}
BENCHMARK(BM_MovePrim)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RemovePrim(benchmark::State& state) {
    timeChange(state, [](StageInspection& copy) { return removePrimFromLocalStage(copy, "/World/A5"); });
}
BENCHMARK(BM_RemovePrim)->Iterations(5)->Unit(benchmark::kMillisecond);

// The model's wiring around the stage store: the manual scheduler holds the
// coalesced rebuild until the bench lets it go to the builder's thread.
struct EditorStage {
    EditorStage() {
        static int argc = 1;
        static char name[] = "tovel_editor_model_bench";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
        store.setStage(stage());
        controller.publishInitialDocument();
        QObject::connect(&store, &StageStore::stageAssigned, &owner,
                         [this] { controller.scheduleClientDocumentRebuild(true, false); });
    }

    // The build result reaches the GUI thread as a queued call, so it can
    // only publish once this loop runs.
    void waitForRebuild() {
        QEventLoop loop;
        QObject::connect(&document, &EditorClientDocumentState::snapshotChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The builder's thread lets go of the documents a publication replaced
    // after it: wait until it has, as it has between two edits by hand.
    void drainBuilder() {
        std::promise<void> drained;
        std::future<void> done = drained.get_future();
        builder.post([&drained] { drained.set_value(); });
        done.wait();
    }

    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    EditorLog log{[](const std::string&) {}, clock, false, false};
    WorkQueue builder;
    QObject owner;
    StageStore store{scheduler, 1};
    ProjectStore project{EditorConfiguration{}};
    PendingAssetsStore pending{clock};
    EditorClientDocumentState document;
    EditorPresentationStore presentation;
    EditorSessionState session{&owner};
    SelectionController selection{{store, document, session, presentation}, clock};
    ClientDocumentController controller{
        {store, project, pending, document, presentation}, {scheduler, clock, builder, log}, selection};
    LocalStageMirror mirror{store, {}};
    StructuralOverlay overlay{store, mirror};
};

void BM_StructuralEditInEditor(benchmark::State& state) {
    EditorStage editor;
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = "/World/A9/B9/C9/D9";
    operation.primName = "New";
    operation.primitiveKind = "cube";
    std::uint64_t entity = 1'000'000;
    for (auto _ : state) {
        editor.mirror.insertPrimInLocalStage(operation);
        editor.controller.publishStructuralClientDocumentPatch();
        editor.overlay.applyCreatedPrimIdentities(
            std::vector<EditClientCreatedPrim>{{"/World/A9/B9/C9/D9/New", ++entity}});
        editor.scheduler.advance(ClientDocumentController::kCoalescingDelay);
        state.PauseTiming();
        // The rebuild lands before the next edit, as between two edits by
        // hand, so no build competes with the timed work.
        editor.waitForRebuild();
        editor.mirror.removePrimFromLocalStage("/World/A9/B9/C9/D9/New");
        editor.drainBuilder();
        state.ResumeTiming();
    }
    state.counters["prims"] = static_cast<double>(editor.store.stage().prims.size());
}
BENCHMARK(BM_StructuralEditInEditor)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

// The local stage mirror on a 51,111-prim stage six levels deep (/World, then
// ten children per prim for four levels and four below the last), beside the
// floor: copying that stage's flat details (each prim, not only a reference
// to it) and node tree once. Each edit is timed on that stage and on a
// 445-prim stage of the same shape (three children a level, four below the
// last), without the copy it starts from, and `vs445` is the ratio of the
// two: an edit costs what it changes, so the goal is at most 2.
//
// Insert adds under the last prim of level five. Rename renames that prim
// (four children go with it) and remove removes it; they change as much on
// either stage. Move renames the level-two prim with its subtree (5,111 prims
// on the large stage, 121 on the small one), so it grows with what it moves.
//
// BM_StructuralEditInEditor is the GUI thread's share of one structural
// edit in the editor: the mirror's insert into the stage store, the
// structural patch published at once, the server's acceptance giving the
// created prim its identity, and the coalesced client document rebuild
// handed to the builder's thread (the build itself runs there and is not
// timed, nor are the undo that removes the prim again and the builder
// freeing the documents the publications replaced).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/edits/structural_overlay.hpp"

namespace tovel::editor {
namespace {

// Children a prim has at each level below /World.
using FanOut = std::array<int, 5>;
constexpr FanOut kLarge{10, 10, 10, 10, 4};
constexpr FanOut kSmall{3, 3, 3, 3, 4};
// One parent of many children, against the same shape at the small size.
constexpr FanOut kWide{50000, 0, 0, 0, 0};
constexpr FanOut kNarrow{445, 0, 0, 0, 0};
constexpr const char* kLetters[] = {"A", "B", "C", "D", "E"};

StageInspection makeStage(const FanOut& fanOut) {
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
    // Pre-order, as the server lists them; children are made before they
    // are moved into their parents.
    const auto grow = [&](UsdPrimNode& parent, std::size_t level, auto&& self) -> void {
        if (level == fanOut.size()) return;
        for (int i = 0; i < fanOut[level]; ++i) {
            UsdPrimNode child = prim(parent.path + "/" + kLetters[level] + std::to_string(i), parent.path);
            self(child, level + 1, self);
            parent.children.push_back(std::move(child));
        }
    };
    UsdPrimNode world = prim("/World", "/");
    grow(world, 0, grow);
    stage.rootPrims.push_back(std::move(world));
    return stage;
}

// As a refresh hands it to the window: the spans of the flat list's chunks
// found on the worker.
StageInspection refreshedStage(const FanOut& fanOut) {
    StageInspection made = makeStage(fanOut);
    made.prims.findSpans();
    return made;
}

const StageInspection& stage(const FanOut& fanOut) {
    static const StageInspection large = refreshedStage(kLarge);
    static const StageInspection small = refreshedStage(kSmall);
    if (fanOut == kWide || fanOut == kNarrow) {
        static const StageInspection wide = refreshedStage(kWide);
        static const StageInspection narrow = refreshedStage(kNarrow);
        return fanOut == kWide ? wide : narrow;
    }
    return fanOut == kLarge ? large : small;
}

// The last prim of level five: /World/A9/B9/C9/D9 on the large stage.
std::string deepParent(const FanOut& fanOut) {
    std::string path = "/World";
    for (std::size_t level = 0; level < 4; ++level) path += "/" + std::string(kLetters[level]) + std::to_string(fanOut[level] - 1);
    return path;
}

// The level-two prim in the middle: /World/A5 on the large stage.
std::string middleOfLevelTwo(const FanOut& fanOut) { return "/World/A" + std::to_string(fanOut[0] / 2); }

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
    const StageInspection& large = stage(kLarge);
    for (auto _ : state) {
        std::vector<UsdPrimDetail> prims(large.prims.begin(), large.prims.end());
        std::vector<UsdPrimNode> tree = deepCopy(large.rootPrims);
        benchmark::DoNotOptimize(prims);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["prims"] = static_cast<double>(large.prims.size());
}
BENCHMARK(BM_CopyStage)->Iterations(5)->Unit(benchmark::kMillisecond);

double secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Each iteration times `edit` once on the large stage (the benchmark's own
// time) and once on the small one; `vs445` is the ratio of the sums. The
// edit is handed the stage's index of paths, as the editor's mirror is while
// the document it published is of the stage as it is.
template <class Edit>
void timeOnBothStages(benchmark::State& state, Edit edit) {
    double large = 0;
    double small = 0;
    for (auto _ : state) {
        for (const FanOut* fanOut : {&kLarge, &kSmall}) {
            StageInspection copy = stage(*fanOut);
            const PrimTable index = PrimTable::byPath(copy.prims);
            const HeldPath held = [&index](const std::string& path) { return index.count(path) != 0; };
            const auto started = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(edit(copy, *fanOut, held));
            const double elapsed = secondsSince(started);
            (fanOut == &kLarge ? large : small) += elapsed;
            if (fanOut == &kLarge) state.SetIterationTime(elapsed);
        }
    }
    state.counters["small_ms"] = small * 1e3 / static_cast<double>(state.iterations());
    state.counters["vs445"] = large / small;
}

PrimAtomicOperation addUnder(const std::string& parentPath) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = parentPath;
    operation.primName = "New";
    operation.primitiveKind = "cube";
    return operation;
}

void BM_InsertPrim(benchmark::State& state) {
    timeOnBothStages(state, [](StageInspection& copy, const FanOut& fanOut, const HeldPath& held) {
        return insertPrimInLocalStage(copy, addUnder(deepParent(fanOut)), "sub", {}, held);
    });
}
BENCHMARK(BM_InsertPrim)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenamePrim(benchmark::State& state) {
    timeOnBothStages(state, [](StageInspection& copy, const FanOut& fanOut, const HeldPath& held) {
        const std::string source = deepParent(fanOut);
        return movePrimInLocalStage(copy, source, source.substr(0, source.rfind('/')), "Renamed", {}, held);
    });
}
BENCHMARK(BM_RenamePrim)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MovePrim(benchmark::State& state) {
    timeOnBothStages(state, [](StageInspection& copy, const FanOut& fanOut, const HeldPath& held) {
        return movePrimInLocalStage(copy, middleOfLevelTwo(fanOut), "/World", "Moved", {}, held);
    });
}
BENCHMARK(BM_MovePrim)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemovePrim(benchmark::State& state) {
    timeOnBothStages(state, [](StageInspection& copy, const FanOut& fanOut, const HeldPath&) {
        return removePrimFromLocalStage(copy, deepParent(fanOut));
    });
}
BENCHMARK(BM_RemovePrim)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveSubtree(benchmark::State& state) {
    timeOnBothStages(state, [](StageInspection& copy, const FanOut& fanOut, const HeldPath&) {
        return removePrimFromLocalStage(copy, middleOfLevelTwo(fanOut));
    });
}
BENCHMARK(BM_RemoveSubtree)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The model's wiring around the stage store: the manual scheduler holds the
// coalesced rebuild until the bench lets it go to the builder's thread.
struct EditorStage {
    explicit EditorStage(const FanOut& fanOut) {
        static int argc = 1;
        static char name[] = "tovel_editor_model_bench";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
        store.setStage(stage(fanOut));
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

// One edit in the editor, timed; the rebuild it asks for lands before the
// next edit, as between two edits by hand, so no build competes with the
// timed work.
double structuralEdit(EditorStage& editor, const FanOut& fanOut, std::uint64_t entity) {
    const PrimAtomicOperation operation = addUnder(deepParent(fanOut));
    const std::string created = operation.parentPath + "/New";
    const auto started = std::chrono::steady_clock::now();
    editor.mirror.insertPrimInLocalStage(operation);
    editor.controller.publishStructuralClientDocumentPatch();
    editor.overlay.applyCreatedPrimIdentities(std::vector<EditClientCreatedPrim>{{created, entity}});
    editor.scheduler.advance(ClientDocumentController::kCoalescingDelay);
    const double elapsed = secondsSince(started);
    editor.waitForRebuild();
    // The undo, published as the editor publishes every structural edit.
    editor.mirror.removePrimFromLocalStage(created);
    editor.controller.publishStructuralClientDocumentPatch();
    editor.drainBuilder();
    return elapsed;
}

void BM_StructuralEditInEditor(benchmark::State& state) {
    EditorStage large(kLarge);
    EditorStage small(kSmall);
    std::uint64_t entity = 1'000'000;
    double largeSeconds = 0;
    double smallSeconds = 0;
    for (auto _ : state) {
        const double elapsed = structuralEdit(large, kLarge, ++entity);
        largeSeconds += elapsed;
        state.SetIterationTime(elapsed);
        smallSeconds += structuralEdit(small, kSmall, ++entity);
    }
    state.counters["prims"] = static_cast<double>(large.store.stage().prims.size());
    state.counters["small_ms"] = smallSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["vs445"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_StructuralEditInEditor)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The name the window picks for a prim added from the hierarchy pane, the
// step before the mirror's insert that BM_StructuralEditInEditor leaves out:
// under /World (the pane's default parent) and under the deep parent, on
// either stage, with the index current as after every publication. With
// `addEach`, each name picked is added (the mirror's insert and the patch
// published, untimed), so the next name first follows that edit.
void timeNaming(benchmark::State& state, const std::function<std::string(const FanOut&)>& parentOf,
                const FanOut& largeShape = kLarge, const FanOut& smallShape = kSmall, bool addEach = false) {
    EditorStage large(largeShape);
    EditorStage small(smallShape);
    const PrimNaming largeNaming{{large.store, large.selection}};
    const PrimNaming smallNaming{{small.store, small.selection}};
    // The first name after a stage made afresh indexes its children's names
    // (a read of every prim, as finding the runs' spans is): timed apart,
    // the loop times the names after it.
    double firstSeconds = 0;
    for (const bool isLarge : {true, false}) {
        std::set<std::string> reserved;
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize((isLarge ? largeNaming : smallNaming)
                                     .uniquePrimName("Cube", parentOf(isLarge ? largeShape : smallShape), reserved));
        if (isLarge) firstSeconds = secondsSince(started);
    }
    double largeSeconds = 0;
    double smallSeconds = 0;
    for (auto _ : state) {
        for (const bool isLarge : {true, false}) {
            const PrimNaming& naming = isLarge ? largeNaming : smallNaming;
            std::set<std::string> reserved;
            const auto started = std::chrono::steady_clock::now();
            const std::string parent = parentOf(isLarge ? largeShape : smallShape);
            const std::string name = naming.uniquePrimName("Cube", parent, reserved);
            const double elapsed = secondsSince(started);
            (isLarge ? largeSeconds : smallSeconds) += elapsed;
            if (isLarge) state.SetIterationTime(elapsed);
            if (addEach) {
                EditorStage& editor = isLarge ? large : small;
                PrimAtomicOperation operation = addUnder(parent);
                operation.primName = name;
                editor.mirror.insertPrimInLocalStage(operation);
                editor.controller.publishStructuralClientDocumentPatch();
            }
        }
    }
    state.counters["prims"] = static_cast<double>(large.store.stage().prims.size());
    state.counters["first_ms"] = firstSeconds * 1e3;
    state.counters["small_ms"] = smallSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["vs445"] = largeSeconds / smallSeconds;
}

void BM_NameUnderWorld(benchmark::State& state) {
    timeNaming(state, [](const FanOut&) { return std::string("/World"); });
}
BENCHMARK(BM_NameUnderWorld)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NameUnderDeepParent(benchmark::State& state) { timeNaming(state, deepParent); }
BENCHMARK(BM_NameUnderDeepParent)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same under /World holding 50,000 children, against 445: every child
// is a run's own, so no run lies inside one child's subtree.
void BM_NameAmongFiftyThousandChildren(benchmark::State& state) {
    timeNaming(state, [](const FanOut&) { return std::string("/World"); }, kWide, kNarrow);
}
BENCHMARK(BM_NameAmongFiftyThousandChildren)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with each name added before the next is picked, as adds one
// after another are: a name first follows the stage by the edit before it.
void BM_NameAfterAnAddAmongFiftyThousandChildren(benchmark::State& state) {
    timeNaming(state, [](const FanOut&) { return std::string("/World"); }, kWide, kNarrow, true);
}
BENCHMARK(BM_NameAfterAnAddAmongFiftyThousandChildren)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

// The hierarchy's rows on a generated stage of 50,555 prims (one root, five
// levels, names out of alphabetical order, shown alphabetically, everything
// expanded), each figure beside the plain way of doing the same:
// - building the rows and the row model, beside filling a QStandardItemModel
//   tree with the same prims (goal: at most twice its time);
// - collapsing and expanding a prim with 1,010 descendants, beside
//   recomputing every row and resetting the model (goal: a tenth of it).
// And edits that change the prims collapsed by default after the user has
// expanded a prim (a nested leaf given its first child, a collapsed prim
// removed): the document patched, the pane's collapsed set brought over to
// it and the rows with it, beside the same on 445 prims (`vs445`).
// And on a stage of one prim with 50,000 children, shown alphabetically: a
// child added, removed or renamed, each a new document sharing the children
// it did not touch, and the rows brought over to it as the pane does. And
// the same for a child added deep in the generated tree, beside the same
// add in a tree of 445 prims of the same depth (`vs445`, the goal at most 2).

#include <benchmark/benchmark.h>

#include <chrono>

#include <QStandardItemModel>

#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"
#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_patch.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

namespace tovel::editor {
namespace {

const std::vector<int> kFanOut = {5, 10, 10, 10, 9};

// Children listed in reverse name order, so the alphabetical sort works;
// `fanOut` gives how many a prim has at each level.
void grow(UsdPrimNode& node, const std::vector<int>& fanOut, std::size_t level = 0) {
    if (level == fanOut.size()) return;
    for (int i = fanOut[level] - 1; i >= 0; --i) {
        UsdPrimNode child;
        child.name = "Prim" + std::to_string(i);
        child.path = node.path + "/" + child.name;
        child.parent = node.path;
        child.typeName = "Xform";
        grow(child, fanOut, level + 1);
        node.children.push_back(std::move(child));
    }
}

const std::vector<UsdPrimNode>& stage() {
    static const std::vector<UsdPrimNode> roots = [] {
        UsdPrimNode world;
        world.name = "World";
        world.path = "/World";
        world.parent = "/";
        grow(world, kFanOut);
        return std::vector<UsdPrimNode>{std::move(world)};
    }();
    return roots;
}

template <class Collapsed = std::unordered_set<std::string>>
std::vector<HierarchyRow> rowsOf(const std::vector<VisibleHierarchyNode>& visible, const Collapsed& collapsed) {
    std::vector<HierarchyRow> rows;
    rows.reserve(visible.size());
    for (const VisibleHierarchyNode& node : visible) {
        HierarchyRow row;
        row.node = node.node;
        row.depth = node.depth;
        row.expanded = collapsed.count(node.node->path) == 0;
        row.dragPaths = {node.node->path};
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_PaneRowsAndModel(benchmark::State& state) {
    const auto& roots = stage();
    for (auto _ : state) {
        HierarchyRowModel model;
        const auto visible = visibleHierarchyNodes(roots, {}, HierarchyOrder::alphabetical);
        model.setRows(rowsOf(visible, {}), nullptr);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = static_cast<double>(visibleHierarchyNodes(roots, {}, HierarchyOrder::alphabetical).size());
}
BENCHMARK(BM_PaneRowsAndModel)->Unit(benchmark::kMillisecond);

void fill(QStandardItem& parent, const UsdPrimNode& node) {
    auto* item = new QStandardItem(QString::fromStdString(node.name));
    for (const UsdPrimNode& child : node.children) fill(*item, child);
    parent.appendRow(item);
}

void BM_PlainStandardItemTree(benchmark::State& state) {
    const auto& roots = stage();
    for (auto _ : state) {
        QStandardItemModel model;
        for (const UsdPrimNode& root : roots) fill(*model.invisibleRootItem(), root);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_PlainStandardItemTree)->Unit(benchmark::kMillisecond);

void setCollapsed(std::unordered_set<std::string>& collapsed, const std::string& path, bool expand) {
    if (expand) {
        collapsed.erase(path);
    } else {
        collapsed.insert(path);
    }
}

// /World/Prim2/Prim5 (level 2) holds 10 + 100 + 900 descendants.
const UsdPrimNode& toggled() { return stage()[0].children[2].children[4]; }

void BM_CollapseAndExpandLocally(benchmark::State& state) {
    const auto& roots = stage();
    std::unordered_set<std::string> collapsed;
    HierarchyRowModel model;
    model.setRows(rowsOf(visibleHierarchyNodes(roots, collapsed, HierarchyOrder::alphabetical), collapsed), nullptr);
    const UsdPrimNode& node = toggled();
    for (auto _ : state) {
        for (const bool expand : {false, true}) {
            setCollapsed(collapsed, node.path, expand);
            const int at = model.indexOfPath(node.path);
            const int depth = model.row(at)->depth;
            model.removeRowsAt(at + 1, model.subtreeEnd(at) - at - 1);
            if (expand) {
                model.insertRowsAt(at + 1, rowsOf(visibleHierarchyDescendants(node, depth, collapsed,
                                                                              HierarchyOrder::alphabetical),
                                                  collapsed));
            }
        }
    }
    state.counters["descendants"] = 1010;
}
BENCHMARK(BM_CollapseAndExpandLocally)->Unit(benchmark::kMillisecond);

// The naive way: every row recomputed and the model reset.
class ResettingModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset(std::vector<HierarchyRow> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

private:
    std::vector<HierarchyRow> rows_;
};

void BM_CollapseAndExpandByReset(benchmark::State& state) {
    const auto& roots = stage();
    std::unordered_set<std::string> collapsed;
    ResettingModel model;
    const UsdPrimNode& node = toggled();
    for (auto _ : state) {
        for (const bool expand : {false, true}) {
            setCollapsed(collapsed, node.path, expand);
            model.reset(rowsOf(visibleHierarchyNodes(roots, collapsed, HierarchyOrder::alphabetical), collapsed));
        }
    }
}
BENCHMARK(BM_CollapseAndExpandByReset)->Unit(benchmark::kMillisecond);

constexpr int kSiblings = 50000;

UsdPrimNode worldChild(const std::string& name) {
    UsdPrimNode child;
    child.name = name;
    child.path = "/World/" + name;
    child.parent = "/World";
    child.typeName = "Xform";
    return child;
}

// World and its children, listed in reverse name order.
StageInspection wideStage() {
    StageInspection stage;
    UsdPrimNode world;
    world.name = "World";
    world.path = "/World";
    world.parent = "/";
    for (int i = kSiblings - 1; i >= 0; --i) world.children.push_back(worldChild("Prim" + std::to_string(i)));
    stage.rootPrims.push_back(std::move(world));
    return stage;
}

enum class SiblingEdit { add, remove, rename, change };

// `stage` after one edit among World's children, numbered `made`: a child
// added (one that sorts near the middle), the middle child removed, the
// middle child renamed, or the middle child changed where it stands (given
// a child of its own, as an add under it does).
void editSiblings(StageInspection& stage, SiblingEdit edit, int made) {
    SharedList<UsdPrimNode>& children = stage.rootPrims.edit(0).children;
    const std::size_t middle = children.size() / 2;
    switch (edit) {
        case SiblingEdit::add:
            children.push_back(worldChild("Prim" + std::to_string(kSiblings / 2) + "_" + std::to_string(made)));
            break;
        case SiblingEdit::remove:
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(middle),
                           children.begin() + static_cast<std::ptrdiff_t>(middle) + 1);
            break;
        case SiblingEdit::rename: {
            UsdPrimNode& child = children.edit(middle);
            child.name = "Renamed" + std::to_string(made);
            child.path = "/World/" + child.name;
            break;
        }
        case SiblingEdit::change: {
            UsdPrimNode& child = children.edit(middle);
            UsdPrimNode grandchild;
            grandchild.name = "Added" + std::to_string(made);
            grandchild.path = child.path + "/" + grandchild.name;
            grandchild.parent = child.path;
            child.children.push_back(std::move(grandchild));
            break;
        }
    }
}

// The pane's update after each edit: the new document is made outside the
// timing, the rows brought over to it inside.
void BM_EditAmongFiftyThousandSiblings(benchmark::State& state) {
    const auto edit = static_cast<SiblingEdit>(state.range(0));
    auto snapshot = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(wideStage(), {}));
    const std::unordered_set<std::string> collapsed;
    const std::unordered_set<std::string> reaching;
    HierarchySiblingOrders orders;
    HierarchyRowModel model;
    model.setRows(rowsOf(visibleHierarchyNodes(snapshot->stage.rootPrims, collapsed, HierarchyOrder::alphabetical,
                                               &orders),
                         collapsed),
                  snapshot);
    const auto makeRow = [&collapsed](const VisibleHierarchyNode& visible) {
        return std::move(rowsOf({visible}, collapsed).front());
    };
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StageInspection stage = snapshot->stage;
        editSiblings(stage, edit, made++);
        auto next = std::make_shared<const EditorClientDocumentSnapshot>(withStage(*snapshot, std::move(stage)));
        state.ResumeTiming();
        patchHierarchyRows(model, next, collapsed, reaching, HierarchyOrder::alphabetical, makeRow, &orders);
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        snapshot = std::move(next);
        state.ResumeTiming();
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_EditAmongFiftyThousandSiblings)
    ->ArgName("add0_remove1_rename2_change3")
    ->Arg(static_cast<int>(SiblingEdit::add))
    ->Arg(static_cast<int>(SiblingEdit::remove))
    ->Arg(static_cast<int>(SiblingEdit::rename))
    ->Arg(static_cast<int>(SiblingEdit::change))
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A tree of the given fan-outs below /World.
StageInspection treeStage(const std::vector<int>& fanOut) {
    StageInspection made;
    UsdPrimNode world;
    world.name = "World";
    world.path = "/World";
    world.parent = "/";
    grow(world, fanOut);
    made.rootPrims.push_back(std::move(world));
    return made;
}

// The pane's rows over `snapshot`'s tree, every prim expanded, and one add
// after another under the first prim of the fourth level, each timed as the
// rows are brought over to the new document.
struct DeepEdits {
    explicit DeepEdits(const std::vector<int>& fanOut)
        : snapshot(std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(treeStage(fanOut), {}))) {
        model.setRows(rowsOf(visibleHierarchyNodes(snapshot->stage.rootPrims, collapsed,
                                                   HierarchyOrder::alphabetical, &orders),
                             collapsed),
                      snapshot);
    }
    double addOnce(int made) {
        StageInspection stage = snapshot->stage;
        UsdPrimNode* parent = &stage.rootPrims.edit(0);
        for (int level = 0; level < 4; ++level) parent = &parent->children.edit(0);
        UsdPrimNode child;
        child.name = "Added" + std::to_string(made);
        child.path = parent->path + "/" + child.name;
        child.parent = parent->path;
        parent->children.push_back(std::move(child));
        auto next = std::make_shared<const EditorClientDocumentSnapshot>(withStage(*snapshot, std::move(stage)));
        const auto makeRow = [this](const VisibleHierarchyNode& visible) {
            return std::move(rowsOf({visible}, collapsed).front());
        };
        const auto started = std::chrono::steady_clock::now();
        patchHierarchyRows(model, next, collapsed, reaching, HierarchyOrder::alphabetical, makeRow, &orders);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        snapshot = std::move(next);
        return elapsed;
    }

    SnapshotPointer snapshot;
    const std::unordered_set<std::string> collapsed;
    const std::unordered_set<std::string> reaching;
    HierarchySiblingOrders orders;
    HierarchyRowModel model;
};

void BM_RowsAfterADeepAdd(benchmark::State& state) {
    DeepEdits large(kFanOut);
    DeepEdits small({3, 3, 3, 3, 4});
    double largeSeconds = 0;
    double smallSeconds = 0;
    int made = 0;
    for (auto _ : state) {
        const double elapsed = large.addOnce(made);
        largeSeconds += elapsed;
        state.SetIterationTime(elapsed);
        smallSeconds += small.addOnce(made++);
    }
    state.counters["rows"] = large.model.rowCount();
    state.counters["small_ms"] = smallSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["vs445"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_RowsAfterADeepAdd)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The prim at `index` among those of `level` (0 for /World's children) in
// the tree treeStage makes, counted in pre-order: the index read in the
// mixed radix of the fan-outs.
UsdPrimNode& nodeAt(StageInspection& stage, const std::vector<int>& fanOut, std::size_t level, int index) {
    std::vector<int> digits(level + 1);
    for (std::size_t at = level + 1; at-- > 0;) {
        digits[at] = index % fanOut[at];
        index /= fanOut[at];
    }
    UsdPrimNode* node = &stage.rootPrims.edit(0);
    for (const int digit : digits) node = &node->children.edit(static_cast<std::size_t>(digit));
    return *node;
}

void listPrims(const SharedList<UsdPrimNode>& nodes, PrimList& prims) {
    for (const UsdPrimNode& node : nodes) {
        UsdPrimDetail prim;
        prim.path = node.path;
        prim.name = node.name;
        prim.parent = node.parent;
        prims.push_back(std::move(prim));
        listPrims(node.children, prims);
    }
}

// treeStage with its flat list of prims, which sizes the document's tables
// as the editor's are (the edits below change the tree only).
StageInspection treeStageWithPrims(const std::vector<int>& fanOut) {
    StageInspection made = treeStage(fanOut);
    listPrims(made.rootPrims, made.prims);
    return made;
}

// The pane's share of a structural edit, as HierarchyPane::refresh does it
// after the user expanded /World/Prim0: the document patched, the collapse
// state asked for the collapsed set of the new document, the prims whose
// rows its change reaches, and the rows brought over.
struct CollapsedSetEdits {
    explicit CollapsedSetEdits(const std::vector<int>& fanOut)
        : fanOut(fanOut),
          snapshot(std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(treeStageWithPrims(fanOut), {}))) {
        state.setHierarchyExpanded(true, "/World/Prim0", {snapshot.get(), revision});
        collapsed = state.sharedEffectiveCollapsedHierarchyPaths({snapshot.get(), revision});
        model.setRows(rowsOf(visibleHierarchyNodes(snapshot->stage.rootPrims, *collapsed,
                                                   HierarchyOrder::alphabetical, &orders),
                             *collapsed),
                      snapshot);
    }
    // The seconds of the whole and of the pane's part after the patch.
    std::pair<double, double> editOnce(const std::function<void(StageInspection&)>& edit) {
        StageInspection stage = snapshot->stage;
        edit(stage);
        const auto started = std::chrono::steady_clock::now();
        auto next = std::make_shared<const EditorClientDocumentSnapshot>(withStage(*snapshot, std::move(stage)));
        const auto patched = std::chrono::steady_clock::now();
        const HierarchyProjectionView view{next.get(), ++revision};
        const auto now = state.sharedEffectiveCollapsedHierarchyPaths(view);
        const auto reaching = now == collapsed ? decltype(hierarchyRowsReachedByCollapse(*collapsed, *now))()
                                               : hierarchyRowsReachedByCollapse(*collapsed, *now);
        const auto makeRow = [&now](const VisibleHierarchyNode& visible) {
            return std::move(rowsOf({visible}, *now).front());
        };
        patchHierarchyRows(model, next, *now, reaching, HierarchyOrder::alphabetical, makeRow, &orders);
        const auto done = std::chrono::steady_clock::now();
        collapsed = now;
        snapshot = std::move(next);
        return {std::chrono::duration<double>(done - started).count(),
                std::chrono::duration<double>(done - patched).count()};
    }

    std::vector<int> fanOut;
    SnapshotPointer snapshot;
    std::uint64_t revision = 1;
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    HierarchyCollapseState state{scheduler, clock, false};
    HierarchyCollapseState::SharedPaths collapsed;
    HierarchySiblingOrders orders;
    HierarchyRowModel model;
};

// `edit(stage, fanOut, made)` on either tree each iteration.
template <class Edit>
void timeCollapsedSetEdits(benchmark::State& state, Edit edit) {
    CollapsedSetEdits large(kFanOut);
    CollapsedSetEdits small({3, 3, 3, 3, 4});
    double largeSeconds = 0;
    double smallSeconds = 0;
    double largePane = 0;
    double smallPane = 0;
    int made = 0;
    for (auto _ : state) {
        const auto [elapsed, pane] = large.editOnce([&](StageInspection& stage) { edit(stage, large.fanOut, made); });
        largeSeconds += elapsed;
        largePane += pane;
        state.SetIterationTime(elapsed);
        const auto [smallElapsed, smallPaneElapsed] =
            small.editOnce([&](StageInspection& stage) { edit(stage, small.fanOut, made); });
        smallSeconds += smallElapsed;
        smallPane += smallPaneElapsed;
        ++made;
    }
    // The pane's part alone: what it costs to bring the collapsed set and
    // the rows over once the document is made.
    state.counters["pane_ms"] = largePane * 1e3 / static_cast<double>(state.iterations());
    state.counters["pane_vs445"] = largePane / smallPane;
    state.counters["prims"] = static_cast<double>(large.snapshot->hierarchyNodesByPath.size());
    state.counters["defaults"] = static_cast<double>(large.snapshot->defaultCollapsedHierarchyPaths->size());
    state.counters["small_ms"] = smallSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["vs445"] = largeSeconds / smallSeconds;
}

// A leaf of the deepest level given its first child: a prim collapsed by
// default from now on (but shown as it was, being known as a leaf).
void BM_FirstChildUnderALeafAfterAnExpand(benchmark::State& state) {
    timeCollapsedSetEdits(state, [](StageInspection& stage, const std::vector<int>& fanOut, int made) {
        UsdPrimNode& leaf = nodeAt(stage, fanOut, fanOut.size() - 1, made);
        UsdPrimNode child;
        child.name = "Added";
        child.path = leaf.path + "/Added";
        child.parent = leaf.path;
        leaf.children.push_back(std::move(child));
    });
}
BENCHMARK(BM_FirstChildUnderALeafAfterAnExpand)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// A prim of the level above the leaves, collapsed by default, removed with
// its leaves (a different parent's first child each time).
void BM_CollapsedPrimRemovedAfterAnExpand(benchmark::State& state) {
    timeCollapsedSetEdits(state, [](StageInspection& stage, const std::vector<int>& fanOut, int made) {
        int parents = 1;
        for (std::size_t level = 0; level + 2 < fanOut.size(); ++level) parents *= fanOut[level];
        UsdPrimNode& parent = nodeAt(stage, fanOut, fanOut.size() - 3, made % parents);
        parent.children.erase(parent.children.begin(), parent.children.begin() + 1);
    });
}
BENCHMARK(BM_CollapsedPrimRemovedAfterAnExpand)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

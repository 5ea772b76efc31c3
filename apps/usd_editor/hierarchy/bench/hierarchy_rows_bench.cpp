// The hierarchy's rows on a generated stage of 50,555 prims (one root, five
// levels, names out of alphabetical order, shown alphabetically, everything
// expanded), each figure beside the plain way of doing the same:
// - building the rows and the row model, beside filling a QStandardItemModel
//   tree with the same prims (goal: at most twice its time);
// - collapsing and expanding a prim with 1,010 descendants, beside
//   recomputing every row and resetting the model (goal: a tenth of it).

#include <benchmark/benchmark.h>

#include <QStandardItemModel>

#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

namespace tovel::editor {
namespace {

constexpr int kFanOut[] = {5, 10, 10, 10, 9};

// Children listed in reverse name order, so the alphabetical sort works.
void grow(UsdPrimNode& node, int level) {
    if (level == 5) return;
    for (int i = kFanOut[level] - 1; i >= 0; --i) {
        UsdPrimNode child;
        child.name = "Prim" + std::to_string(i);
        child.path = node.path + "/" + child.name;
        child.parent = node.path;
        child.typeName = "Xform";
        grow(child, level + 1);
        node.children.push_back(std::move(child));
    }
}

const std::vector<UsdPrimNode>& stage() {
    static const std::vector<UsdPrimNode> roots = [] {
        UsdPrimNode world;
        world.name = "World";
        world.path = "/World";
        world.parent = "/";
        grow(world, 0);
        return std::vector<UsdPrimNode>{std::move(world)};
    }();
    return roots;
}

std::vector<HierarchyRow> rowsOf(const std::vector<VisibleHierarchyNode>& visible,
                                 const std::unordered_set<std::string>& collapsed) {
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
            int below = 0;
            while (const HierarchyRow* next = model.row(at + 1 + below)) {
                if (next->depth <= depth) break;
                ++below;
            }
            model.removeRowsAt(at + 1, below);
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

}  // namespace
}  // namespace tovel::editor

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_patch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"
#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

namespace tovel::editor {
namespace {

// The rows a view would hold after replaying every signal the model sent:
// the paths the model reports where the signals say.
class SignalMirror {
public:
    explicit SignalMirror(HierarchyRowModel& model) : model_(model) {
        for (int at = 0; at < model.rowCount(); ++at) paths_.push_back(pathAt(at));
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_, [this](const QModelIndex&, int first, int last) {
            for (int at = first; at <= last; ++at) paths_.insert(paths_.begin() + at, pathAt(at));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_, [this](const QModelIndex&, int first, int last) {
            paths_.erase(paths_.begin() + first, paths_.begin() + last + 1);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int at = from.row(); at <= to.row(); ++at) paths_[static_cast<std::size_t>(at)] = pathAt(at);
                         });
    }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::string pathAt(int at) const {
        return model_.index(at).data(HierarchyRowModel::PathRole).toString().toStdString();
    }

    HierarchyRowModel& model_;
    std::vector<std::string> paths_;
    // Ends the connections with the mirror.
    QObject context_;
};

// The prim at `path` with its subtree given paths under `parent`.
void repath(UsdPrimNode& node, const std::string& parent) {
    node.parent = parent;
    node.path = (parent == "/" ? std::string() : parent) + "/" + node.name;
    for (std::size_t i = 0; i < node.children.size(); ++i) repath(node.children.edit(i), node.path);
}

void allPaths(const SharedList<UsdPrimNode>& nodes, std::vector<std::string>& out, bool withChildren = false) {
    for (const UsdPrimNode& node : nodes) {
        if (!withChildren || !node.children.empty()) out.push_back(node.path);
        allPaths(node.children, out, withChildren);
    }
}

// The list holding the prim at `path` (the roots for a root prim), for
// this stage's own copy, and the prim's index in it.
std::pair<SharedList<UsdPrimNode>*, std::size_t> holder(StageInspection& stage, const std::string& path) {
    const std::string parent = path.substr(0, path.rfind('/'));
    SharedList<UsdPrimNode>* list =
        parent.empty() ? &stage.rootPrims : &testing::findNode(stage.rootPrims, parent)->children;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].path == path) return {list, i};
    }
    return {nullptr, 0};
}

// The same tree in nodes of its own, as a document loaded afresh holds it.
SharedList<UsdPrimNode> unshared(const SharedList<UsdPrimNode>& nodes) {
    SharedList<UsdPrimNode> copy;
    for (const UsdPrimNode& node : nodes) {
        UsdPrimNode own = node;
        own.children = unshared(node.children);
        copy.push_back(std::move(own));
    }
    return copy;
}

bool holdsName(const SharedList<UsdPrimNode>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&name](const UsdPrimNode& node) { return node.name == name; });
}

// A stage, the rows over it, and random edits of both, each followed by the
// rows brought over as the pane brings them: after every step the rows must
// be exactly those made afresh from the same document.
class RowPatchWalk : public ::testing::Test {
protected:
    void SetUp() override {
        testing::widgetsTestApplication();
        StageInspection stage;
        stage.rootPrims = testing::primTree({"/World", "/World/Wide", "/World/Deep", "/Other"});
        // Wide runs over a shared list's chunk, so compares pass over runs.
        UsdPrimNode& wide = *testing::findNode(stage.rootPrims, "/World/Wide");
        for (int i = 0; i < 300; ++i) addUnder(wide, testing::collatingName(random_));
        UsdPrimNode* deep = testing::findNode(stage.rootPrims, "/World/Deep");
        for (int level = 0; level < 6; ++level) {
            for (int i = 0; i < 4; ++i) addUnder(*deep, testing::collatingName(random_));
            deep = &deep->children.edit(0);
        }
        snapshot_ = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(std::move(stage), {}));
        tester_ = std::make_unique<QAbstractItemModelTester>(&model_,
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        model_.setRows(freshRows(), snapshot_);
    }

    void addUnder(UsdPrimNode& parent, const std::string& name) {
        if (holdsName(parent.children, name)) return;
        UsdPrimNode child = testing::primNode(parent.path + "/" + name);
        parent.children.insert(random_() % (parent.children.size() + 1), std::move(child));
    }

    HierarchyRow makeRow(const VisibleHierarchyNode& visible) const {
        HierarchyRow row;
        row.node = visible.node;
        row.depth = visible.depth;
        row.expanded = collapsed_.count(visible.node->path) == 0;
        row.dragPaths = {visible.node->path};
        return row;
    }
    std::vector<HierarchyRow> freshRows() {
        std::vector<HierarchyRow> rows;
        for (const VisibleHierarchyNode& visible :
             visibleHierarchyNodes(snapshot_->stage.rootPrims, collapsed_, order_)) {
            rows.push_back(makeRow(visible));
        }
        return rows;
    }

    // A prim of `roots`, the stage being edited (several edits may come
    // before the next document).
    std::string randomPath(const SharedList<UsdPrimNode>& roots, bool withChildren = false) {
        std::vector<std::string> paths;
        allPaths(roots, paths, withChildren);
        return paths.empty() ? std::string() : paths[random_() % paths.size()];
    }

    // One edit of the stage, as a later state sharing what it left alone.
    void editStage(StageInspection& stage, std::string& what) {
        what = "no edit";
        const int kind = static_cast<int>(random_() % 6);
        // Half the adds go among the children of a prim that has some; a
        // prim removed or moved is most often a leaf, so the tree keeps its
        // size.
        const std::string path = randomPath(stage.rootPrims, kind == 0 && random_() % 2 == 0);
        if (path.empty()) return;
        switch (kind) {
            case 0: {  // add, often several under one prim
                UsdPrimNode& parent = *testing::findNode(stage.rootPrims, path);
                for (int count = 1 + (random_() % 3 == 0 ? static_cast<int>(random_() % 40) : 0); count > 0; --count) {
                    addUnder(parent, testing::collatingName(random_));
                }
                what = "add under " + path;
                return;
            }
            case 1: {  // remove
                if (path == "/World" || path == "/World/Wide") return;
                auto [list, at] = holder(stage, path);
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(at),
                            list->begin() + static_cast<std::ptrdiff_t>(at) + 1);
                what = "remove " + path;
                return;
            }
            case 2: {  // rename: the subtree's paths change with it
                auto [list, at] = holder(stage, path);
                const std::string name = testing::collatingName(random_);
                if (holdsName(*list, name)) return;
                UsdPrimNode& node = list->edit(at);
                node.name = name;
                repath(node, node.parent);
                what = "rename " + path + " to " + name;
                return;
            }
            case 3: {  // move under another prim, or to another place among its siblings
                auto [list, at] = holder(stage, path);
                UsdPrimNode moved = (*list)[at];
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(at),
                            list->begin() + static_cast<std::ptrdiff_t>(at) + 1);
                std::vector<std::string> targets;
                allPaths(stage.rootPrims, targets);
                std::erase_if(targets, [&path](const std::string& target) {
                    return target == path || target.rfind(path + "/", 0) == 0;
                });
                const std::string target =
                    random_() % 2 == 0 || targets.empty() ? moved.parent : targets[random_() % targets.size()];
                SharedList<UsdPrimNode>& into =
                    target == "/" ? stage.rootPrims : testing::findNode(stage.rootPrims, target)->children;
                if (holdsName(into, moved.name)) return;
                repath(moved, target);
                into.insert(random_() % (into.size() + 1), std::move(moved));
                what = "move " + path + " under " + target;
                return;
            }
            case 4: {  // a change where it stands
                testing::findNode(stage.rootPrims, path)->typeName = "Mesh" + std::to_string(random_() % 100);
                what = "change " + path;
                return;
            }
            default: return;
        }
    }

    void expectRowsAreFresh(const std::string& step, const SignalMirror& mirror) {
        HierarchyRowModel fresh;
        fresh.setRows(freshRows(), snapshot_);
        ASSERT_EQ(model_.rowCount(), fresh.rowCount()) << step;
        std::vector<std::string> shown;
        for (int at = 0; at < fresh.rowCount(); ++at) {
            const HierarchyRow& want = *fresh.row(at);
            const HierarchyRow& got = *model_.row(at);
            ASSERT_EQ(got.node, want.node) << step << ": row " << at << " shows " << got.node->path << ", not "
                                           << want.node->path;
            ASSERT_EQ(got.depth, want.depth) << step << ": row " << at;
            ASSERT_EQ(got.expanded, want.expanded) << step << ": row " << at;
            const QModelIndex index = model_.index(at);
            ASSERT_FALSE(index.parent().isValid());
            ASSERT_EQ(model_.rowCount(index), 0);
            ASSERT_EQ(index.data(HierarchyRowModel::PathRole).toString().toStdString(), want.node->path) << step;
            ASSERT_EQ(index.data(HierarchyRowModel::DepthRole).toInt(), want.depth) << step;
            ASSERT_EQ(model_.indexOfPath(want.node->path), at) << step;
            ASSERT_EQ(model_.subtreeEnd(at), fresh.subtreeEnd(at)) << step << ": row " << at;
            shown.push_back(want.node->path);
        }
        ASSERT_EQ(mirror.paths(), shown) << step;
    }

    // Edits `steps` times, switching the order now and then.
    void walk(int steps);

    // Edits each refresh brings at most, and how often (one in so many) the
    // document comes with nodes of its own, sharing nothing.
    int editsPerStep_ = 1;
    int freshDocumentEvery_ = 0;
    std::mt19937 random_{11};
    SnapshotPointer snapshot_;
    std::unordered_set<std::string> collapsed_;
    HierarchyOrder order_ = HierarchyOrder::alphabetical;
    HierarchySiblingOrders orders_;
    HierarchyRowModel model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(RowPatchWalk, EveryEditLeavesTheRowsAFreshWalkMakes) {
    for (const HierarchyOrder order : {HierarchyOrder::alphabetical, HierarchyOrder::scene}) {
        order_ = order;
        ASSERT_NO_FATAL_FAILURE(walk(300));
    }
}

// Edits that land together (quick edits before one refresh, an undo of
// several) and documents sharing nothing with the one shown.
TEST_F(RowPatchWalk, SeveralEditsAtOnceAndUnsharedDocumentsLeaveTheRowsAFreshWalkMakes) {
    editsPerStep_ = 4;
    freshDocumentEvery_ = 10;
    for (const HierarchyOrder order : {HierarchyOrder::alphabetical, HierarchyOrder::scene}) {
        order_ = order;
        ASSERT_NO_FATAL_FAILURE(walk(300));
    }
}

void RowPatchWalk::walk(int steps) {
    SignalMirror mirror(model_);
    model_.setRows({}, snapshot_);
    model_.setRows(freshRows(), snapshot_);
    QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
    for (int step = 0; step < steps; ++step) {
        std::string what;
        StageInspection stage = snapshot_->stage;
        editStage(stage, what);
        for (int more = editsPerStep_ > 1 ? static_cast<int>(random_() % editsPerStep_) : 0; more > 0; --more) {
            std::string next;
            editStage(stage, next);
            what += ", " + next;
        }
        if (freshDocumentEvery_ != 0 && random_() % freshDocumentEvery_ == 0) {
            stage.rootPrims = unshared(stage.rootPrims);
            what += ", a document sharing nothing";
        }
        const std::unordered_set<std::string> before = collapsed_;
        // Now and then prims collapse or expand with the edit, as a new
        // document's default-collapsed prims or the user's clicks do.
        for (int flips = random_() % 4 == 0 ? 1 + static_cast<int>(random_() % 3) : 0; flips > 0; --flips) {
            // As many expanded as collapsed, and never the two prims that
            // hold most of the tree: most rows stay shown.
            if (!collapsed_.empty() && random_() % 2 == 0) {
                const auto expanded = std::next(collapsed_.begin(), static_cast<long>(random_() % collapsed_.size()));
                what += ", expand " + *expanded;
                collapsed_.erase(expanded);
                continue;
            }
            const std::string path = randomPath(snapshot_->stage.rootPrims, true);
            if (path.empty() || path == "/World" || path == "/World/Wide") continue;
            collapsed_.insert(path);
            what += ", collapse " + path;
        }
        snapshot_ = std::make_shared<const EditorClientDocumentSnapshot>(withStage(*snapshot_, std::move(stage)));
        if (random_() % 40 == 0) {
            // Another order is made afresh, as the pane does.
            order_ = order_ == HierarchyOrder::alphabetical ? HierarchyOrder::scene : HierarchyOrder::alphabetical;
            model_.setRows(freshRows(), snapshot_);
            what += ", order switched";
        } else {
            patchHierarchyRows(
                model_, snapshot_, collapsed_, hierarchyRowsReachedByCollapse(before, collapsed_), order_,
                [this](const VisibleHierarchyNode& visible) { return makeRow(visible); }, &orders_);
        }
        ASSERT_NO_FATAL_FAILURE(expectRowsAreFresh("step " + std::to_string(step) + " (" + what + ")", mirror));
    }
    EXPECT_EQ(resets.count(), 0);
}

// Each edit among many shown siblings moves only its own rows: the rows the
// view keeps track of (its current row, its scroll anchor) keep their prims.
TEST_F(RowPatchWalk, AnEditKeepsTheRowsItLeftAlone) {
    for (int step = 0; step < 60; ++step) {
        std::vector<std::pair<QPersistentModelIndex, std::string>> tracked;
        for (int at = 0; at < model_.rowCount(); at += 7) tracked.emplace_back(model_.index(at), model_.nodeAt(at)->path);
        StageInspection stage = snapshot_->stage;
        UsdPrimNode& wide = *testing::findNode(stage.rootPrims, "/World/Wide");
        const std::size_t middle = wide.children.size() / 2;
        const std::string gone = wide.children[middle].path;
        wide.children.erase(wide.children.begin() + static_cast<std::ptrdiff_t>(middle),
                            wide.children.begin() + static_cast<std::ptrdiff_t>(middle) + 1);
        addUnder(wide, "Added" + std::to_string(step));
        snapshot_ = std::make_shared<const EditorClientDocumentSnapshot>(withStage(*snapshot_, std::move(stage)));
        patchHierarchyRows(
            model_, snapshot_, collapsed_, {}, order_,
            [this](const VisibleHierarchyNode& visible) { return makeRow(visible); }, &orders_);
        for (const auto& [index, path] : tracked) {
            if (path == gone) {
                EXPECT_FALSE(index.isValid()) << gone;
            } else {
                ASSERT_TRUE(index.isValid()) << path;
                EXPECT_EQ(model_.nodeAt(index.row())->path, path);
            }
        }
    }
}

}  // namespace
}  // namespace tovel::editor

#pragma once

// Stores and lookups for the structural edit tests: a stage built from
// paths (tree and flat details, parents and names derived), the stage index
// that follows it on request, the selection, and the status line.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/tests/prim_tables.hpp"
#include "apps/usd_editor/model/edits/instance_gates.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {

// A stage holding the given paths, in pre-order (a parent before its
// children). `adjust` may change each detail; the node takes its badges and
// instance proxy flag.
inline StageInspection stageOf(const std::vector<std::string>& paths,
                               const std::function<void(UsdPrimDetail&)>& adjust = {}) {
    StageInspection stage;
    for (const std::string& path : paths) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.parent = parentPrimPath(path);
        detail.active = true;
        detail.entityPath = path;
        if (adjust) adjust(detail);
        UsdPrimNode node;
        node.path = detail.path;
        node.name = detail.name;
        node.parent = detail.parent;
        node.active = true;
        node.badges = detail.badges;
        node.instanceProxy = detail.instanceProxy;
        SharedList<UsdPrimNode>* siblings = &stage.rootPrims;
        if (detail.parent != "/") {
            UsdPrimNode* parent = editPrimNode(detail.parent, stage.rootPrims);
            EXPECT_NE(parent, nullptr) << path;
            if (parent != nullptr) siblings = &parent->children;
        }
        siblings->push_back(node);
        stage.prims.push_back(detail);
    }
    return stage;
}

inline PrimAtomicOperation primOp(PrimOperationKind kind, std::string parentPath, std::string primName,
                                  std::string sourcePath = "", bool instanceable = false) {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.parentPath = std::move(parentPath);
    operation.primName = std::move(primName);
    operation.sourcePath = std::move(sourcePath);
    operation.instanceable = instanceable;
    return operation;
}

// Every node as "path<parent" in pre-order, so a test sees the whole tree.
inline std::vector<std::string> treeLines(const SharedList<UsdPrimNode>& nodes) {
    std::vector<std::string> lines;
    std::vector<const UsdPrimNode*> stack;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const UsdPrimNode* node = stack.back();
        stack.pop_back();
        lines.push_back(node->path + "<" + node->parent);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    return lines;
}

inline std::vector<std::string> detailPaths(const StageInspection& stage) {
    std::vector<std::string> paths;
    for (const UsdPrimDetail& detail : stage.prims) paths.push_back(detail.path);
    return paths;
}

class EditsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        document_.publish(std::make_shared<const EditorClientDocumentSnapshot>(), true, true);
    }
    // The stage and, unless told otherwise, the index built from it.
    void showStage(StageInspection stage, bool index = true) {
        stageStore_.setStage(std::move(stage));
        if (index) indexStage();
    }
    void indexStage() {
        indexPrimsOf(stageStore_, stageStore_.stage().prims);
    }
    void select(const std::vector<std::string>& paths) {
        session_.applySceneSelection(paths.empty() ? std::string() : paths.front(), paths, false);
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    QObject owner_;
    StageStore stageStore_{scheduler_, 1};
    EditorClientDocumentState document_;
    EditorSessionState session_{&owner_};
    EditorPresentationStore presentation_;
    StatusLineStore status_;
    SelectionController selection_{{stageStore_, document_, session_, presentation_}, clock_};
    std::vector<std::string> timingLines_;
    LocalStageMirror mirror_{stageStore_, [this](const std::string& line) { timingLines_.push_back(line); }};
    PrimNaming naming_{{stageStore_, selection_}};
    InstanceGates gates_{{selection_, session_, document_}};
};

}  // namespace tovel::editor

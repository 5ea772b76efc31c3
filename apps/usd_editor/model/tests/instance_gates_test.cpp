// Instance gates: which prims hierarchy commands may touch, the refusals
// inside instances (with the em dash), and the selection's editable paths.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/edits_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

// The dash is written as its three UTF-8 bytes, so the comparison does not depend on the encoding
// the compiler assumes for this source. The space after \x94 also ends the hex escape: a hex digit
// right behind it, such as the d of "disable", would be read as part of the escape.
const std::string kEditTree = "Part of an instance \xe2\x80\x94 disable Instance on Tree to edit";
const std::string kInsertTree = "Can't add inside an instance \xe2\x80\x94 disable Instance on Tree first";

// Sets the path alone and leaves every other field at its default, so the rows built with it
// differ by where the component edit lands.
AtomicOperation component(const std::string& entityPath) {
    ComponentAtomicOperation operation;
    operation.entityPath = entityPath;
    return operation;
}
AtomicOperation property(UsdPropertyOperationKind kind, const std::string& primPath) {
    UsdPropertyAtomicOperation operation;
    operation.kind = kind;
    operation.primPath = primPath;
    return operation;
}

class InstanceGatesTest : public EditsFixture {
protected:
    // Overriding SetUp hides the base version from gtest, so it is called by hand, and before the
    // inherited showStage puts this stage in place.
    void SetUp() override {
        EditsFixture::SetUp();
        // Tree is an instance root; Nested is instanceable but itself a proxy;
        // Lonely is a proxy with no root known; Body is a support prim.
        showStage(stageOf({"/World", "/World/Tree", "/World/Tree/Leaf", "/World/Tree/Nested", "/World/Tree/Nested/Deep",
                           "/World/Lonely", "/World/Body", "/World/A", "/World/A/B", "/World/AB"},
                          [](UsdPrimDetail& d) {
                              if (d.path == "/World/Tree") d.instanceable = true;
                              if (d.path == "/World/Tree/Nested") {
                                  // Nested carries both flags so that Deep, which has neither,
                                  // lies below two instanceable prims. Its refusal must still name
                                  // Tree: the search for a root has to pass over an instanceable
                                  // prim that is itself a proxy.
                                  d.instanceable = true;
                                  d.instanceProxy = true;
                              }
                              // Leaf has an instanceable ancestor to name and Lonely has none,
                              // which gives the two forms of the read-only refusal.
                              if (d.path == "/World/Lonely" || d.path == "/World/Tree/Leaf") d.instanceProxy = true;
                              if (d.path == "/World/Body") d.badges = {"component"};
                          }));
    }
    // Rows that insert a prim pass an empty source and put their target in the parent. Rows that
    // act on an existing prim keep the default parent /World, which lies outside any instance and
    // so adds no refusal of its own.
    PrimAtomicOperation op(PrimOperationKind kind, const std::string& source, const std::string& parent = "/World") {
        PrimAtomicOperation operation;
        operation.kind = kind;
        operation.sourcePath = source;
        operation.parentPath = parent;
        operation.primName = "X";
        return operation;
    }
};

TEST_F(InstanceGatesTest, RefusalsByOperationKind) {
    const struct {
        const char* name;
        AtomicOperation operation;
        // No value means that the gate lets the operation through. Reset passes even inside an
        // instance, and setInstanceable passes on Tree itself, since that is the step the refusal
        // texts ask for.
        std::optional<std::string> refusal;
    } cases[] = {
        {"delete inside", op(PrimOperationKind::delete_, "/World/Tree/Leaf"), kEditTree},
        {"rename inside", op(PrimOperationKind::rename, "/World/Tree/Leaf"), kEditTree},
        {"instanceable on the root itself", op(PrimOperationKind::setInstanceable, "/World/Tree"), std::nullopt},
        {"instanceable inside", op(PrimOperationKind::setInstanceable, "/World/Tree/Leaf"), kEditTree},
        {"nested instanceable proxy is no root", op(PrimOperationKind::delete_, "/World/Tree/Nested/Deep"), kEditTree},
        {"proxy without a known root", op(PrimOperationKind::delete_, "/World/Lonely"), "Part of an instance and read-only"},
        {"duplicate from inside", op(PrimOperationKind::duplicate, "/World/Tree/Leaf"), kEditTree},
        {"move into the root", op(PrimOperationKind::reparent, "/World/A", "/World/Tree"), kInsertTree},
        {"add under the root", op(PrimOperationKind::add, "", "/World/Tree"), kInsertTree},
        {"add under a proxy", op(PrimOperationKind::reference, "", "/World/Tree/Leaf"), kInsertTree},
        {"add under a proxy without root", op(PrimOperationKind::payload, "", "/World/Lonely"),
         "Can't add inside an instance \xe2\x80\x94 disable Instance on Lonely first"},
        {"add under /World", op(PrimOperationKind::add, "", "/World"), std::nullopt},
        {"reset inside", op(PrimOperationKind::reset, "/World/Tree/Leaf"), std::nullopt},
        {"component inside", component("/World/Tree/Leaf"), kEditTree},
        {"component on /World", component("/World"), std::nullopt},
        {"property set inside", property(UsdPropertyOperationKind::set, "/World/Tree/Leaf"), kEditTree},
        {"property reset inside",
         property(UsdPropertyOperationKind::reset, "/World/Tree/Leaf"),
         std::nullopt},
        {"layer edit", LayerAtomicOperation{}, std::nullopt},
    };
    // A reparent is judged by its destination as well: /World/A is free to edit, yet moving it
    // under /World/Tree gives the insert refusal.
    for (const auto& c : cases) EXPECT_EQ(gates_.instanceGateRefusal(c.operation), c.refusal) << c.name;
}

TEST_F(InstanceGatesTest, EditableHierarchyPrims) {
    const struct {
        const char* path;
        bool editable;
    } cases[] = {
        {"/World", false}, {"/World/Body", false}, {"/World/Lonely", false},
        {"/World/Tree", true},  // an instance root itself is editable
        {"/World/A", true},
    };
    // The lookup result is dereferenced unchecked, so each path in the table must exist in the
    // stage from SetUp.
    for (const auto& c : cases) EXPECT_EQ(gates_.canEditHierarchyPrim(*selection_.prim(c.path)), c.editable) << c.path;
    EXPECT_FALSE(gates_.canEditHierarchyPrim(UsdPrimDetail{}));
    EXPECT_FALSE(gates_.isInstanceProxyPath("/World"));
    EXPECT_FALSE(gates_.isInstanceProxyPath("/World/Tree"));
    // This path is not in the stage, so no flag can mark it; lying below Tree is enough.
    EXPECT_TRUE(gates_.isInstanceProxyPath("/World/Tree/Unknown"));
}

TEST_F(InstanceGatesTest, SelectionCommandsActOnTheEditableTopLevel) {
    const struct {
        const char* name;
        Lines selection;
        Lines paths;
        // An empty text means that the row expects no refusal, and the status is then not
        // compared.
        const char* refusal;
    } cases[] = {
        {"only /World", {"/World"}, {}, "No editable prim selected"},
        {"ancestor and descendant", {"/World/A", "/World/A/B"}, {"/World/A"}, ""},
        {"siblings sharing a prefix", {"/World/A", "/World/AB"}, {"/World/A", "/World/AB"}, ""},
        {"repeat", {"/World/AB", "/World/A", "/World/AB"}, {"/World/AB", "/World/A"}, ""},
        {"support prim", {"/World/Body"}, {}, "No editable prim selected"},
        {"inside an instance", {"/World", "/World/Tree/Leaf"}, {}, kEditTree.c_str()},
    };
    for (const auto& c : cases) {
        select(c.selection);
        // Order follows the first appearance: AB, A, AB gives AB, A. A/B is dropped because A
        // already covers it, while AB stays because sharing the letters of /World/A does not make
        // it a descendant.
        EXPECT_EQ(gates_.editableTopLevelSelectedHierarchyPaths(), c.paths) << c.name;
        if (*c.refusal != '\0') {
            EXPECT_EQ(gates_.hierarchySelectionRefusalStatus(), c.refusal) << c.name;
        }
    }
    select({"/World/A", "/World/AB"});
    // A path within the selection acts on the whole selection, while one outside it, such as Tree,
    // acts alone. Body is outside too but not editable, so nothing is left.
    EXPECT_EQ(gates_.hierarchyActionPaths("/World/AB"), (Lines{"/World/A", "/World/AB"}));
    EXPECT_EQ(gates_.hierarchyActionPaths("/World/Tree"), Lines{"/World/Tree"});
    EXPECT_EQ(gates_.hierarchyActionPaths("/World/Body"), Lines{});
}

}  // namespace
}  // namespace tovel::editor

/*
 * Drives component, world-settings and entity-property edits through the store and checks what
 * they leave on the composed stage, in the saved layers and in the order of the component prims. A
 * component is a prim under its entity's TovelComponents, and some fields are mirrored onto
 * attributes of the entity itself, so many tests read both places. Edits go to the edit sublayer
 * unless a test names another layer; an empty layer name means the scene's root layer. File text
 * is read only after the logged edits are flushed. Refusals are checked with a snapshot before and
 * after, taken once the accepted edits are done.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/vt/array.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tovel {
namespace {

using usd::GfVec2f;
using usd::GfVec3d;
using usd::GfVec3f;
using usd::TfToken;
using Kind = ComponentOperation::Kind;

using test::component_op;

// Adds an apply aimed at the edit sublayer to the shared scene. Both apply and the inherited prim
// and value read the scene member at each call, so a test can point them at another scene by
// assigning it.
class ComponentOperationsTest : public test::AuthoringTest {
protected:
    // The layer is given as the root authors it in its sublayer list. Passing "" writes to the
    // root itself, whose opinions are stronger than those of its sublayers.
    bool apply(const ComponentOperation& operation, const std::string& layer = "Layers/edit.usda") {
        return store.apply_component_operation(scene, operation, layer);
    }
    // Names come in the composed child order, which is what Add and Reorder change, so this one
    // list checks both.
    std::vector<std::string> component_order(const std::string& entity = "/World/HelloBox") {
        std::vector<std::string> names;
        for (const usd::UsdPrim& child : prim(entity + "/TovelComponents").GetChildren()) names.push_back(child.GetName().GetString());
        return names;
    }
    // Holds no scene of its own: each call is given a scene path, so the same store also serves
    // the extra scenes that tests write into the folder.
    const UsdStageStore store{};
};

TEST_F(ComponentOperationsTest, TranslationKeepsItsDigitsAndIsMirroredAndSaved) {
    // Three numbers are used and the fourth, 99, is dropped. 1.1 has no exact binary form, so a
    // detour through float would give about 1.10000002 and fail the exact comparison below.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Transform", "translation", {1.1, 2, 3, 99})));
    const GfVec3d stored = value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:translation");
    EXPECT_EQ(stored[0], 1.1);
    EXPECT_EQ(stored[2], 3.0);
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), stored);
    // Only a translation was given, yet the whole op order is written, so a later rotation or
    // scale already has its place in it.
    EXPECT_EQ(value<usd::VtArray<TfToken>>("/World/HelloBox", "xformOpOrder"),
              (usd::VtArray<TfToken>{TfToken("xformOp:translate"), TfToken("xformOp:rotateXYZ"), TfToken("xformOp:scale")}));
    // The defaults came with the new component; the edit is on disk in the edit layer only.
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:scale"), GfVec3d(1, 1, 1));
    // Both files are searched: the edit has to be in the layer it was aimed at, and the root must
    // not have received a copy.
    EXPECT_NE(saved("Layers/edit.usda").find("tovel:translation"), std::string::npos);
    EXPECT_EQ(saved("scene.usda").find("tovel:translation"), std::string::npos);
    // A later load of the same process sees it.
    invalidate_editable_stage_cache(scene);
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), stored);
}

// Double attributes (transforms, the shape sizes they mirror, a script
// property authored as double) get the numbers as typed; float attributes
// are rounded once. A gizmo's many commits end exactly on the last one.
TEST_F(ComponentOperationsTest, DoubleAttributesKeepTheNumbersAndFloatAttributesRoundOnce) {
    // The type already authored decides how a script number is stored. Here speed exists as a
    // double and keeps 1.1 exactly; pace is not authored anywhere, so the edit below creates it,
    // and as a float.
    replace_edit_layer("over \"World\" {\n    over \"HelloBox\" {\n        def Scope \"TovelComponents\" {\n"
                       "            def Scope \"Script\" { double tovel:prop:speed = 0 }\n        }\n    }\n}\n");
    const std::string c = "/World/HelloBox/TovelComponents/";
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Transform", "translation", {-2.2, 2.5, 0})));
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "color", {0.1, 0.2, 0.3})));
    // These numbers go two ways: to the component's float3, rounded, and to the size of the
    // entity's Cube, which is a double.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "dimensions", {0.1, 0.7, 0.3})));
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Script", "speed", {1.1})));
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Script", "pace", {1.1})));
    EXPECT_EQ(value<GfVec3d>(c + "Transform", "tovel:translation"), GfVec3d(-2.2, 2.5, 0));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), GfVec3d(-2.2, 2.5, 0));
    EXPECT_EQ(value<GfVec3f>(c + "RenderShape", "tovel:color"), GfVec3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(value<GfVec3f>(c + "RenderShape", "tovel:dimensions"), GfVec3f(0.1f, 0.7f, 0.3f));
    // A cube has one size, so it takes the largest of (0.1, 0.7, 0.3). An exact 0.7 shows that the
    // mirror is written from the numbers as typed; widened from the stored float it would be about
    // 0.69999999.
    EXPECT_EQ(value<double>("/World/HelloBox", "size"), 0.7);
    EXPECT_EQ(value<double>(c + "Script", "tovel:prop:speed"), 1.1);
    EXPECT_EQ(value<float>(c + "Script", "tovel:prop:pace"), 1.1f);
    const std::string text = saved("Layers/edit.usda");
    // The text is checked as well as the values: a float widened to double before writing would
    // show up here with a tail of digits, such as 0.10000000149 for 0.1.
    for (const char* line : {"double3 xformOp:translate = (-2.2, 2.5, 0)", "color3f tovel:color = (0.1, 0.2, 0.3)",
                             "double size = 0.7", "double tovel:prop:speed = 1.1"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    // The two values alternate, and the last pass, i = 999, is odd, so (-2.2, 2.5, 1e-9) has to be
    // what remains both on the stage and in the file.
    for (int i = 0; i < 1000; ++i) {
        const std::vector<double> typed = i % 2 == 0 ? std::vector<double>{0.1, 0.2, 0.3} : std::vector<double>{-2.2, 2.5, 1e-9};
        ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Transform", "translation", typed))) << i;
    }
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), GfVec3d(-2.2, 2.5, 1e-9));
    EXPECT_NE(saved("Layers/edit.usda").find("double3 xformOp:translate = (-2.2, 2.5, 1e-9)"), std::string::npos);
}

// A number beyond the float range is a value like any other for a double
// attribute; where any float attribute would receive it the whole edit is
// refused and nothing changes.
TEST_F(ComponentOperationsTest, NumbersBeyondTheFloatRangeReachOnlyDoubleAttributes) {
    // Prepares one attribute of each kind: far is a double, near a float, and Floaty carries a
    // translate op in float3 where HelloBox gets a double3.
    replace_edit_layer("over \"World\" {\n    over \"HelloBox\" {\n        def Scope \"TovelComponents\" {\n"
                       "            def Scope \"Script\" { double tovel:prop:far = 0\n"
                       "                float tovel:prop:near = 0 }\n        }\n    }\n"
                       "    def Xform \"Floaty\" { float3 xformOp:translate = (0, 0, 0) }\n}\n");
    const std::string c = "/World/HelloBox/TovelComponents/";
    // The largest float is about 3.4e38, so 1e39 fits only a double. Both the component's field
    // and the mirrored op are doubles here, so nothing stands in the way.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Transform", "translation", {1e39, -2.2, 0})));
    EXPECT_EQ(value<GfVec3d>(c + "Transform", "tovel:translation"), GfVec3d(1e39, -2.2, 0));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), GfVec3d(1e39, -2.2, 0));
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Script", "far", {-1e300})));
    EXPECT_EQ(value<double>(c + "Script", "tovel:prop:far"), -1e300);

    // Taken after the accepted edits above, so that only what a refused operation leaves behind
    // can differ.
    const test::SceneSnapshot before = snapshot();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is refused even for a double. The Floaty case fails only at its mirror: the
    // component's own field could hold 1e39, but the float3 op cannot, so the component must not
    // be written either.
    const struct {
        const char* what;
        ComponentOperation operation;
    } refused[] = {
        {"float3 field", component_op(Kind::SetProperty, "RenderShape", "dimensions", {1, 1e39, 1})},
        {"float script property", component_op(Kind::SetProperty, "Script", "near", {1e39})},
        {"new script property (float)", component_op(Kind::SetProperty, "Script", "fresh", {1e39})},
        {"colour", component_op(Kind::SetProperty, "RenderShape", "color", {1e39, 0, 0})},
        {"infinity to a double", component_op(Kind::SetProperty, "Transform", "translation", {inf, 0, 0})},
        {"mirrored to a float3 xformOp",
         component_op(Kind::SetProperty, "Transform", "translation", {1e39, 0, 0}, {}, false, "/World/Floaty")},
    };
    for (const auto& r : refused) {
        // The return value alone is not enough: an operation could write the component, fail at
        // the mirror and still return false.
        EXPECT_FALSE(apply(r.operation)) << r.what;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << r.what;
    }
}

TEST_F(ComponentOperationsTest, RefusedOperationsChangeNothing) {
    // With the component present, the cases that name RenderShape fail for their own reason, such
    // as an unknown property or a missing number, and not because there is no component.
    apply(component_op(Kind::Add, "RenderShape"));
    const test::SceneSnapshot before = snapshot();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The component was authored in the edit layer, so the reset aimed at the root ("") finds no
    // opinion there to take away. In "too big for float" the number is finite but beyond what
    // tovel:intensity can hold. Kind 9 is cast in to reach the handling of an unknown kind.
    const struct {
        const char* what;
        ComponentOperation operation;
        std::string layer;
    } cases[] = {
        {"two numbers", component_op(Kind::SetProperty, "Transform", "translation", {1, 2}), "Layers/edit.usda"},
        {"name type", component_op(Kind::Add, "Name"), "Layers/edit.usda"},
        {"name set", component_op(Kind::SetProperty, "Name", "value", {}, "x"), "Layers/edit.usda"},
        {"unknown row", component_op(Kind::SetProperty, "RenderShape", "glow", {1}), "Layers/edit.usda"},
        {"slash in type", component_op(Kind::Add, "Render/Shape"), "Layers/edit.usda"},
        {"dot-dot type", component_op(Kind::Add, ".."), "Layers/edit.usda"},
        {"dot-dot entity", component_op(Kind::Add, "Light", {}, {}, {}, false, "/World/../Other"), "Layers/edit.usda"},
        {"relative entity", component_op(Kind::Add, "Light", {}, {}, {}, false, "World/HelloBox"), "Layers/edit.usda"},
        {"bad property", component_op(Kind::SetProperty, "Script", "a b", {1}), "Layers/edit.usda"},
        {"nan", component_op(Kind::SetProperty, "RenderShape", "color", {nan, 0, 0}), "Layers/edit.usda"},
        {"too big for float", component_op(Kind::SetProperty, "Light", "intensity", {1e39}), "Layers/edit.usda"},
        {"infinite index", component_op(Kind::Reorder, "RenderShape", {}, {std::numeric_limits<double>::infinity()}), "Layers/edit.usda"},
        {"reset without opinion", component_op(Kind::ResetProperty, "RenderShape", "color"), ""},
        {"reset missing component", component_op(Kind::ResetProperty, "Light", "color"), "Layers/edit.usda"},
        {"reorder missing component", component_op(Kind::Reorder, "Light", {}, {0}), "Layers/edit.usda"},
        {"reorder without number", component_op(Kind::Reorder, "RenderShape"), "Layers/edit.usda"},
        {"unknown layer", component_op(Kind::Add, "Light"), "Layers/none.usda"},
        {"unknown kind", component_op(static_cast<Kind>(9), "Light"), "Layers/edit.usda"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(apply(c.operation, c.layer)) << c.what;
        // Catches an operation that defines a component or an entity first and only then finds its
        // input bad.
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
    }
}

TEST_F(ComponentOperationsTest, FailedSavesLeaveEveryLayerAndFileAsBefore) {
    // The root holds a stronger opinion, so a sublayer edit also rewrites the root.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "color", {1, 0, 0}), ""));
    // Light is made before the snapshot so that the enable, reorder and intensity edits below act
    // on an existing component.
    ASSERT_TRUE(apply(component_op(Kind::Add, "Light")));
    const test::SceneSnapshot before = snapshot();
    // The colour edit must stay first: it is used again by its index once the root's save is made
    // to fail.
    const ComponentOperation operations[] = {
        component_op(Kind::SetProperty, "RenderShape", "color", {0, 1, 0}),
        component_op(Kind::Add, "Camera"),
        component_op(Kind::Remove, "Light"),
        component_op(Kind::SetEnabled, "Light", {}, {}, {}, false),
        component_op(Kind::Reorder, "Light", {}, {0}),
        component_op(Kind::SetProperty, "Light", "intensity", {3}),
    };
    // The hook stays in place for the whole loop, and each operation has to be undone in memory as
    // well as on disk, because the snapshot holds the loaded layers' text too.
    fail_saves_of("edit.usda");
    for (const ComponentOperation& operation : operations) {
        EXPECT_FALSE(apply(operation)) << operation.component_type;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << operation.component_type;
    }
    // Only the colour edit touches the root (its stronger opinion goes): a
    // failed root save, after the edit layer was saved, takes both back.
    fail_saves_of("scene.usda");
    // The hook for scene.usda has replaced the one for edit.usda, so the edit layer can be saved
    // this time and has to be written back when the root fails.
    EXPECT_FALSE(apply(operations[0]));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    // With the hook cleared the same edit goes through, which shows that the failures above left
    // nothing that blocks a retry.
    set_layer_save_failure_for_testing({});
    // The root opinion goes and both layers are saved, the edit layer first.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "color", {0, 1, 0})));
    // The root is stronger than its sublayers, so its red, left in place, would hide the green
    // just written to the edit layer.
    EXPECT_EQ(saved("scene.usda").find("tovel:color"), std::string::npos);
    EXPECT_EQ(value<GfVec3f>("/World/HelloBox/TovelComponents/RenderShape", "tovel:color"), GfVec3f(0, 1, 0));
}

TEST_F(ComponentOperationsTest, AddRemoveEnableAndReorder) {
    // Group has no components at all, yet removing one is accepted: a Scope is defined for it and
    // made inactive.
    ASSERT_TRUE(apply(component_op(Kind::Remove, "Ghost", {}, {}, {}, false, "/World/Group")));
    const usd::UsdPrim ghost = prim("/World/Group/TovelComponents/Ghost");
    ASSERT_TRUE(ghost);
    EXPECT_FALSE(ghost.IsActive());
    EXPECT_EQ(ghost.GetTypeName().GetString(), "Scope");

    for (const char* type : {"Name", "Transform", "RenderShape", "Light", "Camera"}) {
        // Adding a Name component is refused, as the table of refused operations shows, so it is
        // passed over here.
        if (std::string(type) == "Name") continue;
        ASSERT_TRUE(apply(component_op(Kind::Add, type)));
    }
    // A value other than the default (1, 1, 1), so that the second Add below can be seen to keep
    // it.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Transform", "scale", {2, 2, 2})));
    // The text and the flag disagree on purpose in both calls: enabling follows the flag and
    // ignores the text.
    ASSERT_TRUE(apply(component_op(Kind::SetEnabled, "Transform", {}, {}, "false", true)));
    EXPECT_TRUE(value<bool>("/World/HelloBox/TovelComponents/Transform", "tovel:enabled"));
    ASSERT_TRUE(apply(component_op(Kind::SetEnabled, "Transform", {}, {}, "true", false)));
    EXPECT_FALSE(value<bool>("/World/HelloBox/TovelComponents/Transform", "tovel:enabled"));
    // Adding a component that is already there does not reset it. It is enabled again and moved to
    // the end, and its fields keep their values.
    ASSERT_TRUE(apply(component_op(Kind::Add, "Transform")));
    EXPECT_TRUE(value<bool>("/World/HelloBox/TovelComponents/Transform", "tovel:enabled"));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:scale"), GfVec3d(2, 2, 2));
    // The re-added component moved to the end.
    EXPECT_EQ(component_order(), (std::vector<std::string>{"RenderShape", "Light", "Camera", "Transform"}));

    // The index is a place among the other components, with the moved one taken out. It is
    // rounded, halves upwards, then held in range. Among RenderShape, Light and Camera, 1.5
    // becomes 2 and puts Transform before Camera, while cutting off the fraction would put it
    // before Light. 2.5 becomes 3, the end; -0.4 and -7 give the front and 100 the end.
    struct Case {
        double index;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {1.5, {"RenderShape", "Light", "Transform", "Camera"}},
        {-0.4, {"Transform", "RenderShape", "Light", "Camera"}},
        {2.5, {"RenderShape", "Light", "Camera", "Transform"}},
        {-7, {"Transform", "RenderShape", "Light", "Camera"}},
        {100, {"RenderShape", "Light", "Camera", "Transform"}},
    };
    // Each case starts from the order the previous one left. The results still depend only on the
    // index, because the moved component does not count itself.
    for (const Case& c : cases) {
        ASSERT_TRUE(apply(component_op(Kind::Reorder, "Transform", {}, {c.index})));
        EXPECT_EQ(component_order(), c.order) << c.index;
    }
}

TEST_F(ComponentOperationsTest, ANameComponentIsNotCountedByReorder) {
    // The Name prim is written straight into the file, since the operations refuse to add one.
    folder.write("named.usda", test::usda("", R"(def Xform "World" {
    def Xform "E" {
        def Scope "TovelComponents" {
            def Scope "Name" { token tovel:componentType = "Name" }
            def Scope "A" {}
            def Scope "B" {}
        }
    }
})"));
    const std::string named = folder.path("named.usda");
    // Index 0 means the first place after Name: from Name, A, B the move gives Name, B, A, and
    // Name stays in front.
    ComponentOperation reorder = component_op(Kind::Reorder, "B", {}, {0}, {}, false, "/World/E");
    // This scene has no sublayers, so the edit goes to its root layer.
    ASSERT_TRUE(store.apply_component_operation(named, reorder, ""));
    std::vector<std::string> names;
    for (const usd::UsdPrim& child : editable_stage_for_scene(named)->GetPrimAtPath(usd::SdfPath("/World/E/TovelComponents")).GetChildren()) {
        names.push_back(child.GetName().GetString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "B", "A"}));
}

TEST_F(ComponentOperationsTest, PropertyRowsWriteTheirValues) {
    // The attribute is written as component, dot, attribute name, and is split at the first dot by
    // the loop below.
    struct Case {
        ComponentOperation operation;
        std::string attribute;
        usd::VtValue expected;
    };
    const std::string c = "/World/HelloBox/TovelComponents/";
    // Text that is not empty decides a switch over the flag: "TRUE" with a true flag stores false,
    // and only empty text leaves it to the flag. An axis given as text wins over the number 2. A
    // new script property takes its type from what it is given: a number, a yes or a plain string.
    // The rows run in order on one entity, so speed is already a float when "7" arrives as text;
    // with no number it stores 0 and does not become a string.
    const Case cases[] = {
        {component_op(Kind::SetProperty, "AudioSource", "loop", {}, "TRUE", true), "AudioSource.tovel:loop", usd::VtValue(false)},
        {component_op(Kind::SetProperty, "AudioSource", "autoplay", {}, "", true), "AudioSource.tovel:autoplay", usd::VtValue(true)},
        {component_op(Kind::SetProperty, "UiCanvas", "matchWidthOrHeight", {1.7}), "UiCanvas.tovel:matchWidthOrHeight", usd::VtValue(1.0f)},
        {component_op(Kind::SetProperty, "UiCanvas", "matchWidthOrHeight", {-0.2}), "UiCanvas.tovel:matchWidthOrHeight", usd::VtValue(0.0f)},
        {component_op(Kind::SetProperty, "UiCanvas", "sortingOrder", {-2.9}), "UiCanvas.tovel:sortingOrder", usd::VtValue(-2)},
        {component_op(Kind::SetProperty, "UiCanvas", "sortingOrder", {1e12}), "UiCanvas.tovel:sortingOrder",
         usd::VtValue(std::numeric_limits<int>::max())},
        {component_op(Kind::SetProperty, "UiLayout", "order", {-1e12}), "UiLayout.tovel:order", usd::VtValue(std::numeric_limits<int>::min())},
        {component_op(Kind::SetProperty, "UiCanvas", "enabled", {}, "off", true), "UiCanvas.tovel:canvasEnabled", usd::VtValue(false)},
        {component_op(Kind::SetProperty, "PingPongMotion", "axis", {1.9}), "PingPongMotion.tovel:axis", usd::VtValue(TfToken("y"))},
        {component_op(Kind::SetProperty, "PingPongMotion", "axis", {-1}), "PingPongMotion.tovel:axis", usd::VtValue(TfToken("x"))},
        {component_op(Kind::SetProperty, "Spin2D", "axis"), "Spin2D.tovel:axis", usd::VtValue(TfToken("z"))},
        {component_op(Kind::SetProperty, "Spin2D", "axis", {2}, "w"), "Spin2D.tovel:axis", usd::VtValue(TfToken("w"))},
        {component_op(Kind::SetProperty, "Script", "speed", {3}), "Script.tovel:prop:speed", usd::VtValue(3.0f)},
        {component_op(Kind::SetProperty, "Script", "jump", {}, "yes"), "Script.tovel:prop:jump", usd::VtValue(true)},
        {component_op(Kind::SetProperty, "Script", "label", {}, "hello"), "Script.tovel:prop:label", usd::VtValue(std::string("hello"))},
        {component_op(Kind::SetProperty, "Script", "speed", {}, "7"), "Script.tovel:prop:speed", usd::VtValue(0.0f)},
        {component_op(Kind::SetProperty, "RigidBody", "mass", {2}), "RigidBody.tovel:mass", usd::VtValue(2.0f)},
        {component_op(Kind::SetProperty, "Light", "mass", {2}), "Light.tovel:mass", usd::VtValue(2.0f)},
        {component_op(Kind::SetProperty, "RigidBody", "bodyType"), "RigidBody.tovel:bodyType", usd::VtValue(TfToken("dynamic"))},
        {component_op(Kind::SetProperty, "RenderShape", "shape", {}, "sphere"), "RenderShape.tovel:shape", usd::VtValue(TfToken("sphere"))},
        {component_op(Kind::SetProperty, "Camera", "clippingRange", {0.5, 50}), "Camera.tovel:clippingRange",
         usd::VtValue(usd::GfVec2f(0.5f, 50.0f))},
        {component_op(Kind::SetProperty, "UiText", "wrap", {}, "maybe", true), "UiText.tovel:wrap", usd::VtValue(false)},
    };
    for (const Case& k : cases) {
        // No component is added beforehand: setting a property makes the component prim when there
        // is none.
        ASSERT_TRUE(apply(k.operation)) << k.attribute;
        const std::size_t dot = k.attribute.find('.');
        usd::VtValue stored;
        ASSERT_TRUE(prim(c + k.attribute.substr(0, dot)).GetAttribute(TfToken(k.attribute.substr(dot + 1))).Get(&stored))
            << k.attribute;
        // VtValue compares the held type as well as the value, so a double 3.0 stored where a
        // float 3.0f is expected would fail.
        EXPECT_EQ(stored, k.expected) << k.attribute;
    }
}

TEST_F(ComponentOperationsTest, AWriteTheStageRefusesFailsTheOperation) {
    // This accepted edit gives the fixture's edit layer some content, which the last check
    // compares byte for byte after the failed edit on the other scene.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Script", "label", {}, "hello")));
    const test::SceneSnapshot before = snapshot();
    // The script attribute is a string now; the row's own write of "module"
    // goes to an attribute the stage holds as a string too, so force a clash
    // through a float attribute authored as an array.
    folder.write("clash.usda", test::usda("", R"(def Xform "World" {
    def Xform "E" {
        def Scope "TovelComponents" {
            def Scope "Light" { int[] tovel:intensity = [1] }
        }
    }
})"));
    const std::string clash = folder.path("clash.usda");
    // Taken anew because clash.usda is now in the folder; against the first snapshot it would be
    // reported as an added file.
    const test::SceneSnapshot clash_before = snapshot();
    // The attribute is authored as int[], so the float 3 cannot be set on it. The refusal comes
    // from the stage during the write, after the input itself was found good, and whatever was
    // written before it must be taken back.
    EXPECT_FALSE(store.apply_component_operation(clash, component_op(Kind::SetProperty, "Light", "intensity", {3}, {}, false, "/World/E"), ""));
    EXPECT_EQ(test::snapshot_difference(snapshot(), clash_before), "");
    EXPECT_EQ(before.files.at("Layers/edit.usda"), snapshot().files.at("Layers/edit.usda"));
}

TEST_F(ComponentOperationsTest, DimensionsFollowTheEntityShape) {
    struct Case {
        std::string entity;
        std::string attribute;
        double expected;
    };
    // From dimensions (1, 3, 2) the cylinder takes its height from y, 3, and its radius as half of
    // 2, the larger of x and z. The sphere's radius is half of the largest, 1.5, and the cube's
    // size is the largest itself, 3.
    const Case cases[] = {
        {"/World/Can", "radius", 1.0}, {"/World/Can", "height", 3.0}, {"/World/Ball", "radius", 1.5}, {"/World/HelloBox", "size", 3.0}};
    for (const char* entity : {"/World/Can", "/World/Ball", "/World/HelloBox", "/World/Group"}) {
        ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "dimensions", {1, 3, 2}, {}, false, entity))) << entity;
    }
    for (const Case& c : cases) EXPECT_EQ(value<double>(c.entity, c.attribute), c.expected) << c.entity << c.attribute;
    // Group is a plain Xform with no shape to mirror to, so the dimensions stay in the component
    // and no size is authored on the entity.
    EXPECT_FALSE(prim("/World/Group").GetAttribute(TfToken("size")).HasAuthoredValue());
    EXPECT_EQ(value<GfVec3f>("/World/Group/TovelComponents/RenderShape", "tovel:dimensions"), GfVec3f(1, 3, 2));
}

// A shape prim draws its own size and colour (a light prim its own light, a
// camera its own camera, a mesh its own geometry) until a component prim is
// made for it; the first edit of one field makes that prim with the other
// fields as they were drawn, not the generic defaults (a colour edit of a
// unit cube must not shrink it).
TEST_F(ComponentOperationsTest, TheFirstComponentEditKeepsWhatThePrimItselfGave) {
    // Assigning the member points apply, prim and value at this scene, while the stage opened in
    // SetUp still belongs to the first one. The edit layer is the same file, still empty.
    scene = folder.write("shapes.usda", test::usda("subLayers = [@Layers/edit.usda@]", R"(def Xform "World" {
    def Cube "Crate" {
        double size = 1
        color3f[] primvars:displayColor = [(0.8, 0.5, 0.2)]
    }
    def Sphere "Ball" {
        double radius = 0.5
    }
    def Cylinder "Can" {
        double radius = 0.25
        double height = 2
        color3f[] primvars:displayColor = [(0.1, 0.2, 0.3)]
    }
    def DistantLight "Sun" {
        float inputs:intensity = 3
    }
    def Camera "Eye" {
        float2 clippingRange = (0.1, 200)
    }
    def Mesh "Rock" {
        point3f[] points = [(0, 0, 0), (2, 1, 4)]
    }
}
)"));
    // Holds one edit and the three fields expected after it; the field that was not edited must
    // match what the prim itself drew.
    struct Case {
        const char* entity;
        ComponentOperation edit;
        const char* shape;
        GfVec3f color;
        GfVec3f dimensions;
    };
    // Shape comes from the prim's type, colour from displayColor, and dimensions from its size:
    // the sphere's radius 0.5 gives (1, 1, 1), and the cylinder's radius 0.25 and height 2 give
    // (0.5, 2, 0.5). The Can case only enables the component, so it shows that any first edit, and
    // not just a property, carries these over.
    const Case cases[] = {
        {"/World/Crate", component_op(Kind::SetProperty, "RenderShape", "color", {0.2, 0.4, 0.8}, {}, false, "/World/Crate"),
         "cube", GfVec3f(0.2f, 0.4f, 0.8f), GfVec3f(1, 1, 1)},
        {"/World/Ball", component_op(Kind::SetProperty, "RenderShape", "color", {0.9, 0.1, 0.1}, {}, false, "/World/Ball"),
         "sphere", GfVec3f(0.9f, 0.1f, 0.1f), GfVec3f(1, 1, 1)},
        {"/World/Can", component_op(Kind::SetEnabled, "RenderShape", {}, {}, {}, true, "/World/Can"), "cylinder",
         GfVec3f(0.1f, 0.2f, 0.3f), GfVec3f(0.5f, 2, 0.5f)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(apply(c.edit)) << c.entity;
        const std::string component = std::string(c.entity) + "/TovelComponents/RenderShape";
        EXPECT_EQ(value<TfToken>(component, "tovel:shape"), TfToken(c.shape)) << c.entity;
        EXPECT_EQ(value<GfVec3f>(component, "tovel:color"), c.color) << c.entity;
        EXPECT_EQ(value<GfVec3f>(component, "tovel:dimensions"), c.dimensions) << c.entity;
    }
    // Once the prim exists its fields are its own: a later edit of another
    // field leaves them as they are.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "dimensions", {2, 2, 2}, {}, false, "/World/Crate")));
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "RenderShape", "color", {0.5, 0.5, 0.5}, {}, false, "/World/Crate")));
    EXPECT_EQ(value<GfVec3f>("/World/Crate/TovelComponents/RenderShape", "tovel:dimensions"), GfVec3f(2, 2, 2));

    // A light's colour edit keeps its kind and intensity.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Light", "color", {1, 0.5, 0.5}, {}, false, "/World/Sun")));
    const std::string light = "/World/Sun/TovelComponents/Light";
    // The kind comes from the prim's type, DistantLight, and the intensity from its
    // inputs:intensity.
    EXPECT_EQ(value<TfToken>(light, "tovel:lightKind"), TfToken("distant"));
    EXPECT_EQ(value<float>(light, "tovel:intensity"), 3.0f);
    EXPECT_EQ(value<GfVec3f>(light, "tovel:color"), GfVec3f(1, 0.5f, 0.5f));

    // A camera's field of view edit keeps its clipping range.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "Camera", "fov", {40}, {}, false, "/World/Eye")));
    EXPECT_EQ(value<GfVec2f>("/World/Eye/TovelComponents/Camera", "tovel:clippingRange"), GfVec2f(0.1f, 200));

    // A mesh's first MeshAsset edit keeps drawing the mesh itself, not the
    // placeholder asset.
    ASSERT_TRUE(apply(component_op(Kind::SetProperty, "MeshAsset", "proxyDimensions", {3, 3, 3}, {}, false, "/World/Rock")));
    // The asset path is the mesh prim's own path, so the component points back at the prim it sits
    // on.
    EXPECT_EQ(value<std::string>("/World/Rock/TovelComponents/MeshAsset", "tovel:assetPath"), "/World/Rock");
}

TEST_F(ComponentOperationsTest, MaterialBindingBindsAndUnbinds) {
    folder.write("mat.usda", test::usda("", R"(def Xform "World" {
    def Material "Red" {}
    def Xform "E" {}
})"));
    const std::string mat = folder.path("mat.usda");
    // The text is the material's path, and an empty text, as in the second edit, takes the binding
    // away.
    ASSERT_TRUE(store.apply_component_operation(mat, component_op(Kind::SetProperty, "MaterialBinding", "material", {}, "/World/Red", false, "/World/E"), ""));
    // This stage is kept across the second edit and read again after it, so the check relies on
    // the edit changing the cached stage in place.
    const usd::UsdStageRefPtr mat_stage = editable_stage_for_scene(mat);
    const usd::UsdShadeMaterialBindingAPI binding(mat_stage->GetPrimAtPath(usd::SdfPath("/World/E")));
    EXPECT_EQ(binding.ComputeBoundMaterial().GetPrim().GetPath().GetString(), "/World/Red");
    ASSERT_TRUE(store.apply_component_operation(mat, component_op(Kind::SetProperty, "MaterialBinding", "material", {}, "", false, "/World/E"), ""));
    EXPECT_FALSE(usd::UsdShadeMaterialBindingAPI(mat_stage->GetPrimAtPath(usd::SdfPath("/World/E"))).ComputeBoundMaterial());
}

TEST_F(ComponentOperationsTest, InstancedPrimsOnlyTakeTransformsOnTheirRoot) {
    // The reference names no prim, so the prototype needs its defaultPrim. Inst is instanceable,
    // which makes Inner a part of the shared prototype that cannot be edited through the instance.
    folder.write("proto.usda", test::usda("defaultPrim = \"P\"", "def Xform \"P\" {\n    def Cube \"Inner\" {}\n}\n"));
    folder.write("inst.usda", test::usda("", R"(def Xform "World" {
    def Xform "Inst" (
        instanceable = true
        references = @proto.usda@
    ) {}
})"));
    const std::string inst = folder.path("inst.usda");
    // Both the instance root and what lies below it count as instanced. The parent does not, and
    // an empty path or a scene that does not open gives false instead of an error.
    EXPECT_TRUE(store.is_instanced_entity_path(inst, "/World/Inst"));
    EXPECT_TRUE(store.is_instanced_entity_path(inst, "/World/Inst/Inner"));
    EXPECT_FALSE(store.is_instanced_entity_path(inst, "/World"));
    EXPECT_FALSE(store.is_instanced_entity_path(inst, ""));
    EXPECT_FALSE(store.is_instanced_entity_path(folder.path("none.usda"), "/World"));

    // A transform can be kept on the instance root's own attributes. A component prim cannot:
    // children authored under an instance are ignored in favour of the prototype's.
    ASSERT_TRUE(store.apply_component_operation(inst, component_op(Kind::SetProperty, "Transform", "rotation", {0, 90, 0}, {}, false, "/World/Inst"), ""));
    EXPECT_EQ(editable_stage_for_scene(inst)->GetPrimAtPath(usd::SdfPath("/World/Inst/TovelComponents")).IsValid(), false);
    const test::SceneSnapshot before = snapshot();
    // Capturing spans both refusals and ends before the text is searched, since the captured
    // output can be taken only once.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.apply_component_operation(inst, component_op(Kind::SetProperty, "RenderShape", "color", {1, 0, 0}, {}, false, "/World/Inst"), ""));
    EXPECT_FALSE(store.apply_component_operation(inst, component_op(Kind::SetProperty, "Transform", "scale", {2, 2, 2}, {}, false, "/World/Inst/Inner"), ""));
    const std::string err = testing::internal::GetCapturedStderr();
    // The first message is compared whole, because it tells the user how to make the object
    // editable; for the second, its beginning with the right component and path is enough.
    EXPECT_NE(err.find("[tovel] Rejected the RenderShape component edit on /World/Inst: the object is part of an instanced "
                       "prim and its components are read-only. Disable Instance on the instance root to edit it.\n"),
              std::string::npos);
    EXPECT_NE(err.find("[tovel] Rejected the Transform component edit on /World/Inst/Inner:"), std::string::npos);
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
}

TEST_F(ComponentOperationsTest, WorldSettingsLiveOnWorld) {
    folder.write("bare.usda", test::usda("", ""));
    const std::string bare = folder.path("bare.usda");
    // Builds a property edit for the world settings. The settings end up as attributes of /World
    // itself, not in a component prim below it.
    const auto world = [&](const std::string& property, std::vector<double> numbers, std::string text = {},
                           bool flag = false) {
        return component_op(Kind::SetProperty, "WorldSettings", property, std::move(numbers), std::move(text), flag);
    };
    // The scene has no /World, so this first accepted edit also defines it, as an Xform. Of the
    // four numbers the last is dropped.
    ASSERT_TRUE(store.apply_component_operation(bare, world("backgroundColor", {0.1, 0.2, 0.3, 9}), ""));
    const usd::UsdPrim defined = editable_stage_for_scene(bare)->GetPrimAtPath(usd::SdfPath("/World"));
    EXPECT_EQ(defined.GetTypeName().GetString(), "Xform");
    // For a refused row, attribute and expected stay empty and are not read.
    struct Case {
        ComponentOperation operation;
        bool accepted;
        std::string attribute;
        usd::VtValue expected;
    };
    ComponentOperation elsewhere = world("shadowsEnabled", {}, "maybe");
    elsewhere.entity_path = "/World";
    // Occlusion strength is clamped to 0..3, so 5 stores 3 and -1 stores 0, but a missing number
    // is refused and not replaced by a default. Property names are matched with their case. The
    // word "maybe" is not settled by the flag: shadowsEnabled ends up true with a false flag,
    // ambientOcclusionEnabled false with a true one. With empty text the flag decides.
    const Case cases[] = {
        {world("ambientOcclusionStrength", {5}), true, "tovel:ambientOcclusionStrength", usd::VtValue(3.0f)},
        {world("ambientOcclusionStrength", {-1}), true, "tovel:ambientOcclusionStrength", usd::VtValue(0.0f)},
        {world("ambientOcclusionStrength", {1.5}), true, "tovel:ambientOcclusionStrength", usd::VtValue(1.5f)},
        {world("ambientOcclusionStrength", {}), false, "", {}},
        {world("backgroundColor", {1, 2}), false, "", {}},
        {world("BackgroundColor", {1, 2, 3}), false, "", {}},
        {elsewhere, true, "tovel:shadowsEnabled", usd::VtValue(true)},
        {world("ambientOcclusionEnabled", {}, "maybe", true), true, "tovel:ambientOcclusionEnabled", usd::VtValue(false)},
        {world("shadowsEnabled", {}, "", false), true, "tovel:shadowsEnabled", usd::VtValue(false)},
        {world("ambientColor", {0.5, 0.5, 0.5}), true, "tovel:ambientColor", usd::VtValue(GfVec3f(0.5f, 0.5f, 0.5f))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.apply_component_operation(bare, c.operation, ""), c.accepted) << c.operation.property_name;
        if (!c.accepted) continue;
        usd::VtValue stored;
        ASSERT_TRUE(editable_stage_for_scene(bare)->GetPrimAtPath(usd::SdfPath("/World")).GetAttribute(TfToken(c.attribute)).Get(&stored));
        EXPECT_EQ(stored, c.expected) << c.operation.property_name;
    }
    EXPECT_FALSE(store.apply_component_operation(bare, component_op(Kind::Add, "WorldSettings"), ""));
    // Called directly, the entity is not read.
    ComponentOperation direct = world("shadowsEnabled", {}, "on");
    direct.entity_path = "/World/Player";
    // The path names no prim in this scene, and the edit is accepted all the same, because the
    // settings are written to /World.
    EXPECT_TRUE(store.apply_world_settings_operation(bare, direct, ""));
    // "WorldSettings" on another entity is an ordinary component.
    ASSERT_TRUE(apply(component_op(Kind::Add, "WorldSettings", {}, {}, {}, false, "/World/HelloBox")));
    EXPECT_TRUE(prim("/World/HelloBox/TovelComponents/WorldSettings"));
    // A refused world-settings edit on a stage without "/World" leaves no "/World" behind.
    folder.write("empty.usda", test::usda("", ""));
    // One number is too few for a colour. Since an accepted edit defines /World when it is absent,
    // the refusal has to come before that or undo it.
    EXPECT_FALSE(store.apply_component_operation(folder.path("empty.usda"), world("backgroundColor", {1}), ""));
    EXPECT_FALSE(editable_stage_for_scene(folder.path("empty.usda"))->GetPrimAtPath(usd::SdfPath("/World")));
}

TEST_F(ComponentOperationsTest, EntityPropertyEditWritesComponentsAndMirrors) {
    EntityPropertyEdit edit;
    edit.name = "Box";
    // The edit carries no entity path; what it sets is read back from /World/HelloBox.
    edit.translation = std::array<float, 3>{1, 2, 3};
    edit.size = 2.0f;
    edit.color = std::array<float, 3>{1, 0, 0};
    ASSERT_TRUE(store.apply_entity_property_edit(scene, edit, "Layers/edit.usda"));
    EXPECT_EQ(value<std::string>("/World/HelloBox", "tovel:name"), "Box");
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox/TovelComponents/Transform", "tovel:translation"), GfVec3d(1, 2, 3));
    EXPECT_EQ(value<GfVec3d>("/World/HelloBox", "xformOp:translate"), GfVec3d(1, 2, 3));
    // The single size is spread over all three dimensions and also written to the cube's own size.
    // The colour goes to the entity as an array of one element, the form displayColor has.
    EXPECT_EQ(value<GfVec3f>("/World/HelloBox/TovelComponents/RenderShape", "tovel:dimensions"), GfVec3f(2, 2, 2));
    EXPECT_EQ(value<double>("/World/HelloBox", "size"), 2.0);
    EXPECT_EQ(value<usd::VtArray<GfVec3f>>("/World/HelloBox", "primvars:displayColor"), usd::VtArray<GfVec3f>{GfVec3f(1, 0, 0)});
    // An edit with no field set is accepted: there is nothing to write and nothing to refuse.
    EXPECT_TRUE(store.apply_entity_property_edit(scene, EntityPropertyEdit{}, "Layers/edit.usda"));

    const test::SceneSnapshot before = snapshot();
    EntityPropertyEdit bad;
    bad.size = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(store.apply_entity_property_edit(scene, bad, "Layers/edit.usda"));
    // The valid edit is tried again with a failing save. The one comparison after it covers both
    // refusals, the infinite size and the unsaved layer.
    fail_saves_of("edit.usda");
    EXPECT_FALSE(store.apply_entity_property_edit(scene, edit, "Layers/edit.usda"));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    // Written after the comparison, since a new file would count as a difference. The save hook is
    // still set but does not match this name, so the refusal comes from the missing HelloBox.
    folder.write("nobox.usda", test::usda("", "def Xform \"World\" {}\n"));
    EXPECT_FALSE(store.apply_entity_property_edit(folder.path("nobox.usda"), edit, ""));
}

// All threads write to one edit layer through one store, so an edit that works from an outdated
// copy of the layer would erase another thread's entity.
TEST_F(ComponentOperationsTest, EightThreadsEditingDistinctEntitiesKeepEveryEdit) {
    std::string body = "def Xform \"World\" {\n";
    for (int i = 0; i < 8; ++i) body += "    def Xform \"E" + std::to_string(i) + "\" {}\n";
    folder.write("Layers/crowd_edit.usda", test::usda("", ""));
    const std::string crowd = folder.write("crowd.usda", test::usda("subLayers = [@Layers/crowd_edit.usda@]", body + "}\n"));
    std::vector<std::thread> threads;
    // Each thread adds 1 for an accepted edit and 0 for a refused one. The sum is checked after
    // the join, and 8 threads with 10 steps each have to give 80.
    std::atomic<int> accepted{0};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference and outlives them, as they are joined in this
        // scope.
        threads.emplace_back([&, i] {
            for (int step = 0; step < 10; ++step) {
                const std::string entity = "/World/E" + std::to_string(i);
                accepted += store.apply_component_operation(
                    crowd, component_op(Kind::SetProperty, "Transform", "translation", {double(i), double(step), 0}, {}, false, entity),
                    "Layers/crowd_edit.usda");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted.load(), 80);
    // Keeps the layer alive until the end. Find returns only a layer that is still loaded, and
    // dropping the cached stage below could release the last other reference to it.
    const usd::SdfLayerRefPtr saved_layer = usd::SdfLayer::OpenOrThrow(folder.path("Layers/crowd_edit.usda"));
    // Reads the file as saved, not the shared in-memory layer.
    ASSERT_TRUE(store.flush_edits(crowd));
    const std::string text = folder.read("Layers/crowd_edit.usda");
    for (int i = 0; i < 8; ++i) {
        const std::string entity = "\"E" + std::to_string(i) + "\"";
        EXPECT_NE(text.find(entity), std::string::npos) << entity;
    }
    // Drops the stage and forces the layer to be read again from disk, so the values below come
    // from the saved file and not from memory.
    invalidate_editable_stage_cache(crowd);
    usd::SdfLayer::Find(folder.path("Layers/crowd_edit.usda"))->Reload(true);
    for (int i = 0; i < 8; ++i) {
        GfVec3d translate;
        ASSERT_TRUE(editable_stage_for_scene(crowd)
                        ->GetPrimAtPath(usd::SdfPath("/World/E" + std::to_string(i)))
                        .GetAttribute(TfToken("xformOp:translate"))
                        .Get(&translate));
        // Every thread works through its own steps in order, so each entity has to end on its last
        // one: step 9, with the entity's number in x.
        EXPECT_EQ(translate, GfVec3d(i, 9, 0)) << i;
    }
}

}  // namespace
}  // namespace tovel

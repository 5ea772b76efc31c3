/*
 * Drives prim operations (add, delete, reset, instanceable, reparent, duplicate, reference and
 * payload) through the stage store and checks the composed stage, the text of the saved layers and
 * the value handed back. Operations are built by the local prim_op and mostly sent by apply, whose
 * false covers a refusal and a failed save alike; where nothing may change, a snapshot taken
 * before is compared with one taken after. Steps within a test build on one another: later ones
 * rely on prims and names that earlier ones left, so their order matters. A test that makes a
 * layer's save fail must clear that before it expects a success.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/vt/array.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using usd::GfVec3d;
using usd::GfVec3f;
using usd::TfToken;
using Kind = PrimOperation::Kind;

// The strings run name, parent, source, the reverse of test::prim_op, and all three are
// std::string, so a swapped call still compiles. Fields without a parameter here, such as the
// primitive kind and the URIs, are set on the result by the caller. With the parent left empty, an
// add lands under /World.
PrimOperation prim_op(Kind kind, std::string name = {}, std::string parent = {}, std::string source = {}) {
    PrimOperation operation;
    operation.kind = kind;
    operation.prim_name = std::move(name);
    operation.parent_path = std::move(parent);
    operation.source_path = std::move(source);
    return operation;
}

class PrimOperationsTest : public test::AuthoringTest {
protected:
    // An override replaces the base SetUp, so the call is needed for the fixture's own preparation
    // to run, and it comes before anything is written to the folder.
    void SetUp() override {
        test::AuthoringTest::SetUp();
        folder.write("project.json", "{}");
    }
    // The default target is an edit layer apart from the root scene file. That is why deleting a
    // prim the root defines leaves an override behind, while deleting one made here leaves no
    // trace. Tests that need the root itself, or another sublayer, as the target pass it.
    bool apply(const PrimOperation& operation, const std::string& layer = "Layers/edit.usda") {
        return store.apply_prim_operation(scene, operation, layer);
    }
    const UsdStageStore store{};
};

TEST_F(PrimOperationsTest, AddingACubeMakesAnEntityWithItsComponents) {
    // The space cannot stand in a prim name, so the prim is expected as My_Box, and the path and
    // name fields must carry that spelling and not the requested one.
    PrimOperation add = prim_op(Kind::Add, "My Box");
    add.primitive_kind = "cube";
    add.initial_translation = std::array<float, 3>{1, 2, 3};
    // A rotation is asked for, but a cube add is expected to store (0, 0, 0) all the same; the
    // translation is the part that is taken over.
    add.initial_rotation = std::array<float, 3>{9, 9, 9};
    ASSERT_TRUE(apply(add));
    const std::string path = "/World/My_Box";
    EXPECT_EQ(prim(path).GetTypeName().GetString(), "Cube");
    // The comparison is exact: 0.42 carried through a float would widen to a slightly different
    // double and fail here.
    EXPECT_EQ(value<double>(path, "size"), 0.42);
    // The order is part of the result. USD applies the last op to the points first, so this list
    // scales, then rotates, then translates.
    EXPECT_EQ(value<usd::VtArray<TfToken>>(path, "xformOpOrder"),
              (usd::VtArray<TfToken>{TfToken("xformOp:translate"), TfToken("xformOp:rotateXYZ"), TfToken("xformOp:scale")}));
    EXPECT_EQ(value<GfVec3d>(path, "xformOp:translate"), GfVec3d(1, 2, 3));
    EXPECT_EQ(value<GfVec3d>(path, "xformOp:rotateXYZ"), GfVec3d(0, 0, 0));
    EXPECT_TRUE(value<bool>(path, "tovel:entity"));
    EXPECT_EQ(value<std::string>(path, "tovel:path"), path);
    EXPECT_EQ(value<std::string>(path, "tovel:name"), "My_Box");
    // The transform is held twice, as xform ops on the entity and as fields of its Transform
    // component. Both are checked because an add has to write the same numbers to the two places.
    EXPECT_EQ(value<GfVec3d>(path + "/TovelComponents/Transform", "tovel:translation"), GfVec3d(1, 2, 3));
    EXPECT_EQ(value<GfVec3d>(path + "/TovelComponents/Transform", "tovel:scale"), GfVec3d(1, 1, 1));
    EXPECT_EQ(value<TfToken>(path + "/TovelComponents/RenderShape", "tovel:shape"), TfToken("cube"));
    EXPECT_EQ(value<GfVec3f>(path + "/TovelComponents/RenderShape", "tovel:dimensions"), GfVec3f(0.42f, 0.42f, 0.42f));
    EXPECT_NE(saved("Layers/edit.usda").find("My_Box"), std::string::npos);
    EXPECT_FALSE(apply(add));  // the path is taken now
}

// Rows mix spellings such as "Cylinder", "cone" and "sphereLight", so kinds must match whatever
// their case, and an empty kind must fall back to a cube. The expected values also fix the type:
// sizes of shapes are doubles, while light and camera inputs are floats.
TEST_F(PrimOperationsTest, PrimitiveKindsDecideTheSchemaAndDefaults) {
    struct Case {
        std::string kind;
        std::string type;
        std::string attribute;
        usd::VtValue value;
    };
    // The shapes are meant to be of one size: a radius of 0.21 is half the cube's edge of 0.42, so
    // the sphere and the cone are as wide as the cube.
    const Case cases[] = {
        {"box", "Cube", "size", usd::VtValue(0.42)},
        {"", "Cube", "size", usd::VtValue(0.42)},
        {"sphere", "Sphere", "radius", usd::VtValue(0.21)},
        {"Cylinder", "Cylinder", "height", usd::VtValue(0.42)},
        {"cone", "Cone", "radius", usd::VtValue(0.21)},
        {"DistantLight", "DistantLight", "inputs:intensity", usd::VtValue(1.0f)},
        {"sphereLight", "SphereLight", "inputs:radius", usd::VtValue(0.08f)},
        {"camera", "Camera", "focalLength", usd::VtValue(55.0f)},
        {"xform", "Xform", "xformOp:scale", usd::VtValue(GfVec3d(1, 1, 1))},
    };
    // Prims are named by row, P0 to P8, and the checks after the loop use those names: P5 is the
    // distant light, P6 the sphere light, P7 the camera and P8 the xform. A row put in before them
    // shifts these numbers.
    int i = 0;
    for (const Case& c : cases) {
        PrimOperation add = prim_op(Kind::Add, "P" + std::to_string(i++));
        add.primitive_kind = c.kind;
        ASSERT_TRUE(apply(add)) << c.kind;
        const std::string path = "/World/" + add.prim_name;
        EXPECT_EQ(prim(path).GetTypeName().GetString(), c.type) << c.kind;
        // Read through a VtValue because the attribute's type changes from row to row, which
        // value<T> could not follow.
        usd::VtValue stored;
        ASSERT_TRUE(prim(path).GetAttribute(TfToken(c.attribute)).Get(&stored)) << c.kind;
        EXPECT_EQ(stored, c.value) << c.kind;
    }
    EXPECT_EQ(value<GfVec3d>("/World/P5", "xformOp:rotateXYZ"), GfVec3d(-45, 35, 0));
    EXPECT_EQ(value<TfToken>("/World/P5/TovelComponents/Light", "tovel:lightKind"), TfToken("distant"));
    EXPECT_EQ(value<float>("/World/P6/TovelComponents/Light", "tovel:intensity"), 1.5f);
    EXPECT_EQ(value<GfVec3d>("/World/P7/TovelComponents/Transform", "tovel:rotation"), GfVec3d(-12, 0, 0));
    EXPECT_FALSE(prim("/World/P8/TovelComponents/RenderShape"));

    PrimOperation sound = prim_op(Kind::Add, "Speaker");
    sound.primitive_kind = "sound";
    sound.asset_name = "Beep";
    // No prim for "Beep" is composed yet, so the sound has no asset to point at and the add is
    // refused. The same operation succeeds below once the asset is there.
    EXPECT_FALSE(apply(sound));
    folder.write("Layers/assets.usda", test::usda("", "def Xform \"World\" {\n    def Scope \"TovelAssets\" {\n        def Scope \"Beep\" {}\n    }\n}\n"));
    // Writing the file is not enough: the asset joins the stage when the root layer lists it as a
    // sublayer. The asset name then leads to /World/TovelAssets/Beep.
    current_stage()->GetRootLayer()->InsertSubLayerPath("Layers/assets.usda");
    ASSERT_TRUE(apply(sound));
    EXPECT_EQ(value<std::string>("/World/Speaker/TovelComponents/AudioSource", "tovel:assetPath"), "/World/TovelAssets/Beep");
    EXPECT_EQ(value<TfToken>("/World/Speaker/TovelComponents/RenderShape", "tovel:shape"), TfToken("sphere"));
}

TEST_F(PrimOperationsTest, DeleteResetAndInstanceable) {
    // These targets are refused: the scene's top prim, a path in the asset scope, a component's
    // prim inside an entity, the pseudo-root and an empty path.
    for (const char* path : {"/World", "/World/TovelAssets/Crate", "/World/HelloBox/TovelComponents/Transform", "/", ""}) {
        EXPECT_FALSE(apply(prim_op(Kind::Delete, {}, {}, path))) << path;
    }
    PrimOperation add = prim_op(Kind::Add, "Temp");
    ASSERT_TRUE(apply(add));
    ASSERT_TRUE(apply(prim_op(Kind::Delete, {}, {}, "/World/Temp")));
    EXPECT_FALSE(prim("/World/Temp"));
    // Temp was defined in the edit layer alone, so its spec is removed outright and the saved text
    // no longer mentions it.
    EXPECT_EQ(saved("Layers/edit.usda").find("Temp"), std::string::npos);
    // A prim the root defines stays as an inactive over in the edit layer.
    ASSERT_TRUE(apply(prim_op(Kind::Delete, {}, {}, "/World/Ball")));
    // The prim is still found, since the root goes on defining it; it is merely switched off from
    // the edit layer.
    EXPECT_FALSE(prim("/World/Ball").IsActive());
    EXPECT_NE(saved("Layers/edit.usda").find("active = false"), std::string::npos);

    // Nothing in this test has edited Can, and a reset of it is refused. Ball carries the deletion
    // made above, so its reset has something to drop, and Ball becomes active again.
    EXPECT_FALSE(apply(prim_op(Kind::Reset, {}, {}, "/World/Can")));
    ASSERT_TRUE(apply(prim_op(Kind::Reset, {}, {}, "/World/Ball")));
    EXPECT_TRUE(prim("/World/Ball").IsActive());

    PrimOperation instanceable = prim_op(Kind::SetInstanceable, {}, {}, "/World/Group");
    instanceable.instanceable = true;
    // The refusal depends on the value and not on the prim: the same operation on Group goes
    // through when it asks for false.
    EXPECT_FALSE(apply(instanceable));
    instanceable.instanceable = false;
    EXPECT_TRUE(apply(instanceable));
}

TEST_F(PrimOperationsTest, ReparentRenamesAndKeepsPathsInStep) {
    PrimOperation add = prim_op(Kind::Add, "Crate", "/World/Group");
    ASSERT_TRUE(apply(add));
    // The lower case is deliberate. "Crate" is taken and "Crate2" differs from "crate2" in case
    // alone, so a search for a free name that ignores case has to go on to 3.
    PrimOperation sibling = prim_op(Kind::Add, "crate2", "/World/Group");
    ASSERT_TRUE(apply(sibling));
    PrimOperation cube = prim_op(Kind::Add, "Crate");
    ASSERT_TRUE(apply(cube));
    // Under a parent with active children "Crate" and "crate2", a "Crate" arrives as "Crate3".
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "Crate", "/World/Group", "/World/Crate")));
    EXPECT_TRUE(prim("/World/Group/Crate3"));
    EXPECT_EQ(value<std::string>("/World/Group/Crate3", "tovel:path"), "/World/Group/Crate3");
    EXPECT_EQ(value<std::string>("/World/Group/Crate3", "tovel:name"), "Crate3");
    EXPECT_FALSE(prim("/World/Crate"));
    // A rename is a reparent under the same parent; the prim does not collide with itself.
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "crate3", "/World/Group", "/World/Group/Crate3")));
    // Paths are case sensitive, so this is a new path, yet the search for a free name ignores
    // case. Were the moving prim counted among its siblings, it would be pushed on to a higher
    // number.
    EXPECT_TRUE(prim("/World/Group/crate3"));
    EXPECT_EQ(value<std::string>("/World/Group/crate3", "tovel:path"), "/World/Group/crate3");

    // Refused in turn: a prim made its own parent, a prim moved below its own child, a parent in
    // the asset scope, a parent path with ".." in it, and an empty name.
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "X", "/World/Group", "/World/Group")));
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "X", "/World/Group/crate3", "/World/Group")));
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "X", "/World/TovelAssets", "/World/Group/crate3")));
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "X", "/World/../Group", "/World/Group/crate3")));
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "", "/World", "/World/Group/crate3")));

    // The store tells where a prim it made or moved landed, and nothing for
    // an operation that makes none.
    const struct {
        // The rows run in order and depend on it. The first Lid is moved up to /World, so when the
        // second follows, /World/Lid is taken and it lands at Lid2, which the last row then
        // deletes.
        PrimOperation operation;
        const char* landed;
    } told[] = {
        {prim_op(Kind::Add, "Lid", "/World/Group"), "/World/Group/Lid"},
        {prim_op(Kind::Reparent, "Lid", "/World", "/World/Group/Lid"), "/World/Lid"},
        {prim_op(Kind::Add, "Lid", "/World/Group"), "/World/Group/Lid"},
        {prim_op(Kind::Reparent, "Lid", "/World", "/World/Group/Lid"), "/World/Lid2"},
        {prim_op(Kind::Delete, "", "", "/World/Lid2"), ""},
    };
    for (const auto& each : told) {
        // Starting from a marker shows that the store clears the string for a delete; an untouched
        // argument would still read "unset".
        std::string landed = "unset";
        ASSERT_TRUE(store.apply_prim_operation(scene, each.operation, "Layers/edit.usda", &landed)) << each.landed;
        EXPECT_EQ(landed, each.landed);
    }

    // A prim the root defines leaves an inactive over at its old path.
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "Can", "/World/Group", "/World/Can")));
    EXPECT_TRUE(prim("/World/Group/Can"));
    const usd::UsdPrim old = prim("/World/Can");
    // Two outcomes pass: no prim at the old path, or one that is present but inactive.
    EXPECT_TRUE(!old || !old.IsActive());
    // A copy may land where only that inactive over stands: it is made there.
    std::string copied;
    ASSERT_TRUE(store.apply_prim_operation(scene, prim_op(Kind::Duplicate, "Can", "/World", "/World/Group/Can"),
                                           "Layers/edit.usda", &copied));
    EXPECT_EQ(copied, "/World/Can");
    EXPECT_TRUE(prim("/World/Can") && prim("/World/Can").IsActive());
}

// The move touches every local layer that holds the prim: each one it changed
// is saved, so what is on disk composes the same scene as what is in memory.
TEST_F(PrimOperationsTest, ReparentSavesEveryLayerTheMoveChanged) {
    const test::SceneSnapshot before = snapshot();
    // The operation is aimed at the edit layer, but Can is defined in the root scene, which the
    // move also has to rewrite. A failure to save that second layer must therefore fail the whole
    // move.
    fail_saves_of("scene.usda");
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "Can", "/World/Group", "/World/Can")));
    // The difference is text and is empty when the snapshots agree, so a failing check prints what
    // changed.
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "Can", "/World/Group", "/World/Can")));
    // False leaves out the session layer, which is not among the files a move has to save.
    for (const usd::SdfLayerHandle& layer : current_stage()->GetLayerStack(false)) {
        EXPECT_FALSE(layer->IsDirty()) << layer->GetIdentifier();
    }
    const std::string root = saved("scene.usda");
    const std::size_t group = root.find("\"Group\"");
    ASSERT_NE(group, std::string::npos);
    EXPECT_NE(root.find("\"Can\"", group), std::string::npos) << root;
    // Both searches must hit the same spot, which proves that no "Can" is left ahead of Group.
    // With one still at 300 and Group at 500, the first search would give 300 and the second
    // something past 500.
    EXPECT_EQ(root.find("\"Can\""), root.find("\"Can\"", group)) << root;
}

// A move rewrites the paths that pointed at what it moved, here a lamp's aim
// beside it; a save that fails takes that back with the move. The layer
// holds changes not yet in its file (as logged edits leave it), so the
// take-back cannot read the file again: it must put the aim back itself.
TEST_F(PrimOperationsTest, AMoveTakenBackPutsBackThePathsItFixedElsewhere) {
    const usd::UsdPrim lamp = current_stage()->DefinePrim(usd::SdfPath("/World/Lamp"), TfToken("Xform"));
    ASSERT_TRUE(lamp.CreateRelationship(TfToken("aims")).SetTargets({usd::SdfPath("/World/Can")}));
    // Checks the setup: the lamp was defined in the root layer and not saved. With a clean layer,
    // rereading the file could undo the move, and the harder way back would go untested.
    ASSERT_TRUE(current_stage()->GetRootLayer()->IsDirty());
    // Looks the lamp up again at each call, so the answer comes from the stage as it is then and
    // not from a handle taken before the move and its take-back.
    const auto aims = [&] {
        usd::SdfPathVector targets;
        prim("/World/Lamp").GetRelationship(TfToken("aims")).GetTargets(&targets);
        return targets;
    };
    const test::SceneSnapshot before = snapshot();
    fail_saves_of("scene.usda");
    EXPECT_FALSE(apply(prim_op(Kind::Reparent, "Can", "/World/Group", "/World/Can")));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    EXPECT_EQ(aims(), usd::SdfPathVector{usd::SdfPath("/World/Can")});
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "Can", "/World/Group", "/World/Can")));
    EXPECT_EQ(aims(), usd::SdfPathVector{usd::SdfPath("/World/Group/Can")});
    // A path is written between angle brackets in the text, so this finds the rewritten
    // relationship target and not merely a prim's name.
    EXPECT_NE(saved("scene.usda").find("</World/Group/Can>"), std::string::npos) << saved("scene.usda");
}

TEST_F(PrimOperationsTest, DuplicateCopiesTheDefiningSpecAndRenamesTheRoot) {
    PrimOperation add = prim_op(Kind::Add, "Crate");
    ASSERT_TRUE(apply(add));
    ComponentOperation name;
    // Nothing here gave Crate an Extra component, yet removing it is expected to succeed. The copy
    // is made after this edit, from a source that has been through a component operation too.
    name.kind = ComponentOperation::Kind::Remove;
    name.entity_path = "/World/Crate";
    name.component_type = "Extra";
    ASSERT_TRUE(store.apply_component_operation(scene, name, "Layers/edit.usda"));
    ASSERT_TRUE(apply(prim_op(Kind::Duplicate, "Crate Copy", "/World", "/World/Crate")));
    EXPECT_EQ(value<std::string>("/World/Crate_Copy", "tovel:path"), "/World/Crate_Copy");
    EXPECT_EQ(value<std::string>("/World/Crate_Copy", "tovel:name"), "Crate_Copy");
    EXPECT_EQ(value<std::string>("/World/Crate", "tovel:path"), "/World/Crate");
    // A taken name is refused here. A reparent in the same position would pick the next free
    // number instead.
    EXPECT_FALSE(apply(prim_op(Kind::Duplicate, "Crate Copy", "/World", "/World/Crate")));
    EXPECT_FALSE(apply(prim_op(Kind::Duplicate, "X", "/World", "/World")));
}

// An instance is duplicated or moved as an instance of the same prim: its
// own entity fields name it where it is, and what it shares with the other
// instances is left as the prototype has it (nothing can be written there).
TEST_F(PrimOperationsTest, DuplicateOfAnInstanceIsAnotherInstance) {
    ASSERT_TRUE(apply(prim_op(Kind::Add, "Kit", "/World/Group")));
    // Gives the shared content a child, so that there is something below the instance to check as
    // a proxy.
    PrimOperation leaf = prim_op(Kind::Add, "Leaf", "/World/Group/Kit");
    leaf.primitive_kind = "sphere";
    ASSERT_TRUE(apply(leaf));
    PrimOperation echo = prim_op(Kind::AddReference, "Echo");
    echo.reference_prim_path = "/World/Group/Kit";
    echo.instanceable = true;
    ASSERT_TRUE(apply(echo));
    // The checks on the copy mean little unless the source is an instance itself, so that is
    // settled first.
    ASSERT_TRUE(prim("/World/Echo").IsInstance());
    ASSERT_TRUE(apply(prim_op(Kind::Duplicate, "Echo Copy", "/World", "/World/Echo")));
    const usd::UsdPrim copy = prim("/World/Echo_Copy");
    EXPECT_TRUE(copy.IsInstance());
    EXPECT_EQ(value<std::string>("/World/Echo_Copy", "tovel:path"), "/World/Echo_Copy");
    EXPECT_EQ(value<std::string>("/World/Echo_Copy", "tovel:name"), "Echo_Copy");
    EXPECT_TRUE(prim("/World/Echo_Copy/Leaf").IsInstanceProxy());
    // Sharing one prototype is the proof that the copy kept the reference and was not expanded
    // into prims of its own. The path and name can still differ because they sit on the instance's
    // root prim, where local values are allowed.
    EXPECT_EQ(copy.GetPrototype(), prim("/World/Echo").GetPrototype());
    // So is a move of one.
    ASSERT_TRUE(apply(prim_op(Kind::Reparent, "Moved", "/World/Group", "/World/Echo_Copy")));
    EXPECT_TRUE(prim("/World/Group/Moved").IsInstance());
    EXPECT_EQ(value<std::string>("/World/Group/Moved", "tovel:path"), "/World/Group/Moved");
}

// A copy composes as its source does: what the edit layer says of the prim
// and below it comes along with what the root defines, a value from the
// layer that gives one whole; a file the root names from its own folder is
// the file the copy names from the edit layer's, and samples (a
// reference's too) are read at the times they were though the edit layer is
// listed with an offset and has another time code rate. A prim that is an
// over with a reference copies as one.
TEST_F(PrimOperationsTest, ADuplicateComposesAsItsSourceDoes) {
    folder.write("Assets/rock.usda",
                 test::usda("defaultPrim = \"Rock\"", "def Xform \"Rock\" { def Sphere \"Stone\" {} }\n"));
    folder.write("Textures/moss.png", "png");
    folder.write("Assets/anim.usda",
                 test::usda("defaultPrim = \"A\"", "def \"A\" { double r.timeSamples = { 0: 0, 10: 10 } }\n"));
    // As a sublayer this file is weaker than the root that lists it: its values show where the
    // root is silent, as with Top's size, and lose where the root speaks, as with held.
    folder.write("Layers/kit_edit.usda", test::usda("timeCodesPerSecond = 48", R"(over "World" {
    over "Pile" (
        prepend apiSchemas = ["ShadowAPI"]
    ) {
        double held.timeSamples = { 0: 100, 10: 100 }
        double3 xformOp:translate = (4, 0, 0)
        over "Top" { double size = 3 }
        def Cube "Added" {}
    }
    over "Echo" (instanceable = true) {}
}
)"));
    // Time 0 in the sublayer falls at 10 on the stage, whatever its rate, so spin's sample at
    // stage time 10 has to be written at 0 there. Samples copied number for number would be read
    // at the wrong times. The new scene also takes the place of the fixture's own.
    scene = folder.write("kit.usda", test::usda("subLayers = [@Layers/kit_edit.usda@ (offset = 10; scale = 2)]",
                                                R"(def Xform "World" {
    def Xform "Proto" { def Cube "Body" {} }
    over "Shell" (prepend references = </World/Proto>) {}
    def Xform "Pile" (
        prepend apiSchemas = ["MaterialBindingAPI"]
        prepend references = @./Assets/anim.usda@
    ) {
        double held = 5
        double spin.timeSamples = { 0: 0, 10: 10 }
        timecode mark = 4
        asset tovel:texture = @./Textures/moss.png@
        uniform token[] xformOpOrder = ["xformOp:translate"]
        def Cube "Top" {}
        def Cube "Side" { double size = 2 }
    }
    def Xform "Echo" (prepend references = @./Assets/rock.usda@) {}
}
)"));
    // The instanceable flag comes from the sublayer and the reference from the root, so this also
    // shows that the two layers compose before anything is copied.
    ASSERT_TRUE(prim("/World/Echo").IsInstance());
    ASSERT_TRUE(apply(prim_op(Kind::Duplicate, "Pile Copy", "/World", "/World/Pile"), "Layers/kit_edit.usda"));
    ASSERT_TRUE(apply(prim_op(Kind::Duplicate, "Echo Copy", "/World", "/World/Echo"), "Layers/kit_edit.usda"));
    ASSERT_TRUE(apply(prim_op(Kind::Duplicate, "Shell Copy", "/World", "/World/Shell"), "Layers/kit_edit.usda"));
    EXPECT_TRUE(prim("/World/Shell_Copy/Body").IsValid());
    // A timecode is unwrapped to its number so that mark can be compared like the double
    // attributes; -1 stands for no double value.
    const auto at = [this](const char* path, const char* attribute, double time) {
        usd::VtValue out;
        prim(path).GetAttribute(TfToken(attribute)).Get(&out, usd::UsdTimeCode(time));
        return out.IsHolding<usd::SdfTimeCode>() ? out.UncheckedGet<usd::SdfTimeCode>().time
                                                 : out.GetWithDefault<double>(-1);
    };
    // In the source the root's plain 5 beats the weaker layer's samples of 100. The copy lives in
    // one layer, where samples beat a plain value, so carrying both over would make it read 100.
    EXPECT_EQ(at("/World/Pile_Copy", "held", 5), 5);
    // The three take different ways: spin is sampled in the root, mark is a time as a value, and r
    // comes through the reference. The times fall on samples, between them and, at 20, past the
    // last.
    for (const char* attribute : {"spin", "mark", "r"}) {
        for (const double time : {0.0, 5.0, 10.0, 20.0}) {
            EXPECT_EQ(at("/World/Pile_Copy", attribute, time), at("/World/Pile", attribute, time))
                << attribute << " at " << time;
        }
    }

    EXPECT_EQ(value<GfVec3d>("/World/Pile_Copy", "xformOp:translate"), GfVec3d(4, 0, 0));
    EXPECT_EQ(value<double>("/World/Pile_Copy/Top", "size"), 3.0);
    EXPECT_EQ(value<double>("/World/Pile_Copy/Side", "size"), 2.0);
    EXPECT_EQ(prim("/World/Pile_Copy").GetAllChildrenNames(), prim("/World/Pile").GetAllChildrenNames());
    // Both layers prepend to this list, and the stronger one goes in front: MaterialBindingAPI,
    // then ShadowAPI. The copy needs the two entries in that order, not one layer's list alone.
    EXPECT_EQ(prim("/World/Pile_Copy").GetAppliedSchemas(), prim("/World/Pile").GetAppliedSchemas());
    const std::string texture = value<usd::SdfAssetPath>("/World/Pile", "tovel:texture").GetResolvedPath();
    // Without this, two paths that both failed to resolve would compare as equal below.
    EXPECT_FALSE(texture.empty());
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/Pile_Copy", "tovel:texture").GetResolvedPath(), texture);

    const usd::UsdPrim echo = prim("/World/Echo_Copy");
    EXPECT_TRUE(echo.IsInstance());
    EXPECT_EQ(echo.GetPrototype(), prim("/World/Echo").GetPrototype());
    EXPECT_TRUE(prim("/World/Echo_Copy/Stone").IsValid());
    const std::string written = saved("Layers/kit_edit.usda");
    // The root writes ./Assets/rock.usda from its own folder. The copy is stored one folder down,
    // in Layers, so the same file has to be spelled with a leading "..".
    EXPECT_NE(written.find("@../Assets/rock.usda@"), std::string::npos) << written;
    EXPECT_NE(written.find("@../Textures/moss.png@"), std::string::npos) << written;
}

TEST_F(PrimOperationsTest, ReferencesAndPayloadsStayInsideTheProject) {
    folder.write("Assets/rock.usda", test::usda("defaultPrim = \"Rock\"", "def Xform \"Rock\" {}\n"));
    folder.write("Assets/Abstract.usda",
                 "#usda 1.0\n(\n    customLayerData = {\n        string \"tovel:schema\" = \"assetClass\"\n"
                 "        int \"tovel:schemaVersion\" = 1\n    }\n    defaultPrim = \"A\"\n)\n"
                 "def Xform \"A\" (\n    assetInfo = {\n        asset identifier = @A.usda@\n        string name = \"A\"\n    }\n)\n"
                 "{\n    token tovel:assetType = \"mesh\"\n    bool tovel:abstract = 1\n}\n");
    // Beside the scene's folder, so outside its scope; named after it, so tests never share it.
    const std::string outside = "../" + folder.root().filename().string() + "_outside.usda";
    folder.write(outside, test::usda("", "def Xform \"O\" {}\n"));
    // The file exists, so the "payload fbx" row is not refused for a missing file as the "payload
    // missing" row is.
    folder.write("Assets/model.fbx", "x");
    const test::SceneSnapshot before = snapshot();
    // The builder takes no URI, so lambdas called on the spot fill it in; those that use the
    // outside path capture by reference. The names R and P can recur because no row may leave a
    // prim behind.
    const struct {
        const char* what;
        PrimOperation operation;
    } refused[] = {
        {"climbs out", [&] { auto o = prim_op(Kind::AddReference, "R"); o.reference_uri = outside; return o; }()},
        {"absolute outside", [&] { auto o = prim_op(Kind::AddReference, "R"); o.reference_uri = folder.path(outside); return o; }()},
        {"web", [] { auto o = prim_op(Kind::AddReference, "R"); o.reference_uri = "https://example.com/a.usda"; return o; }()},
        {"abstract class", [] { auto o = prim_op(Kind::AddReference, "R"); o.reference_uri = "Assets/Abstract.usda"; return o; }()},
        {"nothing", prim_op(Kind::AddReference, "R")},
        {"inactive internal", [] { auto o = prim_op(Kind::AddReference, "R"); o.reference_prim_path = "/World/Nope"; return o; }()},
        {"payload missing", [] { auto o = prim_op(Kind::AddPayload, "P"); o.payload_uri = "Assets/none.usda"; return o; }()},
        {"payload fbx", [] { auto o = prim_op(Kind::AddPayload, "P"); o.payload_uri = "Assets/model.fbx"; return o; }()},
        {"payload outside", [&] { auto o = prim_op(Kind::AddPayload, "P"); o.payload_uri = outside; return o; }()},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(apply(c.operation)) << c.what;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
    }
    PrimOperation reference = prim_op(Kind::AddReference, "Rock");
    reference.reference_uri = "Assets/rock.usda";
    reference.instanceable = true;
    ASSERT_TRUE(apply(reference));
    EXPECT_TRUE(value<bool>("/World/Rock", "tovel:compositionRoot"));
    bool instanceable = false;
    EXPECT_TRUE(prim("/World/Rock").GetMetadata(TfToken("instanceable"), &instanceable));
    EXPECT_TRUE(instanceable);

    PrimOperation payload = prim_op(Kind::AddPayload, "Boulder");
    payload.payload_uri = "Assets/rock.usda";
    ASSERT_TRUE(apply(payload));
    // A payload makes two things: an entry in the asset scope under the new prim's name, and the
    // prim itself, whose MeshAsset component names that entry's path and not the file.
    EXPECT_EQ(value<TfToken>("/World/TovelAssets/Boulder", "tovel:assetType"), TfToken("mesh"));
    EXPECT_EQ(value<std::string>("/World/Boulder/TovelComponents/MeshAsset", "tovel:assetPath"), "/World/TovelAssets/Boulder");
    // The file lies beside the fixture's folder and not in it, so the test removes it by hand.
    std::filesystem::remove(folder.path(outside));
}

// A layer that would compose itself is refused with its reason, directly or
// through the layers the new arc leads to; nothing is written.
TEST_F(PrimOperationsTest, AReferenceOrPayloadThatLeadsBackToItsLayerIsRefused) {
    // The chain mixes arcs: Props references Deep, and Deep lists the scene as a sublayer. The
    // search for a way back has to follow both kinds.
    folder.write("Props.usda", test::usda("defaultPrim = \"Props\"", "def Xform \"Props\" (\n    prepend references = @Deep.usda@\n)\n{\n}\n"));
    folder.write("Deep.usda", test::usda("subLayers = [@scene.usda@]", ""));
    folder.write("Assets/rock.usda", test::usda("defaultPrim = \"Rock\"", "def Xform \"Rock\" {}\n"));
    const test::SceneSnapshot before = snapshot();
    // Layers are compared by the file they lead to and not by spelling: "./Assets/../scene.usda"
    // must give the same reason as "scene.usda".
    const struct {
        const char* what;
        Kind kind;
        const char* uri;
        const char* reason;
    } refused[] = {
        {"itself", Kind::AddReference, "scene.usda", "scene.usda cannot reference itself: choose another layer to edit"},
        {"itself spelled round", Kind::AddReference, "./Assets/../scene.usda",
         "scene.usda cannot reference itself: choose another layer to edit"},
        {"through two layers", Kind::AddReference, "Props.usda",
         "scene.usda cannot reference Props.usda: Props.usda already leads back to scene.usda"},
        {"as a payload", Kind::AddPayload, "Deep.usda",
         "scene.usda cannot load as a payload Deep.usda: Deep.usda already leads back to scene.usda"},
    };
    for (const auto& c : refused) {
        // The conditional yields the field itself, so the assignment fills the URI that belongs to
        // the row's kind and leaves the other empty.
        PrimOperation operation = prim_op(c.kind, "Loop");
        (c.kind == Kind::AddReference ? operation.reference_uri : operation.payload_uri) = c.uri;
        // Apply tells no more than yes or no, so the reason is asked for separately. The last
        // argument is the layer to be edited, here the root scene, since a cycle depends on which
        // layer receives the arc.
        EXPECT_EQ(store.prim_operation_layer_cycle(scene, operation, scene), std::optional<std::string>(c.reason))
            << c.what;
        EXPECT_FALSE(apply(operation, scene)) << c.what;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
    }
    // A layer below the root that leads nowhere back is an ordinary reference.
    PrimOperation rock = prim_op(Kind::AddReference, "Rock");
    rock.reference_uri = "Assets/rock.usda";
    EXPECT_EQ(store.prim_operation_layer_cycle(scene, rock, scene), std::nullopt);
    EXPECT_TRUE(apply(rock, scene));
    // A plain add brings in no other layer, so there is no cycle to report.
    EXPECT_EQ(store.prim_operation_layer_cycle(scene, prim_op(Kind::Add, "Box"), scene), std::nullopt);
}

// A referenced file's root keeps its own type: a Cube stays a Cube with its
// shape, an Xform an Xform.
TEST_F(PrimOperationsTest, AReferencedLayersRootComposesWithItsOwnType) {
    // Beside the edit layer, which the authored paths are relative to.
    folder.write("Layers/Scenes/Crate.usda", test::usda("defaultPrim = \"Crate\"", "def Cube \"Crate\" {\n    double size = 1\n}\n"));
    folder.write("Layers/Assets/rock.usda", test::usda("defaultPrim = \"Rock\"", "def Xform \"Rock\" {}\n"));
    const struct {
        const char* name;
        const char* uri;
        const char* type;
    } cases[] = {{"Crate2", "Scenes/Crate.usda", "Cube"}, {"Rock", "Assets/rock.usda", "Xform"}};
    for (const auto& c : cases) {
        PrimOperation reference = prim_op(Kind::AddReference, c.name);
        reference.reference_uri = c.uri;
        reference.initial_translation = std::array<float, 3>{1, 0, 0};
        ASSERT_TRUE(apply(reference)) << c.name;
        const std::string path = std::string("/World/") + c.name;
        EXPECT_EQ(prim(path).GetTypeName().GetString(), c.type) << c.name;
        EXPECT_EQ(value<GfVec3d>(path, "xformOp:translate"), GfVec3d(1, 0, 0)) << c.name;
    }
    // The size comes through the reference. Had the operation written a cube's defaults onto the
    // new prim, this would read 0.42.
    EXPECT_EQ(value<double>("/World/Crate2", "size"), 1.0);
}

TEST_F(PrimOperationsTest, AFailedSaveOrALateRefusalLeavesEverythingAsBefore) {
    folder.write("Assets/rock.usda", test::usda("defaultPrim = \"Rock\"", "def Xform \"Rock\" {}\n"));
    // Made before saves begin to fail, so that the delete, the move and the copy below have a
    // source and can get as far as the save.
    ASSERT_TRUE(apply(prim_op(Kind::Add, "Crate")));
    const test::SceneSnapshot before = snapshot();
    PrimOperation add = prim_op(Kind::Add, "New");
    PrimOperation payload = prim_op(Kind::AddPayload, "P");
    payload.payload_uri = "Assets/rock.usda";
    // The parent does not exist yet, so this add has to define it as well, which gives the
    // take-back more than the new prim to remove.
    PrimOperation prototype = prim_op(Kind::Add, "Taken", "/__VornPrototypes/Kit");
    fail_saves_of("edit.usda");
    // One snapshot serves the whole list: an operation not fully undone would show up in its own
    // check and disturb those after it.
    for (const PrimOperation& operation : {add, payload, prim_op(Kind::Delete, {}, {}, "/World/Crate"),
                                           prim_op(Kind::Reparent, "Moved", "/World/Group", "/World/Crate"),
                                           prim_op(Kind::Duplicate, "Copy", "/World", "/World/Crate"), prototype}) {
        EXPECT_FALSE(apply(operation)) << static_cast<int>(operation.kind);
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << static_cast<int>(operation.kind);
    }
    set_layer_save_failure_for_testing({});
    // A prototype parent defined on the way is taken back when the new path is taken.
    ASSERT_TRUE(apply(prototype));
    // The prototype and its parent now belong to the scene, so the refusal that follows is
    // measured against this state and not the first one.
    const test::SceneSnapshot with_prototype = snapshot();
    EXPECT_FALSE(apply(prototype));
    EXPECT_EQ(test::snapshot_difference(snapshot(), with_prototype), "");
}

}  // namespace
}  // namespace tovel

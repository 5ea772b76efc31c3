/*
 * Checks the attribute readers, the entity rule and the kind parsers against small stages written
 * as USDA text and held in memory. No scene file is needed, and each test that reads prims builds
 * its own stage, so tests share no state.
 */
#include "pipeline/prim/prim_readers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovel {
namespace {

// EXPECT_TRUE records a parse failure but still returns the stage, so the lookups that follow then
// fail as well.
usd::UsdStageRefPtr stage_from(const std::string& text) {
    const usd::UsdStageRefPtr stage = usd::UsdStage::CreateInMemory("reader.usda");
    EXPECT_TRUE(stage->GetRootLayer()->ImportFromString(text));
    return stage;
}

TEST(PrimReadersTest, ReadersTakeExactlyTheirTypeAndSchemaFallbacks) {
    const auto stage = stage_from(R"(#usda 1.0
def Cube "Box" {
    custom double d = 2
    custom float f = 1.5
    custom token t = "x"
    custom int i = 1
    custom bool b = false
}
def "Plain" {}
)");
    const usd::UsdPrim box = stage->GetPrimAtPath(usd::SdfPath("/Box"));
    EXPECT_EQ(read_usd_double_attr(box, "d"), 2.0);
    // The attribute is a double, and the reader does not narrow it to float: the answer is absent,
    // not 2.0f.
    EXPECT_EQ(read_usd_float_attr(box, "d"), std::nullopt);
    EXPECT_EQ(read_usd_float_attr(box, "f"), 1.5f);
    EXPECT_EQ(read_usd_string_attr(box, "t"), std::nullopt);
    EXPECT_EQ(read_usd_bool_attr(box, "i"), std::nullopt);
    // An authored false is a present value, distinct from the absent result of the line above.
    EXPECT_EQ(read_usd_bool_attr(box, "b"), false);
    EXPECT_EQ(read_usd_double_attr(box, "size"), 2.0);  // the Cube schema's fallback
    // A prim without a type has no schema to supply a fallback, so the same name is absent here.
    EXPECT_EQ(read_usd_double_attr(stage->GetPrimAtPath(usd::SdfPath("/Plain")), "size"), std::nullopt);
}

// The prims take different paths through the rule. "Child" is an entity despite its false flag,
// because its Xform type is enough; "Off" is refused for being inactive despite its true flag. The
// two "Part" cubes differ only in whether the entity above them is a package root. "Typeless"
// fails because its flag is an int.
TEST(PrimReadersTest, EntityRule) {
    const auto stage = stage_from(R"(#usda 1.0
def Xform "World" {
    def Xform "Child" { custom bool tovel:entity = false }
    def Xform "Off" (active = false) { custom bool tovel:entity = true }
    def Scope "Group" {}
    def Xform "Owner" {
        custom bool tovel:entity = true
        def Cube "Part" {}
    }
    def Xform "Package" {
        custom bool tovel:entity = true
        custom bool tovel:packageRoot = true
        def Cube "Part" {}
        def Scope "Notes" {}
    }
    def Xform "Model" {
        custom bool tovel:compositionRoot = true
        def Mesh "Body" {}
        def Scope "Looks" {}
    }
    def sphereLight "Lamp" {}
    def RectLight "Panel" {}
    def Camera "Eye" {}
    def Sphere "Ball" {}
    def "Typeless" { custom int tovel:entity = 1 }
}
)");
    const struct {
        const char* path;
        bool entity;
    } cases[] = {
        {"/World", false},         {"/World/Child", true},          {"/World/Off", false},
        {"/World/Group", false},   {"/World/Owner", true},          {"/World/Owner/Part", false},
        {"/World/Package/Part", true}, {"/World/Package/Notes", false}, {"/World/Model", true},
        {"/World/Model/Body", true},   {"/World/Model/Looks", false},   {"/World/Lamp", true},
        {"/World/Panel", false},   {"/World/Eye", true},            {"/World/Ball", true},
        {"/World/Typeless", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_runtime_scene_entity(stage->GetPrimAtPath(usd::SdfPath(c.path))), c.entity) << c.path;
    }
    // "Model" is itself the composition root, and the search starts at the parent, so only what
    // lies below it is inside.
    EXPECT_FALSE(is_inside_usd_composition(stage->GetPrimAtPath(usd::SdfPath("/World/Model"))));
    EXPECT_TRUE(is_inside_usd_composition(stage->GetPrimAtPath(usd::SdfPath("/World/Model/Looks"))));
}

// Matching is by exact spelling, with no general case folding: "Sphere" is known but "SPHERE" gets
// the default.
TEST(PrimReadersTest, KindParsers) {
    EXPECT_EQ(shape_kind_from_string("Sphere"), 1u);
    EXPECT_EQ(shape_kind_from_string("cone"), 3u);
    EXPECT_EQ(shape_kind_from_string("cube"), 0u);
    EXPECT_EQ(shape_kind_from_string("SPHERE"), 0u);
    EXPECT_EQ(light_kind_from_string("DistantLight"), 1u);
    EXPECT_EQ(light_kind_from_string("sphere"), 0u);
    EXPECT_EQ(body_type_from_string("Kinematic"), 2u);
    EXPECT_EQ(body_type_from_string("static"), 0u);
    // The parser does not list "dynamic"; it gets 1 as any unknown text does.
    EXPECT_EQ(body_type_from_string("dynamic"), 1u);
    EXPECT_EQ(collider_from_string("Lozenge"), 4u);
    // The collider parser knows "box", not "cube", so this is the default as well.
    EXPECT_EQ(collider_from_string("cube"), 0u);
    EXPECT_EQ(axis_from_token("Y"), 1u);
    EXPECT_EQ(axis_from_token("2"), 2u);
    EXPECT_EQ(axis_from_token("yy"), 0u);
}

}  // namespace
}  // namespace tovel

#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/shader.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tovel {
namespace {

using usd::TfToken;
using Kind = UsdPropertyOperation::Kind;

UsdPropertyOperation property_op(Kind kind, std::string prim, std::string name, std::vector<double> numbers = {},
                                 std::string text = {}, bool flag = false) {
    return {kind, std::move(prim), std::move(name), std::move(numbers), std::move(text), flag};
}

class UsdPropertyOperationTest : public test::AuthoringTest {
protected:
    void SetUp() override {
        test::AuthoringTest::SetUp();
        replace_edit_layer("over \"World\" {\n    def Material \"Mat\" {}\n}\n");
    }
    bool apply(const UsdPropertyOperation& operation) {
        return store.apply_usd_property_operation(scene, operation, "Layers/edit.usda");
    }
    usd::VtValue read(const std::string& prim_path, const std::string& name) {
        usd::VtValue out;
        prim(prim_path).GetAttribute(TfToken(name)).Get(&out);
        return out;
    }
    const UsdStageStore store{};
};

TEST_F(UsdPropertyOperationTest, ValuesTakeTheirTypeFromNumbersAndNames) {
    struct Case {
        UsdPropertyOperation operation;
        usd::VtValue expected;
    };
    const std::string box = "/World/HelloBox";
    const Case cases[] = {
        {property_op(Kind::Set, box, "tovel:tint", {0.5, 1, 0, 7}), usd::VtValue(usd::GfVec3f(0.5f, 1, 0))},
        {property_op(Kind::Set, box, "tovel:weight", {1.1}), usd::VtValue(1.1f)},
        {property_op(Kind::Set, box, "tovel:pair", {1, 2}, "two"), usd::VtValue(std::string("two"))},
        {property_op(Kind::Set, box, "tovel:enabled", {}, "on"), usd::VtValue(true)},
        {property_op(Kind::Set, box, "tovel:doubleSided", {}, "TRUE", true), usd::VtValue(false)},
        {property_op(Kind::Set, box, "tovel:surfaceMode", {}, "opaque"), usd::VtValue(TfToken("opaque"))},
        {property_op(Kind::Set, box, "tovel:decalLayer", {2.5}), usd::VtValue(3)},
        {property_op(Kind::Set, box, "tovel:decalLayer", {-2.5}), usd::VtValue(-3)},
        {property_op(Kind::Set, box, "tovel:decalLayer", {}, "12ab"), usd::VtValue(0)},
        {property_op(Kind::Set, box, "tovel:decalLayer", {}, " -42"), usd::VtValue(-42)},
        {property_op(Kind::Set, box, "tovel:decalLayer", {}, "99999999999"), usd::VtValue(2147483647)},
        {property_op(Kind::Set, box, "tovel:decalLayer", {1e30}), usd::VtValue(2147483647)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(apply(c.operation)) << c.operation.property_name;
        EXPECT_EQ(read(box, c.operation.property_name), c.expected) << c.operation.property_name;
    }
    ASSERT_TRUE(apply(property_op(Kind::Set, box, "tovel:enabled", {}, "", true)));
    EXPECT_EQ(read(box, "tovel:enabled"), usd::VtValue(true));
}

// Numbers reach an attribute in its own type: a double-typed attribute keeps
// the doubles as typed, a float-typed one is rounded once, half and integer
// attributes go through a float as they always have.
class UsdPropertyNumbersTest : public test::AuthoringTest {
protected:
    void SetUp() override {
        test::AuthoringTest::SetUp();
        replace_edit_layer("over \"World\" {\n    over \"HelloBox\" {\n"
                           "        double3 xformOp:translate = (1, 2, 3)\n"
                           "        float3 tovel:f3 = (1, 1, 1)\n"
                           "        double tovel:d = 0\n        float tovel:f = 0\n"
                           "        double2 tovel:d2 = (0, 0)\n        double4 tovel:d4 = (0, 0, 0, 0)\n"
                           "        point3d tovel:p = (0, 0, 0)\n        vector3d tovel:v = (0, 0, 0)\n"
                           "        matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )\n"
                           "        quatd tovel:q = (1, 0, 0, 0)\n        timecode tovel:t = 0\n"
                           "        half tovel:h = 0\n        int tovel:i = 0\n        int3 tovel:i3 = (0, 0, 0)\n"
                           "    }\n}\n");
    }
    bool set(const std::string& name, std::vector<double> numbers) {
        return store.apply_usd_property_operation(scene, property_op(Kind::Set, kBox, name, std::move(numbers)),
                                                  "Layers/edit.usda");
    }
    usd::VtValue read(const std::string& name) const {
        usd::VtValue out;
        prim(kBox).GetAttribute(TfToken(name)).Get(&out);
        return out;
    }
    static constexpr const char* kBox = "/World/HelloBox";
    const UsdStageStore store{};
};

TEST_F(UsdPropertyNumbersTest, EachAttributeTakesTheNumbersInItsOwnType) {
    std::vector<double> matrix(16, 0.0);
    for (std::size_t i = 0; i < 16; ++i) matrix[i] = 0.1 * static_cast<double>(i + 1);
    usd::GfMatrix4d expected_matrix;
    for (std::size_t i = 0; i < 16; ++i) expected_matrix.data()[i] = matrix[i];
    struct Case {
        std::string name;
        std::vector<double> numbers;
        usd::VtValue expected;
    };
    const Case cases[] = {
        {"xformOp:translate", {-2.2, 2.5, 0}, usd::VtValue(usd::GfVec3d(-2.2, 2.5, 0))},
        {"tovel:f3", {0.1, 0.2, 0.3}, usd::VtValue(usd::GfVec3f(0.1f, 0.2f, 0.3f))},
        {"tovel:d", {1.1}, usd::VtValue(1.1)},
        {"tovel:f", {1.1}, usd::VtValue(1.1f)},
        {"tovel:d2", {0.1, 0.7}, usd::VtValue(usd::GfVec2d(0.1, 0.7))},
        {"tovel:d4", {0.1, 0.2, 0.3, 0.4, 9}, usd::VtValue(usd::GfVec4d(0.1, 0.2, 0.3, 0.4))},
        {"tovel:p", {1e-9, 123456789.123, -0.3}, usd::VtValue(usd::GfVec3d(1e-9, 123456789.123, -0.3))},
        {"tovel:v", {0.1, 0.2, 0.3}, usd::VtValue(usd::GfVec3d(0.1, 0.2, 0.3))},
        {"xformOp:transform", matrix, usd::VtValue(expected_matrix)},
        {"tovel:q", {0.7, 0.1, 0.2, 0.3}, usd::VtValue(usd::GfQuatd(0.7, 0.1, 0.2, 0.3))},
        {"tovel:t", {1.1}, usd::VtValue(usd::SdfTimeCode(1.1))},
        {"tovel:h", {0.1}, usd::VtValue(usd::GfHalf(0.1f))},
        {"tovel:i", {-2.9}, usd::VtValue(-2)},
        {"tovel:i3", {16777217, 1.9, -1.9}, usd::VtValue(usd::GfVec3i(16777216, 1, -1))},  // through a float
        {"tovel:new3", {0.1, 0.2, 0.3}, usd::VtValue(usd::GfVec3f(0.1f, 0.2f, 0.3f))},  // created color3f
        {"tovel:new1", {0.1}, usd::VtValue(0.1f)},                                       // created float
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set(c.name, c.numbers)) << c.name;
        EXPECT_EQ(read(c.name), c.expected) << c.name;
    }
    const std::string saved_text = saved("Layers/edit.usda");
    for (const char* line : {"double3 xformOp:translate = (-2.2, 2.5, 0)", "float3 tovel:f3 = (0.1, 0.2, 0.3)",
                             "double tovel:d = 1.1", "float tovel:f = 1.1"}) {
        EXPECT_NE(saved_text.find(line), std::string::npos) << line << "\n" << saved_text;
    }
    // Too few numbers for the type, or numbers for a type that holds none, write nothing.
    EXPECT_FALSE(set("xformOp:transform", {1, 2, 3}));
    EXPECT_EQ(read("xformOp:transform"), usd::VtValue(expected_matrix));
}

TEST_F(UsdPropertyNumbersTest, ManyEditsOfOneDoubleEndOnTheLastValueTyped) {
    const std::vector<double> a{-2.2, 2.5, 0};
    const std::vector<double> b{0.1, -1e-7, 3.3000000000000003};
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(set("xformOp:translate", i % 2 == 0 ? a : b)) << i;
    EXPECT_EQ(read("xformOp:translate"), usd::VtValue(usd::GfVec3d(b[0], b[1], b[2])));
    EXPECT_NE(saved("Layers/edit.usda").find("double3 xformOp:translate = (0.1, -1e-7, 3.3000000000000003)"),
              std::string::npos)
        << saved("Layers/edit.usda");
}

// Only a double-typed attribute takes a number a float cannot hold; a float,
// an integer or a newly created attribute refuses the edit and keeps its value.
TEST_F(UsdPropertyNumbersTest, NumbersBeyondTheFloatRangeReachOnlyDoubleAttributes) {
    ASSERT_TRUE(set("tovel:d", {1e39}));
    EXPECT_EQ(read("tovel:d"), usd::VtValue(1e39));
    ASSERT_TRUE(set("xformOp:translate", {-1e300, 2.5, 0}));
    EXPECT_EQ(read("xformOp:translate"), usd::VtValue(usd::GfVec3d(-1e300, 2.5, 0)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<double> numbers;
    } refused[] = {
        {"tovel:f", {1e39}}, {"tovel:f3", {1e39, 0, 0}}, {"tovel:i", {1e39}}, {"tovel:h", {1e39}},
        {"tovel:new1", {1e39}}, {"tovel:new3", {0, 0, 1e39}}, {"tovel:d", {nan}},
    };
    for (const auto& r : refused) {
        const usd::VtValue before = read(r.name);
        EXPECT_FALSE(set(r.name, r.numbers)) << r.name;
        EXPECT_EQ(read(r.name), before) << r.name;
    }
    EXPECT_NE(saved("Layers/edit.usda").find("double tovel:d = 1e+39"), std::string::npos) << saved("Layers/edit.usda");
}

TEST_F(UsdPropertyOperationTest, MaterialsKeepTheirPreviewNetworkInStep) {
    const std::string mat = "/World/Mat";
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:roughness", {0.25})));
    EXPECT_EQ(read(mat, "tovel:roughness"), usd::VtValue(0.25f));
    EXPECT_EQ(read(mat + "/PreviewSurface", "info:id"), usd::VtValue(TfToken("UsdPreviewSurface")));
    EXPECT_EQ(read(mat + "/PreviewSurface", "inputs:roughness"), usd::VtValue(0.25f));
    usd::SdfPathVector sources;
    ASSERT_TRUE(prim(mat).GetAttribute(TfToken("outputs:surface")).GetConnections(&sources));
    EXPECT_EQ(sources, usd::SdfPathVector{usd::SdfPath(mat + "/PreviewSurface.outputs:surface")});

    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColor", {1, 2}, "x")));
    EXPECT_FALSE(prim(mat + "/PreviewSurface").GetAttribute(TfToken("inputs:diffuseColor")));

    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColorTexture", {}, "tex/albedo.png")));
    EXPECT_EQ(read(mat + "/BaseColorTexture", "inputs:sourceColorSpace"), usd::VtValue(TfToken("sRGB")));
    EXPECT_EQ(read(mat + "/PrimvarReader_st", "inputs:varname"), usd::VtValue(TfToken("st")));
    sources.clear();
    prim(mat + "/PreviewSurface").GetAttribute(TfToken("inputs:diffuseColor")).GetConnections(&sources);
    EXPECT_EQ(sources, usd::SdfPathVector{usd::SdfPath(mat + "/BaseColorTexture.outputs:rgb")});
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColorTexture", {}, "")));
    EXPECT_FALSE(prim(mat + "/PreviewSurface").GetAttribute(TfToken("inputs:diffuseColor")).HasAuthoredConnections());
    EXPECT_TRUE(prim(mat + "/BaseColorTexture"));

    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:roughnessTexture", {}, "tex/rough.png")));
    EXPECT_EQ(prim(mat + "/RoughnessTexture").GetAttribute(TfToken("outputs:r")).GetTypeName().GetAsString(), "float");
    EXPECT_EQ(read(mat + "/RoughnessTexture", "inputs:sourceColorSpace"), usd::VtValue(TfToken("raw")));
}

// A scene whose root layer holds a material's network and a value, as a
// sample's main layer does, edited through its sublayer: each edit must be
// what the stage composes afterwards, though the root is the stronger layer.
class StrongerRootTest : public test::AuthoringTest {
protected:
    void SetUp() override {
        test::AuthoringTest::SetUp();
        scene = folder.write("scene.usda", test::usda("subLayers = [@Layers/edit.usda@]", R"(def Xform "World"
{
    def Cube "HelloBox"
    {
        custom float tovel:weight = 2 (
            doc = "kept"
        )
    }
    def Material "Shown"
    {
        token outputs:surface.connect = </World/Shown/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </World/Shown/Texture.outputs:rgb>
            float inputs:roughness = 0.8
            token outputs:surface
        }
        def Shader "Texture"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @tex/checker.png@
            float3 outputs:rgb
        }
    }
    def Material "Bumped"
    {
        token outputs:surface.connect = </World/Bumped/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            normal3f inputs:normal.connect = </World/Bumped/NormalTexture.outputs:rgb>
            token outputs:surface
        }
        def Shader "NormalTexture"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @tex/old.png@
            float3 outputs:rgb
        }
    }
    def Material "Twin"
    {
        token outputs:surface.connect = </World/Shared.outputs:surface>
    }
    def Material "Other"
    {
        token outputs:surface.connect = </World/Shared.outputs:surface>
    }
    def Shader "Shared"
    {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor = (0.1, 0.2, 0.3)
        normal3f inputs:normal.connect = </World/Bumped/NormalTexture.outputs:rgb>
        float inputs:roughness = 0.9
        token outputs:surface
    }
    def Material "BumpedCopy" (
        references = </World/Bumped>
    )
    {
    }
}
)"));
        usd::SdfLayer::FindOrOpen(scene)->Reload(true);
    }
    bool apply(const UsdPropertyOperation& operation) {
        return store.apply_usd_property_operation(scene, operation, "Layers/edit.usda");
    }
    // What the attribute connects to as the stage composes it, the paths
    // joined by ",": "" for none.
    std::string sources(const std::string& prim_path, const std::string& name) const {
        usd::SdfPathVector paths;
        prim(prim_path).GetAttribute(TfToken(name)).GetConnections(&paths);
        std::string out;
        for (const usd::SdfPath& path : paths) out += (out.empty() ? "" : ",") + path.GetString();
        return out;
    }
    const UsdStageStore store{};
};

TEST_F(StrongerRootTest, AnEditIsWhatTheStageComposesAndTheRootKeepsTheRest) {
    const std::string mat = "/World/Shown";
    // The material's roughness goes to the network it shows, whose texture
    // stays; no second surface takes its place.
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:roughness", {0.3})));
    EXPECT_FLOAT_EQ(value<float>(mat + "/Surface", "inputs:roughness"), 0.3f);
    EXPECT_FALSE(prim(mat + "/PreviewSurface"));
    EXPECT_EQ(sources(mat, "outputs:surface"), mat + "/Surface.outputs:surface");
    EXPECT_EQ(sources(mat + "/Surface", "inputs:diffuseColor"), mat + "/Texture.outputs:rgb");
    // A map set replaces the root's connection.
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColorTexture", {}, "tex/albedo.png")));
    EXPECT_EQ(sources(mat + "/Surface", "inputs:diffuseColor"), mat + "/BaseColorTexture.outputs:rgb");
    // Any attribute: the root's value goes, its metadata stays.
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/HelloBox", "tovel:weight", {5})));
    EXPECT_FLOAT_EQ(value<float>("/World/HelloBox", "tovel:weight"), 5.0f);
    const std::string root = saved("scene.usda");
    EXPECT_NE(root.find("doc = \"kept\""), std::string::npos) << root;
    EXPECT_EQ(root.find("0.8"), std::string::npos) << root;
    EXPECT_EQ(root.find("Shown/Texture.outputs:rgb"), std::string::npos) << root;
    EXPECT_NE(root.find("outputs:surface.connect"), std::string::npos) << root;
    // An attribute the root no longer says anything of is not left declared.
    EXPECT_EQ(root.find("float inputs:roughness\n"), std::string::npos) << root;
    EXPECT_EQ(root.find("color3f inputs:diffuseColor\n"), std::string::npos) << root;
}

// A map set on a node of the root's with the name the editor gives it reads
// the new file there; a map cleared shows none, though the root connects one.
TEST_F(StrongerRootTest, AMapSetOrClearedIsWhatTheMaterialShows) {
    // A copy's map comes through its reference, which the edit layer is
    // stronger than.
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/BumpedCopy", "tovel:normalTexture", {}, "")));
    EXPECT_EQ(sources("/World/BumpedCopy/Surface", "inputs:normal"), "");
    const std::string mat = "/World/Bumped";
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:normalTexture", {}, "tex/normal.png")));
    EXPECT_EQ(value<usd::SdfAssetPath>(mat + "/NormalTexture", "inputs:file").GetAssetPath(), "tex/normal.png");
    EXPECT_EQ(sources(mat + "/Surface", "inputs:normal"), mat + "/NormalTexture.outputs:rgb");
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:normalTexture", {}, "")));
    EXPECT_EQ(sources(mat + "/Surface", "inputs:normal"), "");
}

// A material whose surface lies outside it shares it with others: an edit
// gives the material a surface of its own, a copy of the shared one with the
// value edited, and the shared one stays as the others show it.
TEST_F(StrongerRootTest, ASurfaceSharedWithOtherMaterialsStaysTheirs) {
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/Twin", "tovel:roughness", {0.3})));
    EXPECT_EQ(sources("/World/Twin", "outputs:surface"), "/World/Twin/PreviewSurface.outputs:surface");
    EXPECT_FLOAT_EQ(value<float>("/World/Twin/PreviewSurface", "inputs:roughness"), 0.3f);
    EXPECT_EQ(value<usd::GfVec3f>("/World/Twin/PreviewSurface", "inputs:diffuseColor"), usd::GfVec3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(sources("/World/Twin/PreviewSurface", "inputs:normal"), "/World/Bumped/NormalTexture.outputs:rgb");
    EXPECT_FLOAT_EQ(value<float>("/World/Shared", "inputs:roughness"), 0.9f);
    EXPECT_EQ(sources("/World/Other", "outputs:surface"), "/World/Shared.outputs:surface");
}

// An edit layer holding a surface of its own that the root's connection
// hides (as an edit of an earlier version wrote it) keeps it hidden: an edit
// takes the root's connection out only where it connected the surface
// itself.
TEST_F(StrongerRootTest, AHiddenSurfaceOfTheEditLayerStaysHidden) {
    replace_edit_layer(R"(over "World"
{
    over "Shown"
    {
        token outputs:surface.connect = </World/Shown/PreviewSurface.outputs:surface>
        def Shader "PreviewSurface"
        {
            uniform token info:id = "UsdPreviewSurface"
            token outputs:surface
        }
    }
}
)");
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/Shown", "tovel:roughness", {0.3})));
    EXPECT_EQ(sources("/World/Shown", "outputs:surface"), "/World/Shown/Surface.outputs:surface");
    EXPECT_FLOAT_EQ(value<float>("/World/Shown/Surface", "inputs:roughness"), 0.3f);
    EXPECT_EQ(sources("/World/Shown/Surface", "inputs:diffuseColor"), "/World/Shown/Texture.outputs:rgb");
}

// An edit layer that declared the attribute with another type than the root
// is given the root's as the edit writes it, so the attribute keeps its type
// once the root's declaration goes.
TEST_F(StrongerRootTest, TheAttributeKeepsTheRootsTypeWhenItsDeclarationGoes) {
    replace_edit_layer(R"(over "World"
{
    over "Shown"
    {
        over "Surface"
        {
            double inputs:roughness = 0.5
        }
    }
}
)");
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/Shown", "tovel:roughness", {0.3})));
    const usd::UsdAttribute roughness = prim("/World/Shown/Surface").GetAttribute(TfToken("inputs:roughness"));
    EXPECT_EQ(roughness.GetTypeName().GetAsToken().GetString(), "float");
    float value = 0;
    EXPECT_TRUE(roughness.Get(&value));
    EXPECT_FLOAT_EQ(value, 0.3f);
    const std::string edits = saved("Layers/edit.usda");
    EXPECT_NE(edits.find("float inputs:roughness = 0.3"), std::string::npos) << edits;
}

TEST_F(StrongerRootTest, AFailedSaveOfTheRootChangesNothing) {
    const test::SceneSnapshot before = snapshot();
    fail_saves_of("scene.usda");
    EXPECT_FALSE(apply(property_op(Kind::Set, "/World/Shown", "tovel:roughness", {0.3})));
    EXPECT_FALSE(apply(property_op(Kind::Set, "/World/HelloBox", "tovel:weight", {5})));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    EXPECT_FLOAT_EQ(value<float>("/World/Shown/Surface", "inputs:roughness"), 0.8f);
    EXPECT_FLOAT_EQ(value<float>("/World/HelloBox", "tovel:weight"), 2.0f);
}

// A material's colour is what any USD reader draws: the value of an
// unconnected diffuseColor, the scale of the texture a connected one reads
// (its value is not read), whichever texture it reads after later edits.
struct TintEdit {
    const char* property;
    std::vector<double> numbers;
    std::string text;
};

struct TintCase {
    const char* name;
    const char* edit_layer;
    const char* material;
    std::vector<TintEdit> edits;
    const char* reads;                   // the node diffuseColor reads, "" for none
    std::optional<usd::GfVec4f> scale;   // that node's scale, none when unset
    std::optional<usd::GfVec3f> value;   // diffuseColor's value, none when unset
    usd::GfVec3f base_color;             // as the material compiles
    const char* texture_file;            // the file of its base colour texture, "" for none
    const char* untouched = "";          // a texture node whose scale stays unset
};

constexpr const char* kPlain = "over \"World\" {\n    def Material \"Plain\" {}\n}\n";
constexpr const char* kHalfScaleInverted =
    "over \"World\" {\n    over \"Shown\" {\n        over \"Texture\" {\n"
    "            float4 inputs:scale = (0.5, 0.5, 0.5, -1)\n        }\n    }\n}\n";
constexpr const char* kFileTint =
    "over \"World\" {\n    over \"Shown\" {\n        over \"Texture\" {\n"
    "            float4 inputs:scale = (0.5, 0.25, 1, 1)\n        }\n    }\n}\n";
void PrintTo(const TintCase& c, std::ostream* out) { *out << c.name; }

const TintEdit kRed{"tovel:baseColor", {1, 0.125, 0.125}, ""};
const TintEdit kAlbedo{"tovel:baseColorTexture", {}, "tex/albedo.png"};
const TintEdit kNoMap{"tovel:baseColorTexture", {}, ""};
constexpr const char* kBorrower = R"(over "World" {
    def Material "Borrower" {
        token outputs:surface.connect = </World/Borrower/Surface.outputs:surface>
        def Shader "Surface" {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </World/Shown/Texture.outputs:rgb>
            token outputs:surface
        }
    }
}
)";
const usd::GfVec3f kTint(1, 0.125f, 0.125f);
const usd::GfVec4f kTintScale(1, 0.125f, 0.125f, 1);

const TintCase kTintCases[] = {
    {"TexturedMaterial", "", "/World/Shown", {kRed}, "/World/Shown/Texture", kTintScale, kTint, kTint,
     "tex/checker.png"},
    {"PlainMaterial", kPlain, "/World/Plain", {kRed}, "", std::nullopt, kTint, kTint, ""},
    {"TextureConnectedLater", kPlain, "/World/Plain", {kRed, kAlbedo}, "/World/Plain/BaseColorTexture", kTintScale,
     kTint, kTint, "Layers/tex/albedo.png"},
    {"TextureRemovedLater", "", "/World/Shown", {kRed, kNoMap}, "", std::nullopt, kTint, kTint, ""},
    {"TextureReplacedLater", "", "/World/Shown", {kRed, kAlbedo}, "/World/Shown/BaseColorTexture", kTintScale, kTint,
     kTint, "Layers/tex/albedo.png"},
    {"TextureGivenWithNoColourSet", "", "/World/Shown", {kAlbedo}, "/World/Shown/BaseColorTexture", std::nullopt,
     std::nullopt, usd::GfVec3f(1, 1, 1), "Layers/tex/albedo.png"},
    {"ScaleAlphaKept", kHalfScaleInverted, "/World/Shown", {kRed}, "/World/Shown/Texture",
     usd::GfVec4f(1, 0.125f, 0.125f, -1), kTint, kTint, "tex/checker.png"},
    {"FileTintKeptOnceItsTextureGoes", kFileTint, "/World/Shown", {kNoMap}, "", std::nullopt,
     usd::GfVec3f(0.5f, 0.25f, 1), usd::GfVec3f(0.5f, 0.25f, 1), ""},
    // Another material's texture keeps its own scale: the material tints a
    // copy of its own, which reads the same file.
    {"TextureOfAnotherMaterial", kBorrower, "/World/Borrower", {kRed}, "/World/Borrower/BaseColorTexture", kTintScale,
     kTint, kTint, "tex/checker.png", "/World/Shown/Texture"},
};

class MaterialTintTest : public StrongerRootTest, public ::testing::WithParamInterface<TintCase> {};

TEST_P(MaterialTintTest, TheColourTintsWhatTheDiffuseReads) {
    const TintCase& c = GetParam();
    replace_edit_layer(c.edit_layer);
    for (const TintEdit& edit : c.edits) {
        ASSERT_TRUE(apply(property_op(Kind::Set, c.material, edit.property, edit.numbers, edit.text))) << edit.property;
    }
    const usd::UsdPrim material = prim(c.material);
    const std::string surface = std::string(c.material) + (prim(std::string(c.material) + "/Surface") ? "/Surface"
                                                                                                     : "/PreviewSurface");
    const std::string reads(c.reads);
    EXPECT_EQ(sources(surface, "inputs:diffuseColor"), reads.empty() ? "" : reads + ".outputs:rgb");
    if (!reads.empty()) {
        const usd::UsdAttribute scale = prim(reads).GetAttribute(TfToken("inputs:scale"));
        usd::GfVec4f held;
        EXPECT_EQ(scale && scale.HasAuthoredValue() && scale.Get(&held) ? std::optional(held) : std::nullopt, c.scale);
    }
    const usd::UsdAttribute diffuse = prim(surface).GetAttribute(TfToken("inputs:diffuseColor"));
    usd::GfVec3f held;
    EXPECT_EQ(diffuse && diffuse.HasAuthoredValue() && diffuse.Get(&held) ? std::optional(held) : std::nullopt,
              c.value);
    const std::optional<Material> compiled = compile_usd_shade_material(material, scene, std::nullopt);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(usd::GfVec3f(compiled->base_color[0], compiled->base_color[1], compiled->base_color[2]), c.base_color);
    const std::string file(c.texture_file);
    EXPECT_EQ(compiled->base_color_texture.empty() ? std::string()
                                                   : std::filesystem::path(compiled->base_color_texture).lexically_normal().string(),
              file.empty() ? std::string() : std::filesystem::path(folder.path(file)).lexically_normal().string());
    if (*c.untouched != '\0') {
        EXPECT_FALSE(prim(c.untouched).GetAttribute(TfToken("inputs:scale"))) << c.untouched;
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, MaterialTintTest, ::testing::ValuesIn(kTintCases),
                         [](const ::testing::TestParamInfo<TintCase>& info) { return std::string(info.param.name); });

// The editor names the texture asset an asset edit placed under
// /World/TovelAssets: the slot and its network read that asset's file,
// relative to the edit layer, and a prim that is no texture asset is only
// a path (outside the project, so refused).
TEST_F(UsdPropertyOperationTest, ASlotNamingATextureAssetReadsItsFile) {
    replace_edit_layer("over \"World\" {\n    def Material \"Mat\" {}\n"
                       "    def Scope \"TovelAssets\" {\n"
                       "        def Scope \"tiles\" {\n"
                       "            token tovel:assetType = \"texture\"\n"
                       "            asset tovel:source = @../Textures/tiles.png@\n        }\n"
                       "        def Scope \"Spin\" {\n"
                       "            token tovel:assetType = \"script\"\n"
                       "            asset tovel:source = @../Scripts/Spin.lua@\n        }\n    }\n}\n");
    const std::string mat = "/World/Mat";
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColorTexture", {}, "/World/TovelAssets/tiles")));
    const std::string layer = saved("Layers/edit.usda");
    EXPECT_NE(layer.find("asset tovel:baseColorTexture = @../Textures/tiles.png@"), std::string::npos) << layer;
    EXPECT_NE(layer.find("asset inputs:file = @../Textures/tiles.png@"), std::string::npos) << layer;
    EXPECT_FALSE(apply(property_op(Kind::Set, mat, "tovel:normalTexture", {}, "/World/TovelAssets/Spin")));
    EXPECT_FALSE(apply(property_op(Kind::Set, mat, "tovel:normalTexture", {}, "/World/TovelAssets/missing")));
    EXPECT_EQ(saved("Layers/edit.usda"), layer);
}

// The stage names a texture that a network reads by the file's full path,
// and a slot pointed at that texture is handed that path: the layer holds it
// as it holds its other paths, relative to itself, so the project still
// reads it once moved or copied elsewhere.
TEST_F(UsdPropertyOperationTest, AProjectFileNamedByItsFullPathIsWrittenRelativeToTheLayer) {
    folder.write("Textures/tiles.png", "not read");
    const std::string mat = "/World/Mat";
    ASSERT_TRUE(apply(property_op(Kind::Set, mat, "tovel:baseColorTexture", {}, folder.path("Textures/tiles.png"))));
    const std::string layer = saved("Layers/edit.usda");
    EXPECT_NE(layer.find("asset tovel:baseColorTexture = @../Textures/tiles.png@"), std::string::npos) << layer;
    EXPECT_NE(layer.find("asset inputs:file = @../Textures/tiles.png@"), std::string::npos) << layer;
}

// Links are kept as a path's text names them, as the project scope judges
// it: a texture in a linked folder is written through the link, never as a
// path climbing out of the project, and a layer opened through a linked
// folder (at another depth than the folder it links to) gets the path it
// reads from where it was opened.
TEST_F(UsdPropertyOperationTest, APathThroughALinkIsWrittenAsItsTextNamesIt) {
    namespace fs = std::filesystem;
    // Outside the project's folder, and gone with the test.
    const test::SceneFolder linked_target;
    const fs::path outside = linked_target.root();
    std::ofstream(outside / "tiles.png") << "not read";
    fs::create_directory_symlink(outside, folder.root() / "Linked");
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/Mat", "tovel:baseColorTexture", {}, folder.path("Linked/tiles.png"))));
    const std::string layer = saved("Layers/edit.usda");
    EXPECT_NE(layer.find("asset tovel:baseColorTexture = @../Linked/tiles.png@"), std::string::npos) << layer;

    folder.write("Textures/tiles.png", "not read");
    folder.write("Deep/a/b/edit.usda", test::usda("", "over \"World\" {\n    def Material \"Other\" {}\n}\n"));
    fs::create_directory_symlink(folder.root() / "Deep/a/b", folder.root() / "Near");
    const std::string linked = folder.write("linked.usda", test::usda("subLayers = [@Near/edit.usda@]", kRootBody));
    ASSERT_TRUE(store.apply_usd_property_operation(
        linked, property_op(Kind::Set, "/World/Other", "tovel:baseColorTexture", {}, folder.path("Textures/tiles.png")),
        "Near/edit.usda"));
    usd::SdfAssetPath file;
    ASSERT_TRUE(editable_stage_for_scene(linked)
                    ->GetPrimAtPath(usd::SdfPath("/World/Other"))
                    .GetAttribute(TfToken("tovel:baseColorTexture"))
                    .Get(&file));
    ASSERT_FALSE(file.GetResolvedPath().empty()) << file.GetAssetPath();
    EXPECT_EQ(fs::weakly_canonical(file.GetResolvedPath()), fs::weakly_canonical(folder.path("Textures/tiles.png")))
        << file.GetAssetPath();
}

TEST_F(UsdPropertyOperationTest, RefusalsAndFailedSavesChangeNothing) {
    ASSERT_TRUE(apply(property_op(Kind::Set, "/World/HelloBox", "tovel:weight", {1})));
    const test::SceneSnapshot before = snapshot();
    const UsdPropertyOperation refused[] = {
        property_op(Kind::Reset, "/World/Can", "tovel:weight"),
        property_op(Kind::Set, "/World/Nowhere", "tovel:weight", {1}),
        property_op(Kind::Reset, "/World/Nowhere", "tovel:weight"),
        property_op(Kind::Set, "/", "tovel:weight", {1}),
        property_op(Kind::Set, "World/HelloBox", "tovel:weight", {1}),
        property_op(Kind::Set, "/World/HelloBox", "", {1}),
        property_op(Kind::Set, "/World/HelloBox", "bad name", {1}),
        property_op(Kind::Set, "/World/HelloBox", "tovel:weight", {std::nan("")}),
        property_op(Kind::Set, "/World/HelloBox", "tovel:weight", {}, "a string into a float"),
        // A texture is a file the material newly refers to: it stays inside the project scope.
        property_op(Kind::Set, "/World/Mat", "tovel:baseColorTexture", {}, "/etc/hosts"),
        property_op(Kind::Set, "/World/Mat", "tovel:normalTexture", {}, "../../outside.png"),
        property_op(Kind::Set, "/World/Mat", "tovel:emissiveTexture", {}, "https://example.com/a.png"),
    };
    for (const UsdPropertyOperation& operation : refused) {
        EXPECT_FALSE(apply(operation)) << operation.prim_path << " " << operation.property_name;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << operation.prim_path;
    }
    fail_saves_of("edit.usda");
    EXPECT_FALSE(apply(property_op(Kind::Set, "/World/Mat", "tovel:roughness", {0.5})));
    EXPECT_FALSE(apply(property_op(Kind::Reset, "/World/HelloBox", "tovel:weight")));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(apply(property_op(Kind::Reset, "/World/HelloBox", "tovel:weight")));
    EXPECT_FALSE(prim("/World/HelloBox").GetAttribute(TfToken("tovel:weight")).HasAuthoredValue());
}

}  // namespace
}  // namespace tovel

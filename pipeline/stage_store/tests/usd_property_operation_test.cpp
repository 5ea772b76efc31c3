#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/shader.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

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
        folder.write("Layers/edit.usda", test::usda("", "over \"World\" {\n    def Material \"Mat\" {}\n}\n"));
        usd::SdfLayer::FindOrOpen(edit_layer)->Reload(true);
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

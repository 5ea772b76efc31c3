// The schema classes over a composed stage: transforms, visibility and
// purpose, primvars, material bindings, shading connections, lights and
// layer stitching.

#include <gtest/gtest.h>

#include <cmath>

#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usdGeom/primitives.hpp"
#include "libs/usd/usdGeom/primvars.hpp"
#include "libs/usd/usdLux/lights.hpp"
#include "libs/usd/usdShade/shader.hpp"
#include "libs/usd/usdUtils/stitch.hpp"

namespace tovel::usd {
namespace {

UsdStageRefPtr stage_from(const test::TempDir& dir, const std::string& text) {
    return UsdStage::Open(dir.write("root.usda", "#usda 1.0\n" + text));
}

// The list must hold 16 values in row order, since the iterator is not compared with the end.
// Points are row vectors, so the translation sits in the last row, as values 13 to 15.
void expect_matrix(const GfMatrix4d& m, std::initializer_list<double> values) {
    auto it = values.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c, ++it) EXPECT_NEAR(m[r][c], *it, 1e-9) << "row " << r << " column " << c;
}

// The last op in the order list acts first on a point. For A the x axis is scaled to (2, 0, 0),
// then turned to (0, 2, 0), which is the first row expected below; the translation (1, 2, 3) stays
// unscaled because it acts last.
TEST(SchemaClasses, XformOpsComposeInOrderWithInvertAndReset) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(
def Xform "A" {
    double3 xformOp:translate = (1, 2, 3)
    float xformOp:rotateZ = 90
    float3 xformOp:scale = (2, 2, 2)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateZ", "xformOp:scale"]
    def Xform "B" {
        double3 xformOp:translate = (1, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate", "!invert!xformOp:translate"]
    }
    def Xform "C" {
        double3 xformOp:translate = (5, 0, 0)
        uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:translate"]
    }
})");
    ASSERT_TRUE(stage);
    UsdGeomXformCache cache;
    // Scale, then rotate 90 degrees about Z, then translate (row vectors).
    expect_matrix(cache.GetLocalToWorldTransform(stage->GetPrimAtPath(SdfPath("/A"))),
                  {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
    // Starting from true shows that the call writes the flag, as B has no reset and must set it to
    // false.
    bool reset = true;
    // B moves by (1, 0, 0) and then by the inverse of the same op, so its local matrix is the
    // identity although it has an authored translation.
    expect_matrix(cache.GetLocalTransformation(stage->GetPrimAtPath(SdfPath("/A/B")), &reset),
                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(reset);
    // The reset cuts C off from A, leaving only its own (5, 0, 0). Had A's transform been applied
    // as well, the translation would be (1, 12, 3).
    expect_matrix(cache.GetLocalToWorldTransform(stage->GetPrimAtPath(SdfPath("/A/C"))),
                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    EXPECT_TRUE(UsdGeomXformable(stage->GetPrimAtPath(SdfPath("/A/C"))).GetResetXformStack());

    UsdGeomXform x = UsdGeomXform::Define(stage, SdfPath("/New"));
    // Adding an op creates its attribute and also appends its name to xformOpOrder. An op
    // attribute missing from that list would have no effect on the transform.
    x.AddTranslateOp().GetAttr().Set(GfVec3d(0, 0, 7));
    x.AddRotateXYZOp().GetAttr().Set(GfVec3f(0, 0, 0));
    VtArray<TfToken> order;
    x.GetXformOpOrderAttr().Get(&order);
    EXPECT_EQ(order, (VtArray<TfToken>{TfToken("xformOp:translate"), TfToken("xformOp:rotateXYZ")}));
    // Row 3, column 2 is the z translation. The cache has not been asked about /New before, so
    // this does not depend on old results being refreshed after an edit.
    EXPECT_NEAR(cache.GetLocalToWorldTransform(x.GetPrim())[3][2], 7, 1e-12);
}

// An orient reads its angle from the real part and its axis from the
// imaginary part, unnormalized: the half quaternion below is 2.1e-4 short of
// unit length and turns 90 degrees + 2.136e-4 radians about X.
TEST(SchemaClasses, OrientTakesItsAngleFromTheRealPart) {
    test::TempDir dir;
    // Quaternions are written with the real part first. 0.70703125 is 181/256, which a half holds
    // exactly, so the double used in the expectation is the same number. The real part 0 of Z
    // would by itself mean half a turn, but its axis has no length.
    auto stage = stage_from(dir, R"(
def Xform "H" {
    quath xformOp:orient = (0.70703125, 0.70703125, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:orient"]
}
def Xform "Z" {
    quatd xformOp:orient = (0, 0, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:orient"]
})");
    ASSERT_TRUE(stage);
    UsdGeomXformCache cache;
    double angle = 2.0 * std::acos(0.70703125);
    double c = std::cos(angle), s = std::sin(angle);
    // The cosine is about -2.136e-4, far outside the 1e-9 tolerance. A reader that normalized the
    // quaternion first would get a plain 90 degrees and a cosine of nearly 0, and would fail the
    // matrix check.
    EXPECT_LT(c, 0.0);
    expect_matrix(cache.GetLocalTransformation(stage->GetPrimAtPath(SdfPath("/H")), nullptr),
                  {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
    // No axis: no rotation.
    expect_matrix(cache.GetLocalTransformation(stage->GetPrimAtPath(SdfPath("/Z")), nullptr),
                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// The two attributes inherit differently. An invisible ancestor hides what lies below it, while a
// purpose is passed down only until a prim authors its own: Child takes proxy from Hidden, but Own
// stays render.
TEST(SchemaClasses, VisibilityAndPurposeInheritDownNamespace) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(
def Xform "Hidden" (kind = "group") {
    token visibility = "invisible"
    uniform token purpose = "proxy"
    def Sphere "Child" {}
    def Sphere "Own" { uniform token purpose = "render" }
}
def Sphere "Plain" {})");
    ASSERT_TRUE(stage);
    struct Case { const char* path; const char* visibility; const char* purpose; };
    // The Plain row has no authored opinion on itself or above, so it shows the fallbacks.
    for (auto c : {Case{"/Hidden/Child", "invisible", "proxy"}, Case{"/Hidden/Own", "invisible", "render"},
                   Case{"/Plain", "inherited", "default"}}) {
        UsdGeomImageable imageable(stage->GetPrimAtPath(SdfPath(c.path)));
        ASSERT_TRUE(imageable) << c.path;
        EXPECT_EQ(imageable.ComputeVisibility(), c.visibility) << c.path;
        EXPECT_EQ(imageable.ComputePurpose(), c.purpose) << c.path;
    }
    TfToken kind;
    EXPECT_TRUE(UsdModelAPI(stage->GetPrimAtPath(SdfPath("/Hidden"))).GetKind(&kind));
    EXPECT_EQ(kind, "group");
    // Starting from 0 makes sure the radius checked below was written by Get, since the stage
    // authors none.
    double radius = 0;
    EXPECT_TRUE(UsdGeomSphere::Get(stage, SdfPath("/Plain")).GetRadiusAttr().Get(&radius));
    EXPECT_EQ(radius, 1.0);  // the schema's fallback
}

// Visibility given only by value clips hides the prim and what it holds at
// the times the clips say so; at the default time clips never answer.
TEST(SchemaClasses, VisibilityFromValueClipsAloneHidesAtItsTimes) {
    test::TempDir dir;
    // The two samples hold until the next one, because tokens do not interpolate: time 2 still
    // reads the sample at 0, and time 12 reads the one at 10.
    dir.write("clip.usda", "#usda 1.0\ndef \"M\" { token visibility.timeSamples = { 0: \"inherited\", 10: \"invisible\" } }\n");
    // The active entry (0, 0) selects the first clip from time 0 on, and primPath makes /M in the
    // clip answer for /P. The visibility attribute is not authored in this layer at all, so
    // looking only at its specs would miss it.
    auto stage = stage_from(dir, R"(
def Xform "P" (
    clips = { dictionary default = {
        asset[] assetPaths = [@./clip.usda@]
        string primPath = "/M"
        double2[] active = [(0, 0)]
    } }
) { def Mesh "Kid" {} })");
    ASSERT_TRUE(stage);
    // Kid has no visibility of its own, in the clip or on the stage, so its result shows that
    // inheritance also reads the parent's clip values.
    for (const char* path : {"/P", "/P/Kid"}) {
        UsdGeomImageable imageable(stage->GetPrimAtPath(SdfPath(path)));
        ASSERT_TRUE(imageable) << path;
        EXPECT_EQ(imageable.ComputeVisibility(UsdTimeCode(12.0)), "invisible") << path;
        EXPECT_EQ(imageable.ComputeVisibility(UsdTimeCode(2.0)), "inherited") << path;
        EXPECT_EQ(imageable.ComputeVisibility(), "inherited") << path;
    }
}

// Only a concrete type gives a prim its schema: a prim typed with an abstract
// schema's name has no transform, visibility or purpose, and is no Gprim.
TEST(SchemaClasses, APrimTypedWithAnAbstractSchemaHasNoneOfItsBehaviour) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(
def PointBased "Abstract" {
    double3 xformOp:translate = (1, 2, 3)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    token visibility = "invisible"
}
def Mesh "Concrete" {})");
    ASSERT_TRUE(stage);
    UsdPrim abstract = stage->GetPrimAtPath(SdfPath("/Abstract"));
    // The prim must exist, or the false results below would prove only that the path was wrong.
    // Its authored transform and visibility do not make it imageable.
    ASSERT_TRUE(abstract);
    EXPECT_FALSE(UsdGeomImageable(abstract));
    EXPECT_FALSE(UsdGeomXformable(abstract));
    EXPECT_FALSE(UsdGeomGprim(abstract));
    EXPECT_FALSE(UsdGeomPointBased(abstract));
    // Mesh derives from the same four schemas, so these checks show that the classes do accept a
    // prim with a concrete type.
    UsdPrim concrete = stage->GetPrimAtPath(SdfPath("/Concrete"));
    EXPECT_TRUE(UsdGeomImageable(concrete));
    EXPECT_TRUE(UsdGeomXformable(concrete));
    EXPECT_TRUE(UsdGeomGprim(concrete));
    EXPECT_TRUE(UsdGeomPointBased(concrete));
}

// Each index picks one element of the values: st has (0, 0) and (1, 1) with indices 1, 0, 1, so it
// flattens to (1, 1), (0, 0), (1, 1). The bad primvar asks for index 3 of a single value. The wide
// one would need 8 times 2000000000 floats, which is more than a 32-bit count can hold.
TEST(SchemaClasses, PrimvarsFlattenThroughTheirIndices) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(
def Xform "Root" {
    color3f[] primvars:tint = [(1, 0, 0)] (interpolation = "constant")
    def Mesh "M" {
        float2[] primvars:st = [(0, 0), (1, 1)] (interpolation = "faceVarying")
        int[] primvars:st:indices = [1, 0, 1]
        float[] primvars:bad = [1]
        int[] primvars:bad:indices = [3]
        float[] primvars:wide = [1, 2] (elementSize = 2000000000)
        int[] primvars:wide:indices = [0, 0, 0, 0, 0, 0, 0, 0]
    }
})");
    ASSERT_TRUE(stage);
    UsdGeomPrimvarsAPI api(stage->GetPrimAtPath(SdfPath("/Root/M")));
    UsdGeomPrimvar st = api.GetPrimvar(TfToken("st"));
    ASSERT_TRUE(st);
    EXPECT_TRUE(st.IsIndexed());
    EXPECT_EQ(st.GetInterpolation(), "faceVarying");
    VtValue flat;
    ASSERT_TRUE(st.ComputeFlattened(&flat));
    EXPECT_EQ(flat.Get<VtArray<GfVec2f>>(), (VtArray<GfVec2f>{GfVec2f(1, 1), GfVec2f(0, 0), GfVec2f(1, 1)}));
    EXPECT_FALSE(api.GetPrimvar(TfToken("bad")).ComputeFlattened(&flat));  // index out of range
    // An element size the values cannot hold is refused before anything is allocated for it.
    EXPECT_FALSE(api.GetPrimvar(TfToken("wide")).ComputeFlattened(&flat));
    // M does not author tint, so the value has to come from Root. Only constant primvars are
    // inherited down namespace, which is why tint is authored with that interpolation.
    EXPECT_TRUE(api.FindPrimvarWithInheritance(TfToken("tint")).HasValue());
    // An indices attribute shares the primvars: prefix but belongs to another primvar, so a
    // listing by prefix alone would wrongly return it as one.
    for (const auto& pv : api.GetPrimvars()) EXPECT_NE(pv.GetName(), "primvars:st:indices");
}

TEST(SchemaClasses, MaterialBindingsResolveByStrengthAndPurpose) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(
def Material "Weak" {}
def Material "Strong" {}
def Material "Preview" {}
def Xform "Parent" (apiSchemas = ["MaterialBindingAPI"]) {
    rel material:binding = </Strong> (bindMaterialAs = "strongerThanDescendants")
    def Sphere "Child" (apiSchemas = ["MaterialBindingAPI"]) {
        rel material:binding = </Weak>
        rel material:binding:preview = </Preview>
    }
}
def Xform "Legacy" {
    rel material:binding = </Weak>
    def Sphere "Leaf" {}
}
def Xform "Sets" (apiSchemas = ["CollectionAPI:red", "MaterialBindingAPI"]) {
    rel collection:red:includes = </Sets/Group>
    rel collection:red:excludes = </Sets/Group/Out>
    rel material:binding:collection:redBinding = [</Sets.collection:red>, </Strong>]
    rel material:binding = </Weak>
    def Xform "Group" { def Sphere "In" {} def Sphere "Out" {} }
})");
    ASSERT_TRUE(stage);
    UsdShadeMaterialBindingAPI child(stage->GetPrimAtPath(SdfPath("/Parent/Child")));
    UsdRelationship rel;
    // Normally the binding nearest the prim wins, which would give Weak. Parent's
    // strongerThanDescendants reverses that, and the returned relationship tells which binding
    // won.
    EXPECT_EQ(child.ComputeBoundMaterial(TfToken(), &rel).GetPath(), SdfPath("/Strong"));
    EXPECT_EQ(rel.GetPath(), SdfPath("/Parent.material:binding"));
    // A binding for the purpose wins over all-purpose ones, however strong.
    EXPECT_EQ(child.ComputeBoundMaterial(TfToken("preview")).GetPath(), SdfPath("/Preview"));
    // No binding is authored for the full purpose, so the lookup falls back to the all-purpose
    // ones and Parent's strong binding wins again.
    EXPECT_EQ(child.ComputeBoundMaterial(TfToken("full")).GetPath(), SdfPath("/Strong"));
    // Collection members take the collection's binding; an excluded prim the direct one.
    EXPECT_EQ(UsdShadeMaterialBindingAPI(stage->GetPrimAtPath(SdfPath("/Sets/Group/In"))).ComputeBoundMaterial().GetPath(),
              SdfPath("/Strong"));
    EXPECT_EQ(UsdShadeMaterialBindingAPI(stage->GetPrimAtPath(SdfPath("/Sets/Group/Out"))).ComputeBoundMaterial().GetPath(),
              SdfPath("/Weak"));
    // Neither Legacy nor Leaf applies MaterialBindingAPI. The default lookup still honours such a
    // binding, and Leaf gets Weak from its parent.
    UsdShadeMaterialBindingAPI leaf(stage->GetPrimAtPath(SdfPath("/Legacy/Leaf")));
    EXPECT_EQ(leaf.ComputeBoundMaterial().GetPath(), SdfPath("/Weak"));
    EXPECT_FALSE(leaf.ComputeBoundMaterial(TfToken(), nullptr, false));  // strict: no MaterialBindingAPI

    UsdShadeMaterial mat = UsdShadeMaterial::Define(stage, SdfPath("/Mat"));
    UsdShadeShader shader = UsdShadeShader::Define(stage, SdfPath("/Mat/Surface"));
    shader.SetShaderId(TfToken("UsdPreviewSurface"));
    UsdShadeOutput out = shader.CreateOutput(TfToken("surface"), SdfValueTypeNames::Token);
    // The connection is stored on the material's output as the path of the shader's output, so the
    // raw source path checked next includes the outputs: prefix.
    ASSERT_TRUE(mat.CreateSurfaceOutput().ConnectToSource(out));
    EXPECT_EQ(mat.GetSurfaceOutput().GetRawConnectedSourcePaths(), SdfPathVector{SdfPath("/Mat/Surface.outputs:surface")});
    UsdShadeInput roughness = shader.CreateInput(TfToken("roughness"), SdfValueTypeNames::Float);
    roughness.Set(VtValue(0.5f));
    // Only roughness counts as an input: the shader's id and its surface output are attributes
    // too, but lie outside the inputs: namespace.
    EXPECT_EQ(shader.GetInputs().size(), 1u);
    // The strict lookup that failed before must now succeed, so Bind has to apply
    // MaterialBindingAPI as well as author the relationship. The leaf object made earlier sees the
    // change without being built again.
    EXPECT_TRUE(UsdShadeMaterialBindingAPI(stage->GetPrimAtPath(SdfPath("/Legacy/Leaf"))).Bind(mat));
    EXPECT_EQ(leaf.ComputeBoundMaterial(TfToken(), nullptr, false).GetPath(), SdfPath("/Mat"));

    auto light = UsdLuxDistantLight::Define(stage, SdfPath("/Sun"));
    float intensity = 0;
    ASSERT_TRUE(light.GetIntensityAttr().Get(&intensity));
    EXPECT_EQ(intensity, 50000.0f);  // the DistantLight schema's own fallback
}

// Stitching edits the strong layer in place and fills it from the weak one. The two texts overlap
// on purpose, so each field has a key both layers set and one that only the weak layer sets.
TEST(SchemaClasses, StitchingKeepsStrongOpinionsAndMergesSamples) {
    auto strong = SdfLayer::CreateAnonymous("strong.usda");
    auto weak = SdfLayer::CreateAnonymous("weak.usda");
    ASSERT_TRUE(strong->ImportFromString(R"(#usda 1.0
(customLayerData = { string mine = "strong"
                     string both = "strong" })
def "P" (customData = { int kept = 1
                        dictionary nested = { int x = 1 } }
    variants = { string look = "red" }
) { double a = 1
    double s.timeSamples = { 1: 10, 2: 20 } }
)"));
    ASSERT_TRUE(weak->ImportFromString(R"(#usda 1.0
(customLayerData = { string theirs = "weak"
                     string both = "weak" })
def "P" (customData = { int kept = 2
                        int added = 3
                        dictionary nested = { int x = 2
                                              int y = 2 } }
    variants = { string look = "blue"
                 string size = "big" }
) { double a = 2
    double b = 3
    double s.timeSamples = { 2: 99, 3: 30 } }
def "Q" {}
)"));
    UsdUtilsStitchLayers(strong, weak);
    // Both layers give a default for a, so the strong 1 stays. Only the weak layer has b, which is
    // copied over as 3.
    EXPECT_EQ(strong->GetField(SdfPath("/P.a"), TfToken("default")), VtValue(1.0));
    EXPECT_EQ(strong->GetField(SdfPath("/P.b"), TfToken("default")), VtValue(3.0));
    // By default the samples merge time by time: {1: 10, 2: 20} and {2: 99, 3: 30} become three
    // samples, with 20 kept at the shared time 2.
    auto samples = strong->GetFieldAs<SdfTimeSampleMap>(SdfPath("/P.s"), TfToken("timeSamples"));
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[2.0], VtValue(20.0));
    EXPECT_TRUE(strong->GetPrimAtPath(SdfPath("/Q")));
    // Dictionaries and maps merge by key, the strong layer's keys winning.
    auto custom = strong->GetFieldAs<VtDictionary>(SdfPath("/P"), TfToken("customData"));
    EXPECT_EQ(custom["kept"], VtValue(1));
    EXPECT_EQ(custom["added"], VtValue(3));
    // The merge goes down into nested dictionaries. Keeping the strong one whole would lose y, and
    // taking the weak one whole would turn x into 2.
    const auto& nested = custom["nested"].Get<VtDictionary>();
    EXPECT_EQ(nested.at("x"), VtValue(1));
    EXPECT_EQ(nested.at("y"), VtValue(2));
    // The text's variants block is stored under the field name variantSelection. The look
    // selection stays red and the weak layer's size is added.
    auto selections = strong->GetFieldAs<SdfVariantSelectionMap>(SdfPath("/P"), TfToken("variantSelection"));
    EXPECT_EQ(selections, (SdfVariantSelectionMap{{"look", "red"}, {"size", "big"}}));
    // Metadata of the layer itself follows the same key by key rule as metadata on prims.
    auto layer_data = strong->GetCustomLayerData();
    EXPECT_EQ(layer_data["mine"], VtValue(std::string("strong")));
    EXPECT_EQ(layer_data["both"], VtValue(std::string("strong")));
    EXPECT_EQ(layer_data["theirs"], VtValue(std::string("weak")));
}

// Stitched with samples taken as composed, two layers compose as they did
// stacked: an over takes the weaker layer's def, list-valued fields compose
// into one op, children keep the order composition gave them, and an
// attribute's value comes whole from the stronger layer that gives one.
TEST(SchemaClasses, StitchedLayersComposeAsTheyDidStacked) {
    auto strong = SdfLayer::CreateAnonymous("strong.usda");
    auto weak = SdfLayer::CreateAnonymous("weak.usda");
    // P is only an over here, so on its own this layer defines no prim at that path; the def and
    // the Xform type must come from the weak layer.
    ASSERT_TRUE(strong->ImportFromString(R"(#usda 1.0
over "P" (
    prepend apiSchemas = ["MaterialBindingAPI"]
    prepend references = </R2>
    kind = "component"
) {
    double b = 20
    double c = 30
    double held = 5
    double moving.timeSamples = { 0: 0, 10: 10 }
    double animated.timeSamples = { 1: 1 }
    over "B" { double x = 2 }
    def Cube "C" {}
}
)"));
    // Composition lists the weaker layer's children first, so A and B come before C. Appending the
    // weak layer's new children to the strong ones would give B, C, A. In the same way the weak
    // layer's prepended </R1> must end up behind the strong layer's </R2>.
    ASSERT_TRUE(weak->ImportFromString(R"(#usda 1.0
def Xform "P" (
    prepend apiSchemas = ["ShadowAPI"]
    prepend references = </R1>
) {
    double a = 1
    double b = 2
    double held.timeSamples = { 0: 0, 10: 10 }
    double moving.timeSamples = { 5: 100 }
    double animated = 3
    double weakOnly.timeSamples = { 2: 2 }
    def Sphere "A" {}
    def Sphere "B" {}
}
def Xform "R1" { def Scope "FromR1" {} }
def Xform "R2" { def Scope "FromR2" {} }
)"));
    // Composes a layer on a stage and returns the flattened result as text, so that two ways of
    // combining the layers can be compared in one step, including the order of prims and fields.
    auto flattened = [](const SdfLayerHandle& layer) {
        return UsdStage::Open(layer)->Flatten(false)->ExportToString();
    };
    auto stacked = SdfLayer::CreateAnonymous("stacked.usda");
    // Sublayers are listed strongest first. Both layers are anonymous and have no file, so they
    // are named by identifier and must stay held while the stack is in use.
    stacked->SetSubLayerPaths({strong->GetIdentifier(), weak->GetIdentifier()});
    // The expected text must be taken before stitching: the stack refers to the strong layer
    // itself, which the next call changes.
    const std::string expected = flattened(stacked);
    // With AsComposed samples are not merged across layers. The strong default 5 of held hides the
    // weak samples, moving keeps its samples at 0 and 10 without the one at 5, and animated keeps
    // its strong sample over the weak default 3. The default mode would add the sample at 5 to
    // moving.
    UsdUtilsStitchLayers(strong, weak, UsdUtilsStitchTimeSamples::AsComposed);
    EXPECT_EQ(flattened(strong), expected);
    const auto stage = UsdStage::Open(strong);
    const auto prim = stage->GetPrimAtPath(SdfPath("/P"));
    // A prim that has only overs is not defined, so this holds only if the def came across from
    // the weak layer.
    ASSERT_TRUE(prim.IsDefined());
    EXPECT_EQ(prim.GetTypeName(), TfToken("Xform"));
    // The last check reads the spec in the layer rather than the composed prim, to show that the
    // specifier was rewritten in the stitched layer itself.
    EXPECT_EQ(strong->GetPrimAtPath(SdfPath("/P")).GetSpecifier(), SdfSpecifier::Def);
}

}  // namespace
}  // namespace tovel::usd

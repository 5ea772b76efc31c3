// Value resolution on a stage: exact types, the default time, blocks,
// schema fallbacks and interpolation between samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/error.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

// Writes the text as root.usda in the test's directory and opens it. The "#usda 1.0" header is
// added here, so callers pass the body alone, which may begin with layer metadata in parentheses.
// A layer named by a relative path such as @./weak.usda@ has to be written to the same directory
// before this call.
UsdStageRefPtr stage_from(const test::TempDir& dir, const std::string& text) {
    return UsdStage::Open(dir.write("root.usda", "#usda 1.0\n" + text));
}

// Typed reads succeed for the held type alone: the float 1.5 reads into a float and is refused for
// a double, although the conversion would lose nothing. Callers therefore have to know the
// attribute's type or read into a VtValue.
TEST(StageValues, GetGivesExactlyTheHeldTypeOrFalse) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(def "P" { float f = 1.5
    int i = 3
    asset a = @./tex.png@ })");
    ASSERT_TRUE(stage);
    UsdAttribute f = stage->GetAttributeAtPath(SdfPath("/P.f"));
    float fv = 0;
    double dv = 0;
    EXPECT_TRUE(f.Get(&fv));
    EXPECT_EQ(fv, 1.5f);
    EXPECT_FALSE(f.Get(&dv));  // no conversion on read
    int iv = 0;
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.i")).Get(&iv));
    EXPECT_EQ(iv, 3);
    // A path with no attribute behind it still gives an object that can be asked for a value. The
    // read reports false, so a lookup followed by Get needs no check in between.
    EXPECT_FALSE(stage->GetAttributeAtPath(SdfPath("/P.missing")).Get(&iv));
    SdfAssetPath asset;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.a")).Get(&asset));
    // The path comes back as authored. No tex.png is written to the directory, so reading an asset
    // value does not depend on the file being there.
    EXPECT_EQ(asset.GetAssetPath(), "./tex.png");
}

TEST(StageValues, AttributesKeepTheTypeNameTheyWereDeclaredWith) {
    // A custom attribute answers with its declared spelling; a schema's own
    // property answers with the schema's type; layers and flattening write the
    // current names.
    test::TempDir dir;
    // The three attributes cover three cases: hint is declared custom, extent is a property the
    // Mesh schema defines, and tint is declared without custom under a name whose old spelling is
    // kept.
    auto stage = stage_from(dir, R"(def Mesh "M" { custom Vec3f[] hint = [(1, 2, 3)]
    Vec3f[] extent = [(0, 0, 0), (1, 1, 1)]
    ColorFloat tint = (1, 0, 0) })");
    ASSERT_TRUE(stage);
    auto hint = stage->GetAttributeAtPath(SdfPath("/M.hint"));
    EXPECT_EQ(hint.GetTypeName().GetAsString(), "Vec3f[]");
    // Type names compare by the type they stand for and not by spelling, so "Vec3f[]" equals
    // Float3Array even though GetAsString gives the old text.
    EXPECT_EQ(hint.GetTypeName(), SdfValueTypeNames::Float3Array);
    VtArray<GfVec3f> points;
    ASSERT_TRUE(hint.Get(&points));
    EXPECT_EQ(points.size(), 1u);
    // Declared here as Vec3f[], yet reported as float3[], because the schema's definition of
    // extent takes precedence over the spelling in the layer.
    EXPECT_EQ(stage->GetAttributeAtPath(SdfPath("/M.extent")).GetTypeName().GetAsString(), "float3[]");
    EXPECT_EQ(stage->GetAttributeAtPath(SdfPath("/M.tint")).GetTypeName().GetAsString(), "ColorFloat");
    std::string layer_text;
    ASSERT_TRUE(stage->GetRootLayer()->ExportToString(&layer_text));
    // Export translates the old names: Vec3f[] is written as float3[] and ColorFloat as color3f. A
    // file that is read and saved again therefore changes its spelling but not its types.
    EXPECT_NE(layer_text.find("custom float3[] hint"), std::string::npos) << layer_text;
    EXPECT_NE(layer_text.find("color3f tint"), std::string::npos) << layer_text;
    // Searching the whole text also covers extent, which was declared with the old spelling too.
    EXPECT_EQ(layer_text.find("Vec3f"), std::string::npos) << layer_text;
    std::string flat;
    ASSERT_TRUE(stage->ExportToString(&flat));
    EXPECT_EQ(flat.find("ColorFloat"), std::string::npos) << flat;
}

TEST(StageValues, DefaultTimeIgnoresSamplesAndBlocksHideWeakerOpinions) {
    test::TempDir dir;
    // The weaker layer gives both attributes a plain default. The root layer, which is stronger,
    // then blocks one of them and adds only samples to the other, so each default's fate shows how
    // opinions combine.
    dir.write("weak.usda", "#usda 1.0\ndef \"P\" { double blocked = 4\n double sampled = 1 }\n");
    auto stage = stage_from(dir, R"((subLayers = [@./weak.usda@])
over "P" {
    double blocked = None
    double sampled.timeSamples = { 1: 10, 2: 20 }
    token visibility = None
}
def Xform "X" {})");
    ASSERT_TRUE(stage);
    double v = 0;
    UsdAttribute sampled = stage->GetAttributeAtPath(SdfPath("/P.sampled"));
    ASSERT_TRUE(sampled.Get(&v));
    EXPECT_EQ(v, 1);  // the weaker default, not the samples
    // With a numeric time the stronger samples answer: 1.5 lies halfway between 10 at time 1 and
    // 20 at time 2, giving 15.
    ASSERT_TRUE(sampled.Get(&v, 1.5));
    EXPECT_EQ(v, 15);
    EXPECT_EQ(sampled.GetResolveInfo(1.5).GetSource(), UsdResolveInfoSourceTimeSamples);
    UsdAttribute blocked = stage->GetAttributeAtPath(SdfPath("/P.blocked"));
    // None in the root layer ends the search, so the 4 in weak.usda is not reached and the read
    // fails as if there were no value.
    EXPECT_FALSE(blocked.Get(&v));
    // Get returns false both for a block and for an attribute nobody authored. The resolve info is
    // what tells the two apart.
    EXPECT_TRUE(blocked.GetResolveInfo().ValueIsBlocked());
    // Schema fallbacks fill in unauthored (and blocked) schema attributes.
    TfToken vis;
    // Nothing in the layers mentions visibility on /X. The attribute is valid all the same because
    // the Xform schema defines it, which is why validity and IsAuthored are checked separately.
    UsdAttribute xvis = stage->GetAttributeAtPath(SdfPath("/X.visibility"));
    ASSERT_TRUE(xvis);
    EXPECT_FALSE(xvis.IsAuthored());
    ASSERT_TRUE(xvis.Get(&vis));
    EXPECT_EQ(vis, "inherited");
    EXPECT_EQ(xvis.GetResolveInfo().GetSource(), UsdResolveInfoSourceFallback);
    // Variability comes from the schema as well: purpose is not authored on /X and still reports
    // uniform.
    EXPECT_EQ(stage->GetAttributeAtPath(SdfPath("/X.purpose")).GetVariability(), SdfVariability::Uniform);
}

// Whether a value blends or holds depends on its type, and for arrays also on the lengths of the
// two samples. All the attributes here sample at 0 and 10, so a read at time t has the weight t /
// 10.
TEST(StageValues, SamplesInterpolateByType) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(def "P" {
    double d.timeSamples = { 0: 0, 10: 100 }
    float3 v.timeSamples = { 0: (0, 0, 0), 10: (10, 20, 30) }
    int i.timeSamples = { 0: 0, 10: 100 }
    string s.timeSamples = { 0: "a", 10: "b" }
    float[] same.timeSamples = { 0: [0, 0], 10: [10, 20] }
    float[] unequal.timeSamples = { 0: [0], 10: [10, 20] }
    quatf q.timeSamples = { 0: (1, 0, 0, 0), 10: (0, 0, 0, 1) }
    double blocked.timeSamples = { 0: 5, 10: None }
    timecode tc.timeSamples = { 0: 0, 10: 100 }
    timecode[] tcs.timeSamples = { 0: [0, 10], 10: [100, 30] }
})");
    ASSERT_TRUE(stage);
    // The type of out picks the typed Get, so each call also requires that the attribute holds
    // exactly that type. The result is false where there is no value, as at a block.
    auto at = [&](const char* name, double t, auto* out) {
        return stage->GetAttributeAtPath(SdfPath(std::string("/P.") + name)).Get(out, t);
    };
    double d = 0;
    ASSERT_TRUE(at("d", 2.5, &d));
    // The weight is 2.5 / 10 = 0.25, and a quarter of the way from 0 to 100 is 25.
    EXPECT_DOUBLE_EQ(d, 25);
    GfVec3f v;
    ASSERT_TRUE(at("v", 5, &v));
    EXPECT_EQ(v, GfVec3f(5, 10, 15));
    int i = 0;
    ASSERT_TRUE(at("i", 5, &i));
    EXPECT_EQ(i, 0);  // integers hold
    std::string s;
    // Time 9 is much nearer to the sample at 10, yet the lower one is expected: types that do not
    // blend hold the earlier sample and do not round to the nearest.
    ASSERT_TRUE(at("s", 9, &s));
    EXPECT_EQ(s, "a");
    VtArray<float> a;
    ASSERT_TRUE(at("same", 5, &a));
    // Arrays of equal length blend element by element: halfway from 0 to 10 is 5, and halfway from
    // 0 to 20 is 10.
    EXPECT_EQ(a, (VtArray<float>{5, 10}));
    ASSERT_TRUE(at("unequal", 5, &a));
    EXPECT_EQ(a, (VtArray<float>{0}));  // unequal lengths hold
    GfQuatf q;
    // The samples are the identity and a half turn about z, with the real part written first.
    // Halfway lies a quarter turn, whose real and z parts are both cos 45 degrees, the square root
    // of 0.5. Blending the components alone would give 0.5 for each and a quaternion that is not
    // of unit length.
    ASSERT_TRUE(at("q", 5, &q));
    EXPECT_NEAR(q.GetReal(), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q.GetImaginary()[2], std::sqrt(0.5), 1e-6);
    SdfTimeCode tc;
    ASSERT_TRUE(at("tc", 2.5, &tc));
    EXPECT_DOUBLE_EQ(tc.time, 25);  // time codes are floating scalars
    VtArray<SdfTimeCode> tcs;
    ASSERT_TRUE(at("tcs", 5, &tcs));
    // The two elements move in step with the same weight of 0.5: 0 to 100 gives 50, and 10 to 30
    // gives 20.
    EXPECT_EQ(tcs, (VtArray<SdfTimeCode>{SdfTimeCode(50), SdfTimeCode(20)}));
    ASSERT_TRUE(at("blocked", 5, &d));
    EXPECT_EQ(d, 5);  // a block at the upper sample holds the lower one
    // At the blocked time itself the block applies and there is no value, unlike at 5, where the
    // lower sample still holds.
    EXPECT_FALSE(at("blocked", 10, &d));
    // Interpolation is a setting of the stage, so it changes what an existing attribute answers.
    // The same read at 2.5 that gave 25 now gives the sample at 0.
    stage->SetInterpolationType(UsdInterpolationTypeHeld);
    ASSERT_TRUE(at("d", 2.5, &d));
    EXPECT_EQ(d, 0);
}

// A file may hold samples at NaN or infinite times: reading between them
// and a finite neighbour holds the earlier value instead of blending with a
// weight that is not a number.
TEST(StageValues, SamplesAtNonFiniteTimesNeverBlendIntoNaN) {
    test::TempDir dir;
    // With an infinite or NaN end, the usual weight (t - lower) / (upper - lower) is itself NaN:
    // for -inf and 10 it is infinity divided by infinity. The vector attribute checks that the
    // rule is not limited to plain doubles.
    auto stage = stage_from(dir, R"(def "P" {
    double nan_last.timeSamples = { 0: 0, 10: 100, nan: 5 }
    double inf_first.timeSamples = { -inf: 7, 10: 100 }
    float3 nan_vec.timeSamples = { 0: (0, 0, 0), nan: (1, 1, 1) }
})");
    ASSERT_TRUE(stage);
    struct Case {
        const char* name;
        double time;
        double expected;
    };
    // The NaN time counts as later than 10, so nan_last still blends to 50 at time 5 and holds 100
    // at time 20. For inf_first, time 5 lies between -inf and 10 and holds 7, while time 20 is
    // past the last sample and gives 100.
    const Case cases[] = {
        {"nan_last", 5, 50}, {"nan_last", 20, 100}, {"inf_first", 5, 7}, {"inf_first", 20, 100},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a read that reported success without writing a value would show.
        double value = -1;
        ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath(std::string("/P.") + c.name)).Get(&value, c.time))
            << c.name << " at " << c.time;
        EXPECT_EQ(value, c.expected) << c.name << " at " << c.time;
    }
    GfVec3f v;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.nan_vec")).Get(&v, 3.0));
    EXPECT_EQ(v, GfVec3f(0, 0, 0));
}

// Sample times come back in order even when a layer offset reverses them
// and one of them is NaN (which ordinary comparison cannot place).
TEST(StageValues, SampleTimesSortWithANaNTimeUnderAReversingOffset) {
    test::TempDir dir;
    std::string samples;
    // Builds "0: 0, 1: 1, " and so on up to 19. The trailing comma lets the NaN sample be appended
    // directly, which makes 21 samples in all.
    for (int i = 0; i < 20; ++i) samples += std::to_string(i) + ": " + std::to_string(i) + ", ";
    dir.write("weak.usda", "#usda 1.0\ndef \"P\" { double v.timeSamples = { " + samples + "nan: 1 } }\n");
    // A scale of -1 turns layer time t into stage time -t, so times stored in ascending order
    // arrive descending and have to be sorted again.
    auto stage = stage_from(dir, "(subLayers = [@./weak.usda@ (scale = -1)])\n");
    ASSERT_TRUE(stage);
    std::vector<double> times;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.v")).GetTimeSamples(&times));
    ASSERT_EQ(times.size(), 21u);
    // NaN compares false with everything, so sorting with plain less-than would break the ordering
    // the sort relies on. The rule kept here is that NaN goes last.
    EXPECT_TRUE(std::isnan(times.back()));
    // The bound leaves out the last entry, the NaN, which equals nothing. The other twenty run
    // from -19 at index 0 to 0 at index 19.
    for (std::size_t i = 0; i + 1 < times.size(); ++i) EXPECT_EQ(times[i], double(i) - 19) << i;
}

TEST(StageValues, SetConvertsNumbersOfTheSameShapeAndRefusesTheRest) {
    // The stage lives in memory, so this test needs no directory. The attributes are created once
    // and shared by the cases below.
    auto stage = UsdStage::CreateInMemory();
    UsdPrim prim = stage->DefinePrim(SdfPath("/P"));
    UsdAttribute f = prim.CreateAttribute(TfToken("f"), SdfValueTypeNames::Float);
    UsdAttribute v = prim.CreateAttribute(TfToken("v"), SdfValueTypeNames::Float3);
    UsdAttribute arr = prim.CreateAttribute(TfToken("arr"), SdfValueTypeNames::FloatArray);
    UsdAttribute i = prim.CreateAttribute(TfToken("i"), SdfValueTypeNames::Int);
    UsdAttribute u8 = prim.CreateAttribute(TfToken("u8"), SdfValueTypeName::Find("uchar"));
    UsdAttribute h = prim.CreateAttribute(TfToken("h"), SdfValueTypeName::Find("half"));
    struct Case {
        const char* what;
        UsdAttribute attr;
        VtValue value;
        bool ok;
        // Left empty for a refused value, where nothing is compared with it.
        VtValue stored;
    };
    // Losing a fraction is accepted, so 2.75 becomes 2 in an int, but leaving the range is not:
    // 255 fits a uchar and 300 does not. An array is taken whole or not at all, so {1, 1e300} is
    // refused for its second element.
    std::vector<Case> cases = {
        {"same type", f, VtValue(2.5f), true, VtValue(2.5f)},
        {"double to float", f, VtValue(0.25), true, VtValue(0.25f)},
        {"int to float", f, VtValue(3), true, VtValue(3.0f)},
        {"vec3d to vec3f", v, VtValue(GfVec3d(1, 2, 3)), true, VtValue(GfVec3f(1, 2, 3))},
        {"double array to float array", arr, VtValue(VtArray<double>{1, 2}), true, VtValue(VtArray<float>{1, 2})},
        {"string to float", f, VtValue(std::string("1")), false, {}},
        {"vec2 to vec3", v, VtValue(GfVec2f(1, 2)), false, {}},
        {"scalar to array", arr, VtValue(1.0f), false, {}},
        {"double to int truncates", i, VtValue(2.75), true, VtValue(2)},
        {"int64 to uchar in range", u8, VtValue(std::int64_t(255)), true, VtValue((unsigned char)255)},
        {"double to half in range", h, VtValue(0.5), true, VtValue(GfHalf(0.5f))},
        // A number the attribute's type cannot hold would store another one.
        {"double above int range", i, VtValue(1e10), false, {}},
        {"nan to int", i, VtValue(std::nan("")), false, {}},
        {"infinity to int", i, VtValue(-std::numeric_limits<double>::infinity()), false, {}},
        {"int above uchar range", u8, VtValue(300), false, {}},
        {"negative int to uchar", u8, VtValue(-1), false, {}},
        {"double above float range", f, VtValue(1e300), false, {}},
        {"double above half range", h, VtValue(1e6), false, {}},
        {"one element out of range", arr, VtValue(VtArray<double>{1, 1e300}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share one attribute. Without clearing it, the value left by an earlier
        // case would still be there after a refused Set, and the read below could not show that
        // nothing was written.
        c.attr.Clear();
        EXPECT_EQ(c.attr.Set(c.value), c.ok);
        // A VtValue accepts whatever type is held, so this read does not have to know the
        // attribute's type the way a typed pointer would.
        VtValue got;
        bool has = c.attr.Get(&got);
        EXPECT_EQ(has, c.ok);
        // A refused Set also has to leave a message that names the attribute's type, so that a
        // caller can see which type the value did not fit.
        if (c.ok) EXPECT_TRUE(got == c.stored);
        else EXPECT_NE(UsdGetLastError().find(c.attr.GetTypeName().GetAsString()), std::string::npos) << UsdGetLastError();
    }
    // Samples are written in the edit target's time.
    f.Set(1.0f, 10);
    f.Set(3.0f, 20);
    float out = 0;
    ASSERT_TRUE(f.Get(&out, 15));
    // Halfway between 1 at time 10 and 3 at time 20.
    EXPECT_FLOAT_EQ(out, 2.0f);
    // Blocking takes away the samples too: time 15 gave 2 just above and now has no value.
    f.Block();
    EXPECT_FALSE(f.Get(&out, 15));
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

TEST(StageValues, ValueClipsAnswerForTimesAfterTheirNodesLayers) {
    test::TempDir dir;
    dir.write("a.usda", "#usda 1.0\ndef \"M\" { double v.timeSamples = { 0: 1, 10: 2, 20: 3 } }\n");
    // The values are a.usda's times 100, so the size of a result tells which clip answered.
    dir.write("b.usda", "#usda 1.0\ndef \"M\" { double v.timeSamples = { 0: 100, 10: 200, 20: 300 } }\n");
    dir.write("ref.usda", "#usda 1.0\ndef \"R\" { double v = 7\n double w.timeSamples = { 0: 9 } }\n");
    // The reference supplies what the clips must not disturb: the default 7 for v, and a sample of
    // w that has to lose to the root layer's own 5.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "P" (
    clips = { dictionary default = {
        asset[] assetPaths = [@./a.usda@, @./b.usda@]
        string primPath = "/M"
        double2[] active = [(0, 0), (15, 1)]
    } }
    references = @./ref.usda@</R>
) { double w = 5 }
)"));
    ASSERT_TRUE(stage);
    UsdAttribute v = stage->GetAttributeAtPath(SdfPath("/P.v"));
    std::vector<double> times;
    v.GetTimeSamples(&times);
    // The active pairs switch from clip 0 to clip 1 at stage time 15. The samples at 0 and 10
    // therefore come from a.usda and the one at 20 from b.usda, and neither clip's other times are
    // listed.
    EXPECT_EQ(times, (std::vector<double>{0, 10, 20}));  // clip a before 15, clip b from 15
    double value = 0;
    ASSERT_TRUE(v.Get(&value, 10.0));
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(v.Get(&value, 20.0));
    // The value 300 comes from b.usda. The first clip also has a sample at 20, with the value 3,
    // but it is no longer active.
    EXPECT_EQ(value, 300);
    EXPECT_EQ(v.GetResolveInfo(10.0).GetSource(), UsdResolveInfoSourceValueClips);
    ASSERT_TRUE(v.Get(&value));
    EXPECT_EQ(value, 7);  // the default time ignores clips
    // The local layer's default is stronger than the clips at every time.
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.w")).Get(&value, 0.0));
    // Without that rule the 9 sampled in ref.usda would be the answer at time 0.
    EXPECT_EQ(value, 5);
    // Both clips have been read by now, a.usda at time 10 and b.usda at time 20, so they count
    // among the layers in use.
    auto used = stage->GetUsedLayers();
    EXPECT_EQ(used.size(), 5u);  // root, session, ref and both clips
}

// "times" maps stage time to clip time piecewise linearly (holding outside
// its pairs); the stage sees the clip's value at the mapped time.
TEST(StageValues, ClipTimesMapStageTimeToClipTime) {
    test::TempDir dir;
    // The clip's value is ten times its own time, so each expected value below also gives the clip
    // time it was read at: 150 means clip time 15.
    dir.write("clip.usda", "#usda 1.0\ndef \"M\" { double v.timeSamples = { 0: 0, 10: 100, 20: 200 } }\n");
    // Rewrites root.usda with another times list and opens it, leaving the clip and the rest of
    // the scene the same.
    auto open_with = [&](const std::string& times) {
        return UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "P" (
    clips = { dictionary default = {
        asset[] assetPaths = [@./clip.usda@]
        string primPath = "/M"
        double2[] active = [(0, 0)]
        double2[] times = )" + times + R"(
    } }
) {}
)"));
    };
    struct Case {
        const char* name;
        std::string times;
        std::vector<std::pair<double, double>> values;  // stage time, value
        // The times GetTimeSamples should list, in stage time and not in clip time.
        std::vector<double> samples;
    };
    // In "reversed", stage time 5 maps to clip time 15, and -4 holds the first pair. In "slowed",
    // 40 units of stage time cover 20 of the clip, so the sample at clip time 10 appears at 120.
    // In "held_stretch" that sample appears at 15, and the ends of the pairs, 0, 10 and 20, are
    // listed too although the clip has no samples at 5 or 15.
    const Case cases[] = {
        {"reversed", "[(0, 20), (20, 0)]", {{0, 200}, {5, 150}, {15, 50}, {20, 0}, {30, 0}, {-4, 200}}, {0, 10, 20}},
        {"slowed", "[(100, 0), (140, 20)]", {{100, 0}, {110, 50}, {120, 100}, {140, 200}, {90, 0}}, {100, 120, 140}},
        {"held_stretch", "[(0, 5), (10, 5), (20, 15)]", {{0, 50}, {7, 50}, {15, 100}, {20, 150}}, {0, 10, 15, 20}},
    };
    for (const Case& c : cases) {
        auto stage = open_with(c.times);
        ASSERT_TRUE(stage) << c.name;
        UsdAttribute v = stage->GetAttributeAtPath(SdfPath("/P.v"));
        for (const auto& [t, expected] : c.values) {
            double value = -1;
            ASSERT_TRUE(v.Get(&value, t)) << c.name << " at " << t;
            EXPECT_DOUBLE_EQ(value, expected) << c.name << " at " << t;
        }
        std::vector<double> times;
        v.GetTimeSamples(&times);
        EXPECT_EQ(times, c.samples) << c.name;
    }
}

// A manifest names the attributes the clips answer for: others read past the
// clips, and a declared one a clip has no samples of gives the manifest's
// default while that clip is active.
TEST(StageValues, ClipManifestDecidesWhichAttributesClipsAnswerFor) {
    test::TempDir dir;
    dir.write("a.usda", "#usda 1.0\ndef \"M\" { double v.timeSamples = { 0: 1 }\n double u.timeSamples = { 0: 2 } }\n");
    // This clip has the prim but no attributes, which makes it the clip without samples for a
    // declared attribute.
    dir.write("b.usda", "#usda 1.0\ndef \"M\" { }\n");
    // Only v is declared. The attribute u is sampled in the first clip but left out here, so those
    // samples must not be used.
    dir.write("manifest.usda", "#usda 1.0\nover \"M\" { double v = 42 }\n");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "P" (
    clips = { dictionary default = {
        asset[] assetPaths = [@./a.usda@, @./b.usda@]
        asset manifestAssetPath = @./manifest.usda@
        string primPath = "/M"
        double2[] active = [(0, 0), (10, 1)]
    } }
) { double u = 5 }
)"));
    ASSERT_TRUE(stage);
    double value = 0;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.v")).Get(&value, 0.0));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.v")).Get(&value, 12.0));
    // At 12 the second clip is active and has no v. The manifest's 42 fills in, and the 1 from the
    // first clip is not carried over.
    EXPECT_EQ(value, 42);
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.u")).Get(&value, 0.0));
    EXPECT_EQ(value, 5);  // not in the manifest: the clips do not answer
    EXPECT_NE(stage->GetAttributeAtPath(SdfPath("/P.u")).GetResolveInfo(0.0).GetSource(),
              UsdResolveInfoSourceValueClips);
}

// Arrays read from a layer share its buffer: reading, copying and keeping a
// large array costs no element copies, and writing one copy leaves the layer
// and the other copies as they were.
TEST(StageValues, ArraysAreSharedOnReadAndCopiedOnWrite) {
    test::TempDir dir;
    auto stage = stage_from(dir, R"(def "P" { float3[] points = [(1, 2, 3), (4, 5, 6)]
    float3[] points.timeSamples = { 1: [(0, 0, 0)], 2: [(2, 2, 2)] } })");
    ASSERT_TRUE(stage);
    UsdAttribute points = stage->GetAttributeAtPath(SdfPath("/P.points"));
    VtArray<GfVec3f> first;
    VtArray<GfVec3f> second;
    ASSERT_TRUE(points.Get(&first));
    ASSERT_TRUE(points.Get(&second));
    // IsIdentical asks whether two arrays share the same storage. Comparing them with == would
    // also pass for separate copies and prove nothing about sharing.
    EXPECT_TRUE(first.IsIdentical(second));
    VtValue held;
    ASSERT_TRUE(points.Get(&held));
    EXPECT_TRUE(held.Get<VtArray<GfVec3f>>().IsIdentical(first));

    // Taken before the write, so it keeps hold of the layer's buffer when first moves to one of
    // its own.
    VtArray<GfVec3f> kept = first;
    first[0] = GfVec3f(9, 9, 9);
    EXPECT_FALSE(first.IsIdentical(second));
    EXPECT_TRUE(kept.IsIdentical(second));
    EXPECT_EQ(second[0], GfVec3f(1, 2, 3));
    // Reads from the layer again, since second kept its old contents either way. This shows that
    // the write did not reach the stored value.
    ASSERT_TRUE(points.Get(&second));
    EXPECT_EQ(second[0], GfVec3f(1, 2, 3));

    // A held sample is shared too; an interpolated one is a new array.
    VtArray<GfVec3f> at_one;
    VtArray<GfVec3f> again;
    ASSERT_TRUE(points.Get(&at_one, UsdTimeCode(1)));
    ASSERT_TRUE(points.Get(&again, UsdTimeCode(1)));
    EXPECT_TRUE(at_one.IsIdentical(again));
    // Halfway between (0, 0, 0) and (2, 2, 2). The blend has to be written somewhere new, and
    // at_one keeps the layer's sample.
    ASSERT_TRUE(points.Get(&again, UsdTimeCode(1.5)));
    EXPECT_EQ(again[0], GfVec3f(1, 1, 1));
    EXPECT_TRUE(at_one.IsIdentical(VtArray<GfVec3f>(at_one)));
}

TEST(VtArrayValues, CopiesShareUntilOneIsWritten) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(VtArray<int>&);
        std::vector<int> after;
    };
    // Each entry writes through a different door, since any of them could miss the step that
    // separates a shared array. Writing through an iterator or through data() matters most, as the
    // array does not see the assignment itself.
    const Case cases[] = {
        {"index", [](VtArray<int>& a) { a[1] = 7; }, {1, 7, 3}},
        {"push_back", [](VtArray<int>& a) { a.push_back(4); }, {1, 2, 3, 4}},
        {"resize", [](VtArray<int>& a) { a.resize(1); }, {1}},
        {"erase", [](VtArray<int>& a) { a.erase(a.begin()); }, {2, 3}},
        {"insert", [](VtArray<int>& a) { a.insert(a.end(), 5); }, {1, 2, 3, 5}},
        {"iterator", [](VtArray<int>& a) { *a.begin() = 0; }, {0, 2, 3}},
        {"data", [](VtArray<int>& a) { a.data()[2] = 8; }, {1, 2, 8}},
        {"clear", [](VtArray<int>& a) { a.clear(); }, {}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a write that leaked into the shared elements would show
        // here and could not affect the next case.
        const VtArray<int> original{1, 2, 3};
        VtArray<int> copy = original;
        // Makes sure the two share to begin with. If copying duplicated the elements, the checks
        // after the write would pass without testing anything.
        EXPECT_TRUE(copy.IsIdentical(original)) << c.name;
        c.write(copy);
        EXPECT_EQ(copy.as_vector(), c.after) << c.name;
        EXPECT_EQ(original.as_vector(), (std::vector<int>{1, 2, 3})) << c.name;
    }
    // An array that was never given elements must still offer a valid empty range and equal one
    // made from an empty list.
    VtArray<int> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty, VtArray<int>{});
}

}  // namespace
}  // namespace tovel::usd

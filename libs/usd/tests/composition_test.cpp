// Composition on small scenes written for each behaviour: arc strength,
// time offsets along arcs, variant selection, path translation, instancing
// and the errors bad arcs give.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

using test::TempDir;

// Gives the composition errors as type names, in the order the stage holds them and with repeats
// kept, so that one vector comparison checks kind, number and order at once.
std::vector<std::string> error_names(const UsdStageRefPtr& stage) {
    std::vector<std::string> out;
    for (const auto& e : stage->GetCompositionErrors()) out.push_back(PcpErrorTypeName(e->errorType));
    return out;
}

// Reads one double, at the default time unless told otherwise. A failed read is recorded with its
// path but does not stop the test, so v starts at -999, a value no scene here authors, to keep an
// untouched v from passing for a real reading.
double get_double(const UsdStageRefPtr& stage, const char* path, UsdTimeCode time = UsdTimeCode::Default()) {
    double v = -999;
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath(path)).Get(&v, time)) << path;
    return v;
}

// Each attribute of /M is named after the site expected to win. The scene gives /M local opinions,
// an inherited class, a reference, and a specializes arc that is reached through that reference.
TEST(Composition, ArcsApplyInStrengthOrder) {
    TempDir dir;
    // The root references this layer without a prim path, so defaultPrim is what leads the
    // reference to Model. refOverSpecialize is authored on both Model (1) and Base (9) to make the
    // two sites compete.
    dir.write("model.usda", R"(#usda 1.0
(defaultPrim = "Model")
def Xform "Model" (specializes = </Base>)
{
    double fromRef = 1
    double refOverSpecialize = 1
    def "Child" { double x = 1 }
}
def "Base" { double refOverSpecialize = 9
    double onlySpecialized = 7 }
)");
    // localOverClass is 2 in the class and 3 on /M itself; reading 3 shows that the prim's own
    // opinion beats the inherited one.
    std::string root = dir.write("root.usda", R"(#usda 1.0
class "_class_M" { double fromClass = 2
    double localOverClass = 2 }
def "M" (
    inherits = </_class_M>
    references = @./model.usda@
)
{
    double localOverClass = 3
}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(error_names(stage).empty());
    struct Case { const char* path; double value; };
    // onlySpecialized crosses two arcs, from /M to Model and on to Base, and arrives as 7. Child.x
    // shows that namespace children come along with a reference, not just the properties of the
    // target prim.
    for (auto c : {Case{"/M.fromRef", 1}, Case{"/M.fromClass", 2}, Case{"/M.localOverClass", 3},
                   Case{"/M.refOverSpecialize", 1}, Case{"/M.onlySpecialized", 7}, Case{"/M/Child.x", 1}})
        EXPECT_EQ(get_double(stage, c.path), c.value) << c.path;
    // The local def names no type, so Xform has to come from the referenced Model. The class that
    // /M inherits must not turn its specifier from Def into Class.
    EXPECT_EQ(stage->GetPrimAtPath(SdfPath("/M")).GetTypeName(), "Xform");
    EXPECT_EQ(stage->GetPrimAtPath(SdfPath("/M")).GetSpecifier(), SdfSpecifier::Def);
}

// Offsets of nested arcs must be applied from the inside out: the reference's scale and offset
// first, then the sublayer's offset. A sample at layer time 10 becomes 2 * 10 + 5 = 25 and then
// 125; in the other order it would be 2 * 110 + 5 = 225.
TEST(Composition, TimeOffsetsComposeAlongSublayersAndReferences) {
    TempDir dir;
    dir.write("anim.usda", R"(#usda 1.0
def "A" { double v.timeSamples = { 0: 0, 10: 10 } }
)");
    dir.write("fast.usda", R"(#usda 1.0
(timeCodesPerSecond = 48)
def "F" { double v.timeSamples = { 0: 0, 48: 1 } }
)");
    dir.write("sub.usda", R"(#usda 1.0
def "R" (references = @./anim.usda@</A> (offset = 5; scale = 2)) {}
)");
    // The reference to fast.usda carries no offset of its own, so the change of its sample times
    // can come only from the two layers' timeCodesPerSecond.
    std::string root = dir.write("root.usda", R"(#usda 1.0
(
    timeCodesPerSecond = 24
    subLayers = [@./sub.usda@ (offset = 100)]
)
def "Fast" (references = @./fast.usda@</F>) {}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    std::vector<double> times;
    stage->GetAttributeAtPath(SdfPath("/R.v")).GetTimeSamples(&times);
    // layer time t -> 2t + 5 through the reference, then +100 through the sublayer.
    EXPECT_EQ(times, (std::vector<double>{105, 125}));
    // Stage time 115 maps back to layer time (115 - 100 - 5) / 2 = 5, halfway between the samples
    // 0: 0 and 10: 10, so linear interpolation gives 5.
    EXPECT_DOUBLE_EQ(get_double(stage, "/R.v", 115), 5.0);
    EXPECT_DOUBLE_EQ(get_double(stage, "/R.v", 0), 0.0);    // before the first sample: held
    EXPECT_DOUBLE_EQ(get_double(stage, "/R.v", 1000), 10.0);  // after the last: held
    // 48 codes per second referenced into a 24 one: one second is 24 codes here.
    stage->GetAttributeAtPath(SdfPath("/Fast.v")).GetTimeSamples(&times);
    // The scale is 24 / 48 = 0.5: the sample at 48 lands on 24 and the one at 0 stays where it is.
    EXPECT_EQ(times, (std::vector<double>{0, 24}));
}

// A selection may be authored at another site than the variant set it chooses in, and a set may
// exist only inside a variant of another set. So selections have to be looked up over the composed
// prim, strongest first, and again once a chosen variant brings in a new set.
TEST(Composition, VariantSelectionsComeFromTheWholeIndexAndNest) {
    TempDir dir;
    // The attribute value exists only inside the shade set, which itself exists only inside the
    // blue variant. Reading it at all proves that both levels were selected.
    dir.write("asset.usda", R"(#usda 1.0
def "Asset" (
    variants = { string color = "red" }
    prepend variantSets = "color"
)
{
    variantSet "color" = {
        "red" { double hue = 0 }
        "blue" (
            variants = { string shade = "dark" }
            prepend variantSets = "shade"
        ) {
            double hue = 240
            variantSet "shade" = {
                "dark" { double value = 0.2 }
                "light" { double value = 0.9 }
            }
        }
    }
}
)");
    std::string root = dir.write("root.usda", R"(#usda 1.0
def "Default" (references = @./asset.usda@</Asset>) {}
def "Chosen" (
    references = @./asset.usda@</Asset>
    variants = { string color = "blue" }
) {}
def "Nested" (
    references = @./asset.usda@</Asset>
    variants = { string color = "blue"
                 string shade = "light" }
) {}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    // The referencing prim selects nothing, so the asset's own selection of red applies.
    EXPECT_EQ(get_double(stage, "/Default.hue"), 0);
    EXPECT_EQ(get_double(stage, "/Chosen.hue"), 240);
    // Chosen picks blue but no shade; the dark selection written in the blue variant's own
    // metadata then decides, giving 0.2.
    EXPECT_EQ(get_double(stage, "/Chosen.value"), 0.2);
    // Here the referencing prim also selects light. That is stronger than the dark inside the
    // variant, although the shade set is first met only after blue has been chosen.
    EXPECT_EQ(get_double(stage, "/Nested.value"), 0.9);
    auto prim = stage->GetPrimAtPath(SdfPath("/Nested"));
    EXPECT_EQ(prim.GetVariantSelection("color"), "blue");
    // The names come back sorted: the asset writes red before blue.
    EXPECT_EQ(prim.GetVariantNames("color"), (std::vector<std::string>{"blue", "red"}));
}

// Target paths are authored in the namespace of the layer holding them, so each arc must replace
// the source prim's prefix with that of the prim the arc is on.
TEST(Composition, TargetsAndConnectionsAreTranslatedThroughArcs) {
    TempDir dir;
    // The reference will take /World/Model, so inside and the connection point below the
    // referenced prim, while outside points to a prim beside it.
    dir.write("model.usda", R"(#usda 1.0
def "World" {
    def "Model" {
        rel inside = </World/Model/Geom>
        rel outside = </World/Looks/Mat>
        double a.connect = </World/Model/Geom.b>
        def "Geom" { double b = 1 }
    }
}
)");
    std::string root = dir.write("root.usda", R"(#usda 1.0
def "Ref" (references = @./model.usda@</World/Model>) {}
def "Internal" (references = </Ref>) { rel more = </Elsewhere> }
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    SdfPathVector targets;
    stage->GetRelationshipAtPath(SdfPath("/Ref.inside")).GetTargets(&targets);
    // The prefix /World/Model is replaced by /Ref, which turns /World/Model/Geom into /Ref/Geom.
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/Ref/Geom")});
    // A target outside the referenced prim has no meaning here and is dropped.
    stage->GetRelationshipAtPath(SdfPath("/Ref.outside")).GetTargets(&targets);
    EXPECT_TRUE(targets.empty());
    stage->GetAttributeAtPath(SdfPath("/Ref.a")).GetConnections(&targets);
    // Connections to properties are mapped by the same prefix, and the property part .b is kept.
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/Ref/Geom.b")});
    // Two arcs apply in turn: /World/Model/Geom becomes /Ref/Geom through the outer reference and
    // /Internal/Geom through the internal one.
    stage->GetRelationshipAtPath(SdfPath("/Internal.inside")).GetTargets(&targets);
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/Internal/Geom")});
}

// Runs a table of root layers, each with a faulty arc. The stage must open in each case, report
// exactly the listed errors, and still hold the prim /P.
TEST(Composition, BadArcsAreDroppedWithTheirErrorType) {
    TempDir dir;
    // a.usda and b.usda name each other as sublayers. The cycle case enters this loop from its own
    // root layer, which is not itself part of the loop.
    dir.write("a.usda", "#usda 1.0\n(subLayers = [@./b.usda@])\n");
    dir.write("b.usda", "#usda 1.0\n(subLayers = [@./a.usda@])\ndef \"FromB\" {}\n");
    dir.write("nodefault.usda", "#usda 1.0\ndef \"X\" {}\n");
    // Opening a fifo for reading blocks until a writer appears. A plain open of this file would
    // therefore hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("pipe.usda").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string text;
        // Compared as a whole with error_names, so the order and the repeats matter as well as the
        // types.
        std::vector<std::string> errors;
    };
    // A reference without a prim path into a layer without a defaultPrim has nothing to land on,
    // and gets the same error type as one naming an absent prim. The cycle between P and Q expects
    // two errors, since each of the two prims leads back to itself through the other.
    std::vector<Case> cases = {
        {"missing sublayer", "(subLayers = [@./nope.usda@])\ndef \"P\" {}\n", {"PcpErrorType_InvalidSublayerPath"}},
        {"sublayer cycle", "(subLayers = [@./a.usda@])\ndef \"P\" {}\n", {"PcpErrorType_SublayerCycle"}},
        {"sublayer that is a pipe", "(subLayers = [@./pipe.usda@])\ndef \"P\" {}\n", {"PcpErrorType_InvalidSublayerPath"}},
        {"reference to a pipe", "def \"P\" (references = @./pipe.usda@</X>) {}\n", {"PcpErrorType_InvalidAssetPath"}},
        {"missing file", "def \"P\" (references = @./nope.usda@</X>) {}\n", {"PcpErrorType_InvalidAssetPath"}},
        {"missing prim", "def \"P\" (references = @./nodefault.usda@</Y>) {}\n", {"PcpErrorType_UnresolvedPrimPath"}},
        {"no default prim", "def \"P\" (references = @./nodefault.usda@) {}\n", {"PcpErrorType_UnresolvedPrimPath"}},
        {"reference cycle", "def \"P\" (references = </Q>) {}\ndef \"Q\" (references = </P>) {}\n",
         {"PcpErrorType_ArcCycle", "PcpErrorType_ArcCycle"}},
        {"reference to a descendant", "def \"P\" (references = </P/C>) { def \"C\" {} }\n", {"PcpErrorType_ArcCycle"}},
        // Two prims inherit a class whose member inherits one of them: the
        // other one's copy of the member would nest copies of itself
        // without end.
        {"class member inheriting an inheritor",
         "class \"_C\" { def \"M\" (inherits = </P>) {} }\ndef \"P\" (inherits = </_C>) {}\n"
         "def \"Q\" (inherits = </_C>) {}\n",
         {"PcpErrorType_ArcCycle", "PcpErrorType_ArcCycle", "PcpErrorType_ArcCycle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the vector, so subtracting data() from its address
        // gives the case's index, and each case writes a root of its own: case_0.usda, case_1.usda
        // and so on. With a loop over copies this subtraction would have no meaning.
        std::string root = dir.write(std::string("case_") + std::to_string(&c - cases.data()) + ".usda",
                                     "#usda 1.0\n" + c.text);
        auto stage = UsdStage::Open(root);
        ASSERT_TRUE(stage);
        EXPECT_EQ(error_names(stage), c.errors);
        // Dropping the bad arc must not drop the prim or the layer that holds it.
        EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/P")));
        int prims = 0;
        // The scenes define only a handful of prims each, so reaching ten would mean that a cycle
        // had been expanded into nested copies.
        for (const UsdPrim& prim : stage->TraverseAll()) prims += prim ? 1 : 0;
        EXPECT_LT(prims, 10) << "prims nest without end";
        // The readable form of an error must carry its type name too, so that a log line can be
        // matched to the type.
        for (const auto& e : stage->GetCompositionErrors()) EXPECT_NE(e->ToString().find("PcpErrorType_"), std::string::npos);
    }
}

// Following references by recursion without a limit could exhaust the call stack on such a chain.
// The test asks for an error and a stage that can still be used.
TEST(Composition, AReferenceChainThousandsDeepStopsWithAnError) {
    TempDir dir;
    const int depth = 3000;
    // Layer l0 references l1, and so on up to l2999, which references l3000. Each layer adds an
    // attribute with its own number, so a name found on /P tells how far along the chain
    // composition got.
    for (int i = 0; i < depth; ++i)
        dir.write("l" + std::to_string(i) + ".usda",
                  "#usda 1.0\ndef \"P\" (references = @./l" + std::to_string(i + 1) + ".usda@</P>) { double d" +
                      std::to_string(i) + " = 1 }\n");
    // The last layer ends the chain with a real prim. The expected error can then come only from
    // the depth, not from a missing file or prim.
    dir.write("l" + std::to_string(depth) + ".usda", "#usda 1.0\ndef \"P\" {}\n");
    auto stage = UsdStage::Open(dir.file("l0.usda"));
    ASSERT_TRUE(stage);
    auto errors = error_names(stage);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "PcpErrorType_ArcCapacityExceeded"), errors.end());
    // d1 is authored in l1, one reference below the root. Finding it shows that cutting the chain
    // keeps its strong end instead of dropping the arcs altogether.
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/P.d1")));
}

// Composing a prim index costs about its node count, not its square: a
// small file giving several prims more arcs than an index may hold opens
// at once, each index cut at the cap with an error.
TEST(Composition, WidePrimIndexesStopAtTheNodeCapWithoutQuadraticWork) {
    TempDir dir;
    // Ten targets more than the cap, derived from the constant, so the lists still overflow if the
    // cap is changed.
    const std::size_t targets = PcpCache::kMaxNodes + 10;
    const int wide_prims = 3;
    std::string text = "#usda 1.0\n", refs;
    // Prim R<i> holds v = i, so the value read later tells which reference supplied it. The
    // conditional puts a separator before each path but the first, giving "</R0>, </R1>, ...".
    for (std::size_t i = 0; i < targets; ++i) {
        text += "def \"R" + std::to_string(i) + "\" { double v = " + std::to_string(i) + " }\n";
        refs += (i ? ", </R" : "</R") + std::to_string(i) + ">";
    }
    for (int k = 0; k < wide_prims; ++k) text += "def \"A" + std::to_string(k) + "\" (references = [" + refs + "]) {}\n";
    auto stage = UsdStage::Open(dir.write("wide.usda", text));
    ASSERT_TRUE(stage);
    auto errors = error_names(stage);
    // At least one capacity error is needed for each wide prim; the test leaves room for more.
    EXPECT_GE(std::count(errors.begin(), errors.end(), "PcpErrorType_IndexCapacityExceeded"), wide_prims);
    for (int k = 0; k < wide_prims; ++k) {
        UsdPrim prim = stage->GetPrimAtPath(SdfPath("/A" + std::to_string(k)));
        ASSERT_TRUE(prim);
        // The index must be filled exactly to the cap: an overflow cuts the list but does not
        // throw away the nodes already added.
        EXPECT_EQ(prim.GetPrimIndex().GetNodes().size(), PcpCache::kMaxNodes);
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() stays valid during the call.
        EXPECT_EQ(get_double(stage, ("/A" + std::to_string(k) + ".v").c_str()), 0);  // the strongest reference
    }
}

// A wide parent (a scene's hundred thousand props under one prim) composes
// its children's names in time linear in their number, across layers.
TEST(Composition, ManyChildrenComposeTheirNamesInLinearTime) {
    TempDir dir;
    // Comparing each name of one layer with each name of the other would take about 100000 *
    // 100000 = 10^10 steps at this size. No time is asserted here; such work would show as a test
    // that runs far too long.
    const int n = 100000;
    std::string weak = "#usda 1.0\ndef \"Root\" {\n", strong;
    for (int i = 0; i < n; ++i) weak += "def \"P" + std::to_string(i) + "\" {}\n";
    // The condition tests i before decrementing it, so the body runs for n - 1 down to 0 and the
    // stronger layer lists the children in the opposite order of the weaker one.
    for (int i = n; i-- > 0;) strong += "over \"P" + std::to_string(i) + "\" {}\n";
    dir.write("weak.usda", weak + "}\n");
    // The stronger layer names every child again, in reverse, plus one new.
    auto stage = UsdStage::Open(dir.write(
        "root.usda", "#usda 1.0\n(\n subLayers = [@./weak.usda@]\n)\nover \"Root\" {\n" + strong + "def \"Extra\" {}\n}\n"));
    ASSERT_TRUE(stage);
    auto children = stage->GetPrimAtPath(SdfPath("/Root")).GetAllChildren();
    // Both layers name the same n children, and each must appear once; the one extra child makes n
    // + 1.
    ASSERT_EQ(children.size(), std::size_t(n + 1));
    // Names keep the place the weakest site gave them; new ones follow.
    EXPECT_EQ(children.front().GetName().GetString(), "P0");
    // The reversed order in the stronger layer must not move anything: P99999 is still at index n
    // - 1, just before Extra.
    EXPECT_EQ(children[n - 1].GetName().GetString(), "P" + std::to_string(n - 1));
    EXPECT_EQ(children.back().GetName().GetString(), "Extra");
}

// Relocates are looked up by path, not scanned per prim: a layer moving
// tens of thousands of prims opens in time linear in their number.
TEST(Composition, ManyRelocatesComposeInLinearTime) {
    TempDir dir;
    const int n = 30000;
    // Builds one relocates table in the layer metadata, with an entry from /A<i>/C to /A<i>/D for
    // each prim.
    std::string text = "#usda 1.0\n(\n    relocates = {\n";
    for (int i = 0; i < n; ++i) text += "        </A" + std::to_string(i) + "/C>: </A" + std::to_string(i) + "/D>,\n";
    text += "    }\n)\n";
    // Each moved prim also holds a relationship to its own old path, so that the translation of
    // targets is exercised along with the move.
    for (int i = 0; i < n; ++i)
        text += "def \"A" + std::to_string(i) + "\" { def \"C\" { rel self = </A" + std::to_string(i) + "/C> } }\n";
    auto stage = UsdStage::Open(dir.write("relocates.usda", text));
    ASSERT_TRUE(stage);
    // Checks the first, middle and last entry, which is enough to see that the lookup does not
    // depend on the place in the table.
    for (int i : {0, n / 2, n - 1}) {
        std::string moved = "/A" + std::to_string(i) + "/D";
        // A relocated prim leaves its source path; it must not be found at both places.
        EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/A" + std::to_string(i) + "/C")));
        ASSERT_TRUE(stage->GetPrimAtPath(SdfPath(moved))) << moved;
        SdfPathVector targets;
        stage->GetRelationshipAtPath(SdfPath(moved + ".self")).GetTargets(&targets);
        // The target was authored as /A<i>/C and has to read as /A<i>/D, the path where the prim
        // now is.
        EXPECT_EQ(targets, SdfPathVector{SdfPath(moved)});
    }
}

// Bad arcs below the root still give a stage with errors, but without a root layer there is no
// stage at all. Open then returns null and leaves its reason in GetOpenError.
TEST(Composition, OnlyAnUnreadableRootFailsToOpen) {
    TempDir dir;
    EXPECT_FALSE(UsdStage::Open(dir.file("missing.usda")));
    // The message is read from a static function because there is no stage to ask after a failure.
    // It must name the file that could not be opened.
    EXPECT_NE(UsdStage::GetOpenError().find("missing.usda"), std::string::npos);
    std::string fifo = dir.file("pipe.usda");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(UsdStage::Open(fifo));  // an error, not a read that never ends
    EXPECT_NE(UsdStage::GetOpenError().find("pipe.usda"), std::string::npos);
    // A folder may carry a layer's extension and exist on disk, yet it cannot be read as a layer.
    std::filesystem::create_directories(dir.file("folder.usda"));
    EXPECT_FALSE(UsdStage::Open(dir.file("folder.usda")));
}

// The first part loads and unloads one payload on an open stage. The second runs sequences of
// calls on nested paths to settle which call decides for each prim.
TEST(Composition, PayloadsFollowTheLoadSet) {
    TempDir dir;
    // Mesh exists only behind the payload, so its presence on the stage tells whether the payload
    // was composed.
    dir.write("heavy.usda", "#usda 1.0\ndef \"H\" { def \"Mesh\" {} }\n");
    std::string root = dir.write("root.usda", "#usda 1.0\ndef \"P\" (payload = @./heavy.usda@</H>) {}\n");
    auto none = UsdStage::Open(root, UsdStage::LoadNone);
    ASSERT_TRUE(none);
    UsdPrim p = none->GetPrimAtPath(SdfPath("/P"));
    // An authored payload is reported even while it is not loaded, which lets a caller find out
    // what there is to load.
    EXPECT_TRUE(p.HasAuthoredPayloads());
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_FALSE(none->GetPrimAtPath(SdfPath("/P/Mesh")));
    none->Load(SdfPath("/P"));
    EXPECT_TRUE(none->GetPrimAtPath(SdfPath("/P/Mesh")));
    // The handle p was taken before Load and is not fetched again: it has to answer for the stage
    // as it is now, not as it was when the handle was made.
    EXPECT_TRUE(p.IsLoaded());
    none->Unload(SdfPath("/P"));
    EXPECT_FALSE(none->GetPrimAtPath(SdfPath("/P/Mesh")));
    auto all = UsdStage::Open(root, UsdStage::LoadAll);
    EXPECT_TRUE(all->GetPrimAtPath(SdfPath("/P/Mesh")));

    // The latest Load or Unload of a path decides for it and what is below
    // it, also inside a subtree an earlier call loaded or unloaded; loading
    // a prim inside a payload loads the payloads above it, not their other
    // children.
    dir.write("group.usda", "#usda 1.0\ndef \"G\" { def \"B\" (payload = @./heavy.usda@</H>) {}\n"
                            "def \"C\" (payload = @./heavy.usda@</H>) {} }\n");
    // Under /A the prims B and C are authored directly and each holds a payload. Under /Outer they
    // come into being only through Outer's own payload, so their payloads lie one level deeper.
    std::string nested = dir.write("nested.usda", R"(#usda 1.0
def "A" {
    def "B" (payload = @./heavy.usda@</H>) {}
    def "C" (payload = @./heavy.usda@</H>) {}
}
def "Outer" (payload = @./group.usda@</G>) {}
)");
    // One call on the stage: Load when the flag is true, otherwise Unload.
    struct Step {
        bool load;
        const char* path;
    };
    // The steps run in order on a freshly opened stage, after which both path lists are checked. A
    // path left in neither list is not tested.
    struct Case {
        const char* what;
        UsdStage::InitialLoadSet initial;
        std::vector<Step> steps;
        std::vector<std::string> loaded, unloaded;  // prims expected (not) to be loaded
    };
    // In the first case, Load of /A brings in B and C, then Unload of /A/B takes B out again while
    // C still follows /A. The third and fourth cases reverse this: the parent comes last and
    // overrides the earlier call on its child.
    const Case cases[] = {
        {"unload inside a loaded subtree", UsdStage::LoadNone, {{true, "/A"}, {false, "/A/B"}}, {"/A/C"}, {"/A/B"}},
        {"load inside an unloaded subtree", UsdStage::LoadAll, {{false, "/A"}, {true, "/A/B"}}, {"/A/B"}, {"/A/C"}},
        {"a later load of the parent wins", UsdStage::LoadAll, {{false, "/A/B"}, {true, "/A"}}, {"/A/B", "/A/C"}, {}},
        {"a later unload of the parent wins", UsdStage::LoadNone, {{true, "/A/B"}, {false, "/A"}}, {}, {"/A/B", "/A/C"}},
        {"loading inside a payload loads the payload above", UsdStage::LoadNone, {{true, "/Outer/B"}}, {"/Outer/B"},
         {"/Outer/C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = UsdStage::Open(nested, c.initial);
        ASSERT_TRUE(stage);
        // The order of the calls is what is being tested, so they may not be sorted or merged by
        // path.
        for (const auto& step : c.steps) {
            if (step.load) stage->Load(SdfPath(step.path));
            else stage->Unload(SdfPath(step.path));
        }
        for (const auto& path : c.loaded) {
            EXPECT_TRUE(stage->GetPrimAtPath(SdfPath(path + "/Mesh"))) << path;
            EXPECT_TRUE(stage->GetPrimAtPath(SdfPath(path)).IsLoaded()) << path;
        }
        // Checked through Mesh because the prim itself can stay on the stage without its payload.
        // With /Outer/B loaded, for example, Outer's payload brings /Outer/C along, but C's own
        // payload stays out.
        for (const auto& path : c.unloaded) {
            EXPECT_FALSE(stage->GetPrimAtPath(SdfPath(path + "/Mesh"))) << path;
        }
    }
}

// Children and properties are looked up without making paths for names
// that are absent; what composes is found all the same: children and
// properties that come through a reference (held at other paths in their
// layer), an instance's children seen through its prototype (whose stage
// paths no layer holds), and a property only the schema defines.
TEST(Composition, ChildAndPropertyLookupsFindWhatComposesAndNothingElse) {
    TempDir dir;
    dir.write("prop.usda", R"(#usda 1.0
def "Prop" { def "Geom" { double size = 1
    rel self = </Prop/Geom> } }
)");
    // A and B share the reference and are instanceable, C uses it as an ordinary prim with a
    // property of its own, and Box authors nothing beyond its type, so its size can come only from
    // the Cube schema.
    const std::string root = dir.write("root.usda", R"(#usda 1.0
def "A" (instanceable = true
    references = @./prop.usda@</Prop>) {}
def "B" (instanceable = true
    references = @./prop.usda@</Prop>) {}
def "C" (references = @./prop.usda@</Prop>) { custom int own = 2 }
def Cube "Box" {}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    // The rows pair a prim with a child name, covering instances, a prim inside an instance, an
    // ordinary referencing prim and a prim without children.
    const struct {
        const char* prim;
        const char* child;
        bool found;
    } children[] = {
        {"/A", "Geom", true},  {"/B", "Geom", true}, {"/A/Geom", "Nothing", false}, {"/C", "Geom", true},
        {"/C", "Missing", false}, {"/C/Geom", "Deeper", false}, {"/Box", "Geom", false},
    };
    for (const auto& c : children) {
        const UsdPrim child = stage->GetPrimAtPath(SdfPath(c.prim)).GetChild(TfToken(c.child));
        EXPECT_EQ(static_cast<bool>(child), c.found) << c.prim << " " << c.child;
        if (c.found) {
            // The child must carry the path it was asked for, such as /A/Geom, not the layer's
            // /Prop/Geom or a path inside the prototype.
            EXPECT_EQ(child.GetPath().GetString(), std::string(c.prim) + "/" + c.child);
        }
    }
    // size lies on Geom, so asking /C for it must fail even though its child has it. A name with
    // spaces is no valid property name and has to give a plain false.
    const struct {
        const char* prim;
        const char* name;
        bool attribute;
        bool relationship;
    } properties[] = {
        {"/A/Geom", "size", true, false}, {"/B/Geom", "self", false, true}, {"/C/Geom", "size", true, false},
        {"/C", "own", true, false},       {"/C", "size", false, false},     {"/Box", "size", true, false},
        {"/Box", "tovel:entity", false, false}, {"/C", "not a name", false, false},
    };
    for (const auto& p : properties) {
        const UsdPrim prim = stage->GetPrimAtPath(SdfPath(p.prim));
        const TfToken name(p.name);
        EXPECT_EQ(prim.HasAttribute(name), p.attribute) << p.prim << "." << p.name;
        EXPECT_EQ(prim.HasRelationship(name), p.relationship) << p.prim << "." << p.name;
        EXPECT_EQ(prim.HasProperty(name), p.attribute || p.relationship) << p.prim << "." << p.name;
        // HasAttribute must agree with whether GetAttribute gives a valid handle, so that code may
        // use either as its test.
        EXPECT_EQ(prim.HasAttribute(name), static_cast<bool>(prim.GetAttribute(name))) << p.prim << "." << p.name;
    }
    EXPECT_FALSE(stage->GetPseudoRoot().HasAttribute(TfToken("size")));

    // A path some holder has comes back as the plain append gives it; one
    // no one holds comes back empty, and is not made.
    const SdfPath c("/C");
    EXPECT_EQ(c.AppendChildIfHeld(TfToken("Geom")), c.AppendChild(TfToken("Geom")));
    EXPECT_EQ(c.AppendPropertyIfHeld(TfToken("own")), c.AppendProperty(TfToken("own")));
    // Counted after the successful lookups, so that only the failing ones lie between the two
    // counts. Equal counts then show that asking for an absent name did not create a path node.
    const std::size_t nodes = SdfPath::NodeCount();
    EXPECT_TRUE(c.AppendChildIfHeld(TfToken("NoOneHoldsThis")).IsEmpty());
    EXPECT_TRUE(c.AppendPropertyIfHeld(TfToken("noOneHoldsThis")).IsEmpty());
    // The root path holds no properties, so the name own gives an empty path here although /C has
    // a property of that name.
    EXPECT_TRUE(SdfPath::AbsoluteRootPath().AppendPropertyIfHeld(TfToken("own")).IsEmpty());
    EXPECT_EQ(SdfPath::NodeCount(), nodes);
}

// Instances with the same arcs are composed once as a prototype. This works only if opinions
// authored below an instance are left out, since they would make the shared children differ from
// one instance to another.
TEST(Composition, InstancesShareAPrototypeAndIgnoreLocalOpinionsBelowThem) {
    TempDir dir;
    dir.write("prop.usda", R"(#usda 1.0
def "Prop" { def "Geom" { double size = 1
    rel self = </Prop/Geom> } }
)");
    // A and B have equal arcs, but A also overrides Geom and adds a child. C has the same
    // reference without instanceable and serves as the contrast.
    std::string root = dir.write("root.usda", R"(#usda 1.0
def "A" (instanceable = true
    references = @./prop.usda@</Prop>) {
    over "Geom" { double size = 5 }
    def "Extra" {}
}
def "B" (instanceable = true
    references = @./prop.usda@</Prop>) {}
def "C" (references = @./prop.usda@</Prop>) {}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    auto prototypes = stage->GetPrototypes();
    // A's edits below itself do not count when deciding what can be shared, so A and B get one
    // prototype between them.
    ASSERT_EQ(prototypes.size(), 1u);
    UsdPrim a = stage->GetPrimAtPath(SdfPath("/A"));
    UsdPrim b = stage->GetPrimAtPath(SdfPath("/B"));
    EXPECT_TRUE(a.IsInstance());
    EXPECT_EQ(a.GetPrototype().GetPath(), b.GetPrototype().GetPath());
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/C")).IsInstance());

    UsdPrim geom = stage->GetPrimAtPath(SdfPath("/A/Geom"));
    ASSERT_TRUE(geom);
    // /A/Geom is not composed at that path; the prim returned is a proxy that shows the
    // prototype's Geom under the instance's path.
    EXPECT_TRUE(geom.IsInstanceProxy());
    EXPECT_EQ(get_double(stage, "/A/Geom.size"), 1.0);  // the local override does not apply
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/A/Extra")));
    SdfPathVector targets;
    stage->GetRelationshipAtPath(SdfPath("/B/Geom.self")).GetTargets(&targets);
    // The authored /Prop/Geom must come back under the instance it was read through: /B/Geom,
    // neither the prototype's own path nor the one below /A.
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/B/Geom")});

    // A plain traversal visits an instance but does not go below it. With the proxy predicate it
    // also visits the shared children, once for each instance, under that instance's path.
    std::vector<std::string> plain, proxies;
    for (const UsdPrim& prim : stage->Traverse()) plain.push_back(prim.GetPath().GetString());
    for (const UsdPrim& prim : stage->Traverse(UsdTraverseInstanceProxies())) proxies.push_back(prim.GetPath().GetString());
    EXPECT_EQ(plain, (std::vector<std::string>{"/A", "/B", "/C", "/C/Geom"}));
    EXPECT_EQ(proxies, (std::vector<std::string>{"/A", "/A/Geom", "/B", "/B/Geom", "/C", "/C/Geom"}));

    // A prototype's paths are told from the path alone.
    const SdfPath prototype = prototypes[0].GetPath();
    // The prototype's root counts as being inside, and so do the prims and properties below it.
    for (const SdfPath& path : {prototype, prototype.AppendChild(TfToken("Geom")),
                                prototype.AppendChild(TfToken("Geom")).AppendProperty(TfToken("size"))}) {
        EXPECT_TRUE(UsdPrim::IsPathInPrototype(path)) << path.GetString();
    }
    // These must be told apart from a prototype's path, including a proxy path such as /A/Geom and
    // a made-up name that merely resembles one.
    for (const char* path : {"/", "/A", "/A/Geom", "/C/Geom", "/__Prototypes/X"}) {
        EXPECT_FALSE(UsdPrim::IsPathInPrototype(SdfPath(path))) << path;
    }
    EXPECT_FALSE(UsdPrim::IsPathInPrototype(SdfPath()));
}

// An instance inside a prototype shares a prototype of its own, whose
// instances are then found on the stage and inside the outer prototype.
TEST(Composition, APrototypesInstancesIncludeThoseNestedInOtherPrototypes) {
    TempDir dir;
    // Nested is an instance of Leaf and lies in Holder, which is itself instanced by A and B.
    std::string root = dir.write("root.usda", R"(#usda 1.0
def "Leaf" { def "Geom" {} }
def "Holder" { def "Nested" (instanceable = true
    references = </Leaf>) {} }
def "A" (instanceable = true
    references = </Holder>) {}
def "B" (instanceable = true
    references = </Holder>) {}
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    // One prototype stands for Holder, shared by A and B, and one for Leaf, shared by the places
    // where Nested is composed.
    ASSERT_EQ(stage->GetPrototypes().size(), 2u);
    const UsdPrim outer = stage->GetPrimAtPath(SdfPath("/A")).GetPrototype();
    const UsdPrim inner = stage->GetPrimAtPath(SdfPath("/Holder/Nested")).GetPrototype();
    ASSERT_TRUE(outer && inner);
    ASSERT_NE(outer.GetPath(), inner.GetPath());
    const auto paths = [](const std::vector<UsdPrim>& prims) {
        std::vector<std::string> out;
        for (const UsdPrim& prim : prims) out.push_back(prim.GetPath().GetString());
        return out;
    };
    EXPECT_EQ(paths(outer.GetInstances()), (std::vector<std::string>{"/A", "/B"}));
    const std::string nested = outer.GetPath().AppendChild(TfToken("Nested")).GetString();
    // Nested is composed twice: at /Holder/Nested, since Holder is an ordinary prim, and inside
    // the outer prototype. /A/Nested and /B/Nested are not listed, as they are only views of the
    // latter.
    EXPECT_EQ(paths(inner.GetInstances()), (std::vector<std::string>{"/Holder/Nested", nested}));
    // The relation must hold both ways: each instance listed names this same prototype.
    for (const UsdPrim& instance : inner.GetInstances()) EXPECT_EQ(instance.GetPrototype().GetPath(), inner.GetPath());
    // Holder is the source of an arc but not a prototype, so its list is empty.
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/Holder")).GetInstances().empty());
}

TEST(Composition, TraversalPredicatesSkipSubtrees) {
    TempDir dir;
    // One root prim for each state that matters to the predicates, each with a child to show
    // whether the traversal goes below it.
    std::string root = dir.write("root.usda", R"(#usda 1.0
def "A" { def "A1" {} }
def "Off" (active = false) { def "Hidden" {} }
over "Over" { def "UnderOver" {} }
class "Class" { def "UnderClass" {} }
)");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    auto paths = [](UsdPrimRange range) {
        std::vector<std::string> out;
        for (const auto& prim : range) out.push_back(prim.GetPath().GetString());
        return out;
    };
    // The default traversal skips the inactive prim, the over and the class together with what is
    // below them, although UnderOver and UnderClass are themselves defs.
    EXPECT_EQ(paths(stage->Traverse()), (std::vector<std::string>{"/A", "/A/A1"}));
    // TraverseAll reports /Off itself but not /Off/Hidden: nothing below a deactivated prim takes
    // part in the stage.
    EXPECT_EQ(paths(stage->TraverseAll()),
              (std::vector<std::string>{"/A", "/A/A1", "/Off", "/Over", "/Over/UnderOver", "/Class", "/Class/UnderClass"}));
    // Being defined depends on the ancestors as well: a def below a plain over is not defined. In
    // the same way, a def below a class is abstract.
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/Over/UnderOver")).IsDefined());
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/Class/UnderClass")).IsAbstract());
    UsdPrimRange range(stage->GetPrimAtPath(SdfPath("/A")));
    std::vector<std::string> pruned;
    // The loop is written out because PruneChildren belongs to the iterator. It must be called
    // before the increment, which is the step that would otherwise go down to /A/A1.
    for (auto it = range.begin(); it != range.end(); ++it) {
        pruned.push_back(it->GetPath().GetString());
        it.PruneChildren();
    }
    EXPECT_EQ(pruned, (std::vector<std::string>{"/A"}));
}

TEST(Composition, AStageSeesLayerEditsAtItsNextRead) {
    TempDir dir;
    std::string root = dir.write("root.usda", "#usda 1.0\ndef \"A\" {}\n");
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    SdfLayerRefPtr layer = stage->GetRootLayer();
    // The edits go straight to the layer and the stage is not told about them, so its next read
    // has to notice the change and compose anew.
    SdfPrimSpec::New(layer->GetPseudoRoot(), "B", SdfSpecifier::Def);
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/B")));
    layer->GetPrimAtPath(SdfPath("/A")).SetActive(false);
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/A")).IsActive());
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

TEST(Composition, RelocatesMovePrimsAndTheTargetsThatPointIntoThem) {
    test::TempDir dir;
    dir.write("rig.usda", "#usda 1.0\ndef \"Rig\" { def \"Arm\" { def \"Anim\" { double x = 1 } } }\n");
    // Anim is authored at /Rig/Arm/Anim in rig.usda and arrives at /Char/Rig/Arm/Anim through the
    // reference. The relocation, written in the root layer's paths, then moves it to /Char/Anim.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(relocates = { </Char/Rig/Arm/Anim>: </Char/Anim> })
def "Char" {
    def "Rig" (references = @./rig.usda@</Rig>) {}
    rel toAnim = </Char/Rig/Arm/Anim>
}
)"));
    ASSERT_TRUE(stage);
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/Char/Rig/Arm/Anim")));
    double x = 0;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/Char/Anim.x")).Get(&x));
    EXPECT_EQ(x, 1);
    SdfPathVector targets;
    stage->GetRelationshipAtPath(SdfPath("/Char.toAnim")).GetTargets(&targets);
    // The relationship still names the old path in the layer. It must read as the new one, or it
    // would point to a path where there is no prim.
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/Char/Anim")});
}

}  // namespace
}  // namespace tovel::usd

#include <thread>

namespace tovel::usd {
namespace {

// A child renamed by relocation under the same parent keeps its place
// among its siblings.
// A variant naming a set of its own adds it to the prim's sets even under
// an explicit list at the prim.
TEST(Composition, NestedVariantSetsJoinThePrimsSets) {
    test::TempDir dir;
    // The prim states its list as explicit, with only outer in it. The set inner is named by
    // variant a, while its selection is authored on the prim itself.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "P" (
    variantSets = "outer"
    variants = { string outer = "a"
                 string inner = "x" }
) {
    variantSet "outer" = {
        "a" (variantSets = "inner") {
            variantSet "inner" = { "x" { def "FromInner" {} } }
        }
    }
}
)"));
    ASSERT_TRUE(stage);
    UsdPrim p = stage->GetPrimAtPath(SdfPath("/P"));
    // The prim's own set comes first and the one added by the chosen variant after it.
    EXPECT_EQ(p.GetVariantSetNames(), (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(p.GetVariantSelection("inner"), "x");
    // This child needs both selections: outer = a brings the inner set in, and only then can inner
    // = x add the prim.
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/P/FromInner")));
}

// Flattening moves timecodes held in metadata by the offset of the layer
// that holds them, also inside dictionaries merged from several layers.
TEST(Composition, FlattenedMetadataTimecodesFollowTheirLayersOffset) {
    test::TempDir dir;
    // One timecode is held directly and two sit in an array inside a nested dictionary, so the
    // shift has to reach every level and not only the top one.
    dir.write("sub.usda", R"(#usda 1.0
over "P" (customData = { timecode t = 5
                         dictionary d = { timecode[] ts = [1, 2] } }) {}
)");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(subLayers = [@./sub.usda@ (offset = 10)])
def "P" (customData = { timecode mine = 5 }) {}
)"));
    ASSERT_TRUE(stage);
    SdfLayerRefPtr flat = stage->Flatten();
    VtValue v = flat->GetField(SdfPath("/P"), SdfFieldKeys().CustomData);
    // UncheckedGet below does not test the held type, so the test has to stop here if it is
    // another one.
    ASSERT_TRUE(v.IsHolding<VtDictionary>());
    const auto& dict = v.UncheckedGet<VtDictionary>();
    // The sublayer's offset of 10 turns 5 into 15 and [1, 2] into [11, 12], while the root's own 5
    // stays. Shifting the dictionary after the merge would give 15 for mine as well.
    EXPECT_EQ(dict.at("mine").Get<SdfTimeCode>().time, 5.0);
    EXPECT_EQ(dict.at("t").Get<SdfTimeCode>().time, 15.0);
    const auto& nested = dict.at("d").Get<VtDictionary>();
    EXPECT_EQ(nested.at("ts").Get<VtArray<SdfTimeCode>>(), (VtArray<SdfTimeCode>{SdfTimeCode(11), SdfTimeCode(12)}));
    // The stage reads metadata as the flattening writes it.
    UsdPrim prim = stage->GetPrimAtPath(SdfPath("/P"));
    // GetCustomData and GetAllAuthoredMetadata are two ways to the same field, and both must give
    // the merged, shifted dictionary that the flattened layer holds.
    for (const VtDictionary& read : {prim.GetCustomData(), prim.GetAllAuthoredMetadata().at("customData").Get<VtDictionary>()}) {
        EXPECT_TRUE(VtValue(read) == v) << VtValue(read) << " vs " << v;
    }
}

// Metadata that schema modules register (not the layer format) survives a
// flattening like any other prim metadata.
TEST(Composition, FlatteningKeepsSchemaRegisteredPrimMetadata) {
    test::TempDir dir;
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def PointInstancer "Instances" (
    inactiveIds = [1, 3]
    payloadAssetDependencies = [@a.usda@]
) {
    int[] protoIndices = [0, 0, 0, 0]
}
)"));
    ASSERT_TRUE(stage);
    SdfLayerRefPtr flat = stage->Flatten();
    const SdfPath prim("/Instances");
    VtValue ids = flat->GetField(prim, TfToken("inactiveIds"));
    ASSERT_TRUE(ids.IsHolding<SdfInt64ListOp>()) << ids;
    // A list written without prepend, append or delete is an explicit one, so its items are found
    // under GetExplicitItems.
    EXPECT_EQ(ids.UncheckedGet<SdfInt64ListOp>().GetExplicitItems(), (std::vector<std::int64_t>{1, 3}));
    VtValue deps = flat->GetField(prim, TfToken("payloadAssetDependencies"));
    // The asset list must keep its own type as an array of asset paths; a plain string or token
    // array would not pass.
    ASSERT_TRUE(deps.IsHolding<VtArray<SdfAssetPath>>()) << deps;
    EXPECT_EQ(deps.UncheckedGet<VtArray<SdfAssetPath>>().size(), 1u);
    // And the flattened text keeps it.
    EXPECT_NE(flat->ExportToString().find("inactiveIds = [1, 3]"), std::string::npos) << flat->ExportToString();
}

// List-op metadata composes across layers like any list: ids one layer
// deactivates and another prepends or deletes, read and flattened alike.
TEST(Composition, ListOpMetadataComposesAcrossLayers) {
    test::TempDir dir;
    // The weaker layer gives one prim an explicit list and the other only edits, because the two
    // combine differently with the edits in the root layer.
    dir.write("sub.usda", R"(#usda 1.0
over "Explicit" (inactiveIds = [1, 3]) {}
over "Edits" (
    prepend inactiveIds = [2]
    delete inactiveIds = [7]
) {}
)");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(subLayers = [@sub.usda@])
def PointInstancer "Explicit" (
    prepend inactiveIds = [5]
    delete inactiveIds = [1]
) {}
def PointInstancer "Edits" (
    append inactiveIds = [4]
    delete inactiveIds = [2]
) {}
)"));
    ASSERT_TRUE(stage);
    SdfLayerRefPtr flat = stage->Flatten();
    const TfToken key("inactiveIds");
    // For Explicit, [1, 3] without 1 is [3], and prepending 5 gives the explicit list [5, 3]. For
    // Edits there is no explicit list to apply to, so the result stays a set of edits: the delete
    // of 2 cancels the weaker prepend, 4 is appended, and the deletes join to {2, 7}.
    const struct {
        const char* prim;
        SdfInt64ListOp expected;
    } cases[] = {
        {"/Explicit", SdfInt64ListOp::CreateExplicit({5, 3})},
        {"/Edits", SdfInt64ListOp::Create({}, {4}, {2, 7})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prim);
        SdfInt64ListOp read;
        // The live read and the flattened field are compared with the same expected value, so the
        // two ways of composing cannot drift apart unnoticed.
        ASSERT_TRUE(stage->GetPrimAtPath(SdfPath(c.prim)).GetMetadata(key, &read));
        EXPECT_TRUE(read == c.expected) << VtValue(read);
        VtValue flattened = flat->GetField(SdfPath(c.prim), key);
        EXPECT_TRUE(flattened == VtValue(c.expected)) << flattened;
    }
    EXPECT_NE(flat->ExportToString().find("inactiveIds = [5, 3]"), std::string::npos) << flat->ExportToString();
}

// A stage export writes the flattening a prim at a time; one the text cannot
// hold fails part way and leaves no file, not a cut one, an older file at
// the path whole, and an error naming the file and the cause.
TEST(Composition, AnExportTheTextCannotHoldLeavesNoFile) {
    test::TempDir dir;
    // The prim that cannot be written stands between two that can, so the export has already
    // produced output for A when it fails on B.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "A" { int x = 1 }
def "B" { asset bad }
def "C" { int y = 2 }
)"));
    ASSERT_TRUE(stage);
    // No text form holds a line break in an asset path.
    stage->GetRootLayer()->SetField(SdfPath("/B.bad"), SdfFieldKeys().Default, VtValue(SdfAssetPath("line\nbreak")));
    // The exports go to a folder of their own, apart from root.usda, so that its entries can be
    // checked as a whole.
    const std::string out = dir.file("out/flat.usda");
    std::filesystem::create_directories(dir.path() / "out");
    EXPECT_FALSE(stage->Export(out));
    // Checking the folder, not just the target path, also catches a partial file left under
    // another name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
    EXPECT_NE(UsdStage::GetExportError().find(out), std::string::npos) << UsdStage::GetExportError();
    EXPECT_NE(UsdStage::GetExportError().find("cannot be written as text"), std::string::npos)
        << UsdStage::GetExportError();
    std::string text;
    // Exporting to a string meets the same asset path and must fail too.
    EXPECT_FALSE(stage->ExportToString(&text));

    const std::string older = dir.write("out/older.usda", "#usda 1.0\n");
    EXPECT_FALSE(stage->Export(older));
    EXPECT_EQ(test::TempDir::read(older), "#usda 1.0\n");
    // The older file must be the single entry, with no partial file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"),
                            std::filesystem::directory_iterator()), 1);

    // A folder that is not there, and a format that cannot be written.
    stage->GetRootLayer()->SetField(SdfPath("/B.bad"), SdfFieldKeys().Default, VtValue(SdfAssetPath("fine.png")));
    // The asset path can be written as text again, so this failure is due to the absent folder and
    // nothing else.
    const std::string nowhere = dir.file("missing/flat.usda");
    EXPECT_FALSE(stage->Export(nowhere));
    EXPECT_NE(UsdStage::GetExportError().find(nowhere), std::string::npos) << UsdStage::GetExportError();
    // The expected cause is taken from strerror, as the wording for an error code depends on the
    // platform.
    EXPECT_NE(UsdStage::GetExportError().find(std::strerror(ENOENT)), std::string::npos)
        << UsdStage::GetExportError();
    EXPECT_FALSE(stage->Export(dir.file("out/flat.usdc")));
    EXPECT_NE(UsdStage::GetExportError().find("cannot be written"), std::string::npos) << UsdStage::GetExportError();
    // The same stage and path that failed at first now succeed, so a failed export leaves nothing
    // behind that blocks a later one.
    ASSERT_TRUE(stage->Export(out)) << UsdStage::GetExportError();
    // A success clears the message; otherwise the error of the previous export would seem to
    // belong to this one.
    EXPECT_EQ(UsdStage::GetExportError(), "");
}

// Properties read in dictionary order, then as `reorder properties` says.
TEST(Composition, PropertyOrderReordersTheSortedNames) {
    test::TempDir dir;
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "P" {
    reorder properties = ["d", "b"]
    double a = 1
    double b = 1
    double c = 1
    double d = 1
}
)"));
    ASSERT_TRUE(stage);
    // From the sorted a, b, c, d: a comes before any listed name and stays first, then d moves
    // ahead of b, and c, which is not listed, keeps its place right after b.
    EXPECT_EQ(stage->GetPrimAtPath(SdfPath("/P")).GetAuthoredPropertyNames(),
              (TfTokenVector{TfToken("a"), TfToken("d"), TfToken("b"), TfToken("c")}));
}

TEST(Composition, ARelocatedChildKeepsItsPlace) {
    test::TempDir dir;
    dir.write("model.usda", "#usda 1.0\ndef \"M\" { def \"A\" {} def \"B\" {} def \"C\" {} }\n");
    // The table names C before A, so a result built in the table's order, or by appending the
    // renamed children at the end, would differ from the expected one.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(relocates = { </X/C>: </X/C2>, </X/A>: </X/A2> })
def "X" (references = @./model.usda@</M>) {}
)"));
    ASSERT_TRUE(stage);
    // Both renamed children stand where A and C stood, with the untouched B still between them.
    EXPECT_EQ(stage->GetPrimAtPath(SdfPath("/X")).GetAllChildrenNames(),
              (TfTokenVector{TfToken("A2"), TfToken("B"), TfToken("C2")}));
}

TEST(Composition, ManyThreadsReadOneStageAlike) {
    test::TempDir dir;
    std::string text = "#usda 1.0\n";
    // Prim P<i> has samples 0: 0 and 10: i, so reading at time 5 gives i / 2, for example 3.5 for
    // P7. The values differ between prims, which makes a mixed-up read visible.
    for (int i = 0; i < 40; ++i)
        text += "def \"P" + std::to_string(i) + "\" (references = </Base>) { double v.timeSamples = { 0: 0, 10: " +
                std::to_string(i) + " } }\n";
    text += "def \"Base\" { def \"Child\" { double c = 2 } }\n";
    auto stage = UsdStage::Open(dir.write("root.usda", text));
    ASSERT_TRUE(stage);
    // Gathers values in traversal order, so two runs can be compared as whole vectors; a skipped,
    // repeated or misplaced prim shows as a difference.
    auto read_all = [&] {
        std::vector<double> out;
        for (const auto& prim : stage->Traverse()) {
            double v = 0;
            if (prim.GetAttribute(TfToken("v")).Get(&v, 5.0)) out.push_back(v);
            for (const auto& child : prim.GetChildren())
                if (child.GetAttribute(TfToken("c")).Get(&v)) out.push_back(v);
        }
        return out;
    };
    // The reading made by one thread alone is the measure for the others.
    std::vector<double> expected = read_all();
    // Sized before the threads start, so each thread keeps a valid reference to a slot of its own
    // and no lock is needed for the results.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    // r names an element of results, so the capture by reference stays bound to that element after
    // the loop has moved on.
    for (auto& r : results) threads.emplace_back([&r, &read_all] { r = read_all(); });
    // The results may be read only after the joins, and destroying a std::thread that is still
    // joinable would end the program.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(Composition, HandlesOfAGoneStageThrowWhenUsed) {
    test::TempDir dir;
    auto stage = UsdStage::Open(dir.write("root.usda", "#usda 1.0\ndef \"P\" { double x = 1 }\n"));
    UsdPrim prim = stage->GetPrimAtPath(SdfPath("/P"));
    UsdAttribute attr = prim.GetAttribute(TfToken("x"));
    // The prim and attribute handles do not keep the stage alive: it goes away with this last
    // reference while both handles still exist.
    stage.reset();
    // Asking for validity must work on a dead handle without throwing, so that callers can test
    // before use.
    EXPECT_FALSE(prim.IsValid());
    double x = 0;
    EXPECT_THROW(attr.Get(&x), std::runtime_error);
    EXPECT_THROW(prim.GetChildren(), std::runtime_error);
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

// An inherits arc inside a referenced layer also looks for its class at the same path in the
// referencing layer stack. A scene can thus change every referenced tree by authoring the class
// once.
TEST(Composition, AClassReachedThroughAReferenceCanBeOverriddenWhereItIsReferenced) {
    test::TempDir dir;
    dir.write("model.usda", R"(#usda 1.0
class "_class_Tree" { double height = 1 }
def "Tree" (inherits = </_class_Tree>) {}
)");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
class "_class_Tree" { double height = 5 }
def "Forest" { def "T1" (references = @./model.usda@</Tree>) {} }
)"));
    ASSERT_TRUE(stage);
    double height = 0;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/Forest/T1.height")).Get(&height));
    // The root layer's class gives 5 and the model's gives 1; the opinion from the stronger layer
    // stack wins, although nothing is authored on T1 itself.
    EXPECT_EQ(height, 5);
}

// A class overridden where a model is referenced keeps applying inside an
// instance of a set holding that model; the prim inheriting it stays a def.
TEST(Composition, PrototypesKeepClassesTheirArcsImplyInStrongerLayers) {
    test::TempDir dir;
    dir.write("prop.usda", R"(#usda 1.0
class "_class_Prop" {}
def "Prop" (inherits = </_class_Prop>) { def "Geom" {} }
)");
    dir.write("set.usda", R"(#usda 1.0
def "Set" { def "P" (references = @./prop.usda@</Prop>) {} }
)");
    // The root adds a child to the class that P inherits two references further down, and also
    // authors a child directly below the instance. The first belongs to the arcs and must be kept;
    // the second is a local opinion and must not appear.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
class "_class_Prop" { def "FromRoot" {} }
def "S" (instanceable = true
    references = @./set.usda@</Set>) {
    over "P" { def "Local" {} }
}
def "Def" (inherits = </_class_Prop>) {}
)"));
    ASSERT_TRUE(stage);
    std::vector<std::string> proxies;
    for (const UsdPrim& prim : stage->Traverse(UsdTraverseInstanceProxies())) proxies.push_back(prim.GetPath().GetString());
    // FromRoot shows up under /S/P and /Def, which both inherit the class. Local is absent, and so
    // is the class itself, being abstract.
    EXPECT_EQ(proxies, (std::vector<std::string>{"/S", "/S/P", "/S/P/Geom", "/S/P/FromRoot", "/Def", "/Def/FromRoot"}));
    UsdPrim p = stage->GetPrimAtPath(SdfPath("/S/P"));
    // The implied class site has the specifier class, but P is a def in set.usda and must not
    // become abstract through it.
    EXPECT_TRUE(p.IsDefined());
    EXPECT_FALSE(p.IsAbstract());
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

TEST(Composition, AStageKeepsTheResolverContextItWasOpenedWith) {
    test::TempDir dir;
    std::string root = dir.write("root.usda", "#usda 1.0\ndef \"P\" {}\n");
    // The search folder need not exist: the test compares contexts and resolves nothing through
    // it.
    ArResolverContext context(ArDefaultResolverContext({dir.file("assets")}));
    auto stage = UsdStage::Open(root, context);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->GetPathResolverContext(), context);
    // The context is also part of the layer stack's identity, because the same root may resolve
    // its assets to other files under another context.
    EXPECT_EQ(stage->GetPcpCache().GetLayerStackIdentifier().pathResolverContext, context);
    // The same root opened without a context must give a different identifier, so that the two
    // layer stacks are not taken for one.
    EXPECT_FALSE(UsdStage::Open(root)->GetPcpCache().GetLayerStackIdentifier() ==
                 stage->GetPcpCache().GetLayerStackIdentifier());
}

}  // namespace
}  // namespace tovel::usd

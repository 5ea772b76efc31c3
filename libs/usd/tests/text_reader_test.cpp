// Hostile .usda text: every input either reads or fails with
// std::runtime_error, without a crash, a sanitizer report, a blown stack or
// an allocation out of proportion to the input. A layer that reads must
// survive our writer unchanged.

#include "libs/usd/sdf/text_reader.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"

namespace tovel::usd {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Reads `text`; when it reads, our writer's text of it reads back equal.
// Returns whether it read.
bool read_and_round_trip(const std::string& text, const std::string& what) {
    SdfLayerData data;
    try {
        SdfReadTextLayer(text, "fuzz.usda", data);
    } catch (const std::runtime_error&) {
        return false;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": unexpected exception " << e.what();
        return false;
    }
    std::string written = SdfWriteTextLayer(data);
    SdfLayerData reread;
    try {
        SdfReadTextLayer(written, "rewritten.usda", reread);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << what << ": our own text does not read: " << e.what() << "\n" << written;
        return true;
    }
    // A list op left with no items ("delete rel r = None") holds no opinion;
    // the writer leaves it out, which is the same layer.
    auto opinions = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) { return line.ends_with("ListOp {}"); });
        return lines;
    };
    auto before = opinions(test::dump_layer(data)), after = opinions(test::dump_layer(reread));
    EXPECT_TRUE(before == after) << what << "\n"
                                 << test::dump_difference(before, after) << "\n" << text.substr(0, 4096);
    return true;
}

struct HostileCase {
    const char* name;
    std::string text;
    bool reads;
};

std::vector<HostileCase> hostile_cases() {
    const std::string h = "#usda 1.0\n";
    const std::size_t deep = 20000;
    return {
        {"nested dictionaries", h + "(\n customData = {" + repeat("dictionary d = {", deep) + repeat("}", deep + 1) + "\n)\n", false},
        {"nested generic arrays", h + "(\n myField = " + repeat("[", deep) + repeat("]", deep) + "\n)\n", false},
        {"nested generic tuples", h + "(\n myField = " + repeat("(", deep) + repeat(")", deep) + "\n)\n", false},
        {"nested prims", h + repeat("def \"A\" {", deep) + repeat("}", deep), false},
        {"nested variant sets",
         h + "def \"A\" {" + repeat("variantSet \"v\" = { \"x\" {", deep) + repeat("}}", deep) + "}", false},
        {"variant sets nested 300 deep",
         h + "def \"A\" {" + repeat("variantSet \"v\" = { \"x\" {", 300) + repeat("}}", 300) + "}", true},
        {"prims nested 3000 deep", h + repeat("def \"A\" {", 3000) + repeat("}", 3000), true},
        {"prims nested past the path limit", h + repeat("def \"A\" {", 5000) + repeat("}", 5000), false},
        {"nested variant sets with prims between",
         h + "def \"A\" {" + repeat("variantSet \"v\" = { \"x\" { def \"B\" {", deep) + repeat("}}}", deep) + "}",
         false},
        {"huge exponent double", h + "def \"A\" { double a = 1e999999999999999999999 }", true},
        {"tiny exponent double", h + "def \"A\" { double a = -1e-999999999999999999999 }", true},
        {"huge int", h + "def \"A\" { int a = 99999999999999999999999999 }", false},
        {"int64 just past the top as a float", h + "def \"A\" { int64 a = 9223372036854775808.0 }", false},
        {"uint64 just past the top as a float", h + "def \"A\" { uint64 a = 18446744073709551616.0 }", false},
        {"int64 far past the top as a float", h + "def \"A\" { int64 a = 1e30 }", false},
        {"int64 minimum as a float", h + "def \"A\" { int64 a = -9223372036854775808.0 }", true},
        {"int with exponent", h + "def \"A\" { int a = 1e3 }", true},
        {"half out of range", h + "def \"A\" { half a = 1e300 }", true},
        {"long digit run", h + "def \"A\" { double a = " + repeat("9", 1 << 20) + " }", true},
        {"long identifier", h + "def \"A\" { double " + repeat("a", 1 << 20) + " = 1 }", true},
        {"long string", h + "def \"A\" { string a = \"" + repeat("x\\n", 1 << 19) + "\" }", true},
        {"long token", h + "def \"A\" { token a = \"" + repeat("t", 1 << 20) + "\" }", true},
        {"long path", h + "def \"A\" { rel r = </" + repeat("a/", 2000) + "b> }", true},
        {"deep path of long names", h + "def \"A\" { rel r = </" + repeat(repeat("n", 200) + "/", 4000) + "b> }", true},
        {"unterminated string", h + "def \"A\" { string a = \"abc", false},
        {"unterminated triple string", h + "def \"A\" { string a = \"\"\"abc\n\n", false},
        {"unterminated comment", h + "def \"A\" { /* abc", false},
        {"unterminated asset", h + "def \"A\" { asset a = @abc", false},
        {"unterminated triple asset", h + "def \"A\" { asset a = @@@abc", false},
        {"unterminated path", h + "def \"A\" { rel r = </abc", false},
        {"escape at the end", h + "def \"A\" { string a = \"\\", false},
        {"odd escapes", h + "def \"A\" { string a = \"\\x\\0\\777\\xff\\q\" }", false},
        {"octal and hex escapes", h + "def \"A\" { string a = \"\\0\\777\\xff\\x4\" }", true},
        {"invalid UTF-8 in a string", h + "def \"A\" { string a = \"\xff\xfe\xc0\x80\" }", true},
        {"invalid UTF-8 as a name", h + "def \"\xff\xfe\" { }", false},
        {"Unicode names", h + "def \"Gr\xc3\xb6\xc3\x9f\x65\" { float \xe5\x90\x8d\xe5\x89\x8d = 1 }", true},
        {"NUL bytes", h + std::string("def \"A\" {\0}", 11), false},
        {"huge array literal", h + "def \"A\" { int[] a = [" + repeat("1,", 1 << 18) + "1] }", true},
        {"huge generic array", h + "(\n myField = [" + repeat("1,", 1 << 18) + "1]\n)\n", true},
        {"repeated metadata", h + "(\n" + repeat("doc = \"x\"\n customData = { int a = 1 }\n", 20000) + ")\n", true},
        {"repeated list edits",
         h + "def \"A\" (\n" + repeat("prepend references = @a.usda@\n append apiSchemas = [\"X\"]\n", 20000) + ") {}\n",
         true},
        {"repeated properties", h + "def \"A\" {" + repeat("double a = 1\n", 20000) + "}", true},
        {"many time samples", h + "def \"A\" { double a.timeSamples = {" + repeat("1: 1,", 50000) + "} }", true},
        {"matrix with too few rows", h + "def \"A\" { matrix4d m = ((1,0,0,0)) }", false},
        {"nan and inf", h + "def \"A\" { double a = nan\n float b = -inf\n half c = inf }", true},
        {"reorder at the end of file", h + "reorder rootPrims = ", false},
        {"attribute declared again with another type",
         h + "def \"A\" { matrix4d x = ((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1))\n float x.connect = </A.y> }", false},
        {"time samples under another type", h + "def \"A\" { string x = \"s\"\n double x.timeSamples = { 1: 2 } }", false},
        {"attribute declared again with the same type",
         h + "def \"A\" { float x = 1\n float x.connect = </A.y>\n float x.timeSamples = { 1: 2 } }", true},
        {"header only", h, true},
        {"no header", "def \"A\" {}", false},
    };
}

TEST(SdfTextReader, HostileInputsReadOrFailCleanly) {
    for (const auto& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_and_round_trip(c.text, c.name), c.reads);
    }
}

// Sibling prims and properties are appended as read: a long list must not
// be copied and searched once per entry (hundreds of thousands of siblings
// took minutes). The sizes here are instant when linear.
TEST(SdfTextReader, ManySiblingsReadInLinearTime) {
    const int n = 200000;
    std::string props = "#usda 1.0\ndef \"A\" {\n", prims = "#usda 1.0\n";
    for (int i = 0; i < n; ++i) {
        props += "double a" + std::to_string(i) + " = 1\n";
        prims += "def \"P" + std::to_string(i) + "\" {}\n";
    }
    props += "double a0 = 2\n}\n";  // a repeated name is not listed twice
    SdfLayerData data;
    SdfReadTextLayer(props, "props.usda", data);
    auto names = data.GetAs<TfTokenVector>(SdfPath("/A"), SdfChildrenKeys().PropertyChildren);
    ASSERT_EQ(names.size(), std::size_t(n));
    EXPECT_EQ(names.front(), TfToken("a0"));
    EXPECT_EQ(names.back(), TfToken("a" + std::to_string(n - 1)));
    SdfLayerData roots;
    SdfReadTextLayer(prims, "prims.usda", roots);
    EXPECT_EQ(roots.GetAs<TfTokenVector>(SdfPath::AbsoluteRootPath(), SdfChildrenKeys().PrimChildren).size(), std::size_t(n));
}

// Fields of one spec are looked up per field set: a file giving one spec
// hundreds of thousands of fields must not cost their square.
TEST(SdfTextReader, ManyFieldsOnOneSpecReadInLinearTime) {
    const int n = 200000;
    std::string text = "#usda 1.0\n(\n";
    for (int i = 0; i < n; ++i) text += "m" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "m0 = -1\n)\n";
    SdfLayerData data;
    SdfReadTextLayer(text, "fields.usda", data);
    EXPECT_EQ(data.ListFields(SdfPath::AbsoluteRootPath()).size(), std::size_t(n));
    EXPECT_EQ(data.GetAs<std::int64_t>(SdfPath::AbsoluteRootPath(), TfToken("m0")), -1);
    EXPECT_EQ(data.GetAs<std::int64_t>(SdfPath::AbsoluteRootPath(), TfToken("m" + std::to_string(n - 1))), n - 1);
    data.Erase(SdfPath::AbsoluteRootPath(), TfToken("m5"));
    EXPECT_FALSE(data.HasField(SdfPath::AbsoluteRootPath(), TfToken("m5")));
    EXPECT_EQ(data.GetAs<std::int64_t>(SdfPath::AbsoluteRootPath(), TfToken("m6")), 6);
}

// Small layers covering most of the grammar; the mutation fuzzer starts from
// these and from a few corpus layers.
const char* kSeeds[] = {
    R"(#usda 1.0
(
    doc = """Layer "doc" with \"quotes\""""
    customLayerData = {
        dictionary nested = { int[] a = [1, 2]; string s = "x" }
        double d = -0
    }
    subLayers = [@./a.usda@ (offset = 1; scale = 2), @b.usda@]
    relocates = { </A/B>: </A/C> }
    defaultPrim = "A"
    upAxis = "Y"
    metersPerUnit = 0.01
)
def Xform "A" (
    prepend references = [@r.usda@</X> (offset = 2), </Local>]
    payload = @p.usda@
    inherits = </Class>
    variants = { string look = "red" }
    prepend variantSets = "look"
    prepend apiSchemas = ["MaterialBindingAPI"]
    kind = "component"
)
{
    custom uniform token[] names = ["a", "b"]
    float3 v = (1.5, -2, 3e-5)
    matrix4d xform = ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))
    double t.timeSamples = { 0: 1, 1.5: None, 2: 3 }
    rel target = [</A/B>, </A.v>]
    add rel other = </B>
    string s = "line\nbreak é ☃"
    asset tex = @@@a@b.png@@@
    quatf q = (1, 0, 0, 0)
    half h = 0.5
    bool flag = true
    color3f[] c = []
    float x.connect = </A/B.out>
    variantSet "look" = {
        "red" (doc = "r") { def "Inner" { int i = 1 } }
        "blue" { }
    }
    reorder nameChildren = ["B"]
    def Scope "B" { }
}
class "Class" { }
over "Over" { }
)",
};

std::vector<std::string> seed_texts() {
    std::vector<std::string> seeds(std::begin(kSeeds), std::end(kSeeds));
    if (std::filesystem::exists(test::corpus_dir() / "manifest.tsv")) {
        // Every root text layer the manifest says opens.
        for (const auto& c : test::corpus_cases()) {
            if (!c.opens || c.root().extension() != ".usda") continue;
            std::ifstream in(c.root(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (!text.empty()) seeds.push_back(std::move(text));
        }
    }
    return seeds;
}

// A deterministic, bounded mutation run: each step changes the seed in one
// of a few ways that reach the reader's edges (brackets that never close,
// quotes and escapes, runs of digits, slices repeated or dropped).
std::string mutate(const std::string& seed, std::mt19937& rng) {
    static const char* kInserts[] = {"{", "}", "[", "]", "(", ")", "\"", "'", "\"\"\"", "@", "@@@", "<", ">", "\\",
                                     "\\x", "\\7", "#", "/*", "*/", "//", "=", ":", ";", ",", ".", "-", "e", "1e309",
                                     "-0", "nan", "inf", "None", "def ", "over ", "variantSet \"v\" = {", "dictionary d = {",
                                     "\xff", "\xc3", "\n", "\0", "99999999999999999999", "prepend ", "delete ",
                                     "timeSamples", "connect", "uniform ", "custom ", "rel ", "int[] "};
    std::string out = seed;
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        std::size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 5) {
            case 0: {
                std::string insert = kInserts[rng() % std::size(kInserts)];
                if (insert.empty()) insert.assign(1, '\0');
                out.insert(at, insert);
                break;
            }
            case 1:
                out.erase(at, rng() % 16);
                break;
            case 2:
                if (at < out.size()) out[at] = char(rng() % 256);
                break;
            case 3: {
                std::size_t len = std::min<std::size_t>(rng() % 64, out.size() - std::min(at, out.size()));
                std::string slice = out.substr(at, len);
                out.insert(at, repeat(slice, 1 + rng() % 8));
                break;
            }
            case 4:
                out.resize(at);
                break;
        }
    }
    return out;
}

TEST(SdfTextReader, MutatedLayersReadOrFailCleanly) {
    auto seeds = seed_texts();
    std::mt19937 rng(20261217);
    int read = 0, total = 0;
    // One bounded budget of mutations, shared by however many seeds there are.
    const int rounds = std::max(20, test::fuzz_rounds(6000) / int(seeds.size()));
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        ASSERT_TRUE(read_and_round_trip(seeds[s], "seed " + std::to_string(s)));
        for (int i = 0; i < rounds; ++i) {
            std::string text = mutate(seeds[s], rng);
            ++total;
            if (read_and_round_trip(text, "seed " + std::to_string(s) + " mutation " + std::to_string(i))) ++read;
            if (HasFailure()) return;
        }
    }
    // The run is only worth its time if a fair share of mutants still read.
    EXPECT_GT(read, total / 25);
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

VtValue default_of(const std::string& declaration) {
    SdfLayerData data;
    SdfReadTextLayer("#usda 1.0\ndef \"P\" {\n    " + declaration + "\n}\n", "values.usda", data);
    const VtValue* value = data.Get(SdfPath("/P.a"), SdfFieldKeys().Default);
    return value ? *value : VtValue();
}

TEST(SdfTextReader, NumericArraysReadStraightIntoTheirValues) {
    struct Case {
        const char* declaration;
        VtValue expected;
    };
    const Case cases[] = {
        {"float[] a = [1, -2.5, 3e2, +4, .5]", VtArray<float>{1, -2.5f, 300, 4, 0.5f}},
        {"double[] a = [ 1 , 2 , ]", VtArray<double>{1, 2}},
        {"double[] a = []", VtArray<double>{}},
        {"double[] a = [1, # a comment\n /* another */ 2]", VtArray<double>{1, 2}},
        {"int[] a = [1, -2, 3.0, 1e3]", VtArray<int>{1, -2, 3, 1000}},
        {"int64[] a = [9007199254740993]", VtArray<std::int64_t>{9007199254740993LL}},
        {"uint[] a = [4294967295]", VtArray<unsigned>{4294967295u}},
        {"half[] a = [0.5, 2]", VtArray<GfHalf>{GfHalf(0.5f), GfHalf(2.0f)}},
        {"float3[] a = [(1, 2, 3), ( -1 ,0,1e-3 )]", VtArray<GfVec3f>{GfVec3f(1, 2, 3), GfVec3f(-1, 0, 0.001f)}},
        {"point3f[] a = [\n  (0, 0, 0),\n  (1, 1, 1),\n]", VtArray<GfVec3f>{GfVec3f(0, 0, 0), GfVec3f(1, 1, 1)}},
        {"int2[] a = [(1, 2)]", VtArray<GfVec2i>{GfVec2i(1, 2)}},
        {"quatf[] a = [(1, 0, 0, 0)]", VtArray<GfQuatf>{GfQuatf(1, 0, 0, 0)}},
        {"double[] a = [inf, -inf]", VtArray<double>{INFINITY, -INFINITY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        VtValue value;
        try {
            value = default_of(c.declaration);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(value, c.expected) << TfStringify(value);
    }
    VtValue nans = default_of("float[] a = [nan, -nan]");
    ASSERT_TRUE(nans.IsHolding<VtArray<float>>());
    for (float f : nans.UncheckedGet<VtArray<float>>()) EXPECT_TRUE(std::isnan(f));
}

TEST(SdfTextReader, MalformedNumericArraysNameTheSpot) {
    struct Case {
        const char* declaration;
        const char* message;
    };
    const Case cases[] = {
        {"float[] a = [1, 2", "values.usda:4:1: expected ',' or ']'"},
        {"float[] a = [1 2]", "values.usda:3:20: expected ',' or ']'"},
        {"float[] a = [1, x]", "values.usda:3:21: expected a number"},
        {"float3[] a = [(1, 2)]", "values.usda:3:24: expected ','"},
        {"int[] a = [1.5]", "bad integer '1.5'"},
        {"int[] a = [99999999999]", "bad integer '99999999999'"},
        {"float[] a = [1..2]", "bad number '1..2'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        try {
            default_of(c.declaration);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SdfTextReader, StringsKeepAnEscapedLineBreak) {
    struct Case {
        const char* literal;
        const char* value;
    };
    const Case cases[] = {
        {"\"a\\\nb\"", "a\nb"},
        {"\"\"\"a\\\nb\"\"\"", "a\nb"},
        {"'one\\ntwo'", "one\ntwo"},
        {"\"tab\\there\"", "tab\there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        VtValue value = default_of(std::string("string a = ") + c.literal);
        ASSERT_TRUE(value.IsHolding<std::string>());
        EXPECT_EQ(value.UncheckedGet<std::string>(), c.value);
    }
}

// "rel r.default = <P>" is the relationship's default target: kept in its
// own field and written back, never mixed into the target list.
TEST(SdfTextReader, RelationshipDefaultTargetIsItsOwnField) {
    const std::string text =
        "#usda 1.0\ndef \"P\" {\n    add rel r = </P/A>\n    rel r.default = <B>\n}\n";
    SdfLayerData data;
    SdfReadTextLayer(text, "rel.usda", data);
    const SdfPath rel("/P.r");
    EXPECT_EQ(data.GetAs<SdfPathListOp>(rel, SdfFieldKeys().TargetPaths).GetAddedItems(), SdfPathVector{SdfPath("/P/A")});
    const VtValue* target = data.Get(rel, SdfFieldKeys().Default);
    ASSERT_TRUE(target && target->IsHolding<SdfPath>());
    EXPECT_EQ(target->UncheckedGet<SdfPath>(), SdfPath("/P/B"));

    SdfLayerData again;
    SdfReadTextLayer(SdfWriteTextLayer(data), "again.usda", again);
    EXPECT_EQ(SdfWriteTextLayer(again), SdfWriteTextLayer(data));
    ASSERT_TRUE(again.Get(rel, SdfFieldKeys().Default));

    SdfLayerData refused;
    EXPECT_THROW(SdfReadTextLayer("#usda 1.0\ndef \"P\" {\n    rel r.default = [<A>, <B>]\n}\n", "two.usda", refused),
                 std::exception);
}

TEST(SdfTextReader, TheFirstFaultInTheFileIsTheOneReported) {
    // Lexing as the parser goes: a parse error on line 3 is reported even
    // though a character no token may hold comes later.
    SdfLayerData data;
    try {
        SdfReadTextLayer("#usda 1.0\ndef \"A\" {\n    float = 1\n}\n\n$\n", "order.usda", data);
        FAIL() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("order.usda:3:"), std::string::npos) << e.what();
    }
}

// Children lists are stored as each prim or variant closes: every list holds
// its children in file order, also for a variant set given in two blocks,
// variants nested in variants and prims inside variants.
TEST(SdfTextReader, ChildrenListsKeepFileOrder) {
    const std::string text = R"(#usda 1.0
def "A" {
    float p = 1
    def "C1" {}
    variantSet "shape" = {
        "round" { def "InRound" { float q = 2 } }
    }
    rel r
    variantSet "look" = {
        "red" {
            variantSet "shade" = { "dark" {} "light" {} }
        }
    }
    def "C2" {}
    variantSet "shape" = {
        "square" {}
    }
    float p2 = 3
}
def "B" {}
)";
    SdfLayerData data;
    SdfReadTextLayer(text, "children.usda", data);
    const auto& keys = SdfChildrenKeys();
    struct Case {
        const char* owner;
        const TfToken& key;
        TfTokenVector names;
    } cases[] = {
        {"/", keys.PrimChildren, {TfToken("A"), TfToken("B")}},
        {"/A", keys.PrimChildren, {TfToken("C1"), TfToken("C2")}},
        {"/A", keys.PropertyChildren, {TfToken("p"), TfToken("r"), TfToken("p2")}},
        {"/A", keys.VariantSetChildren, {TfToken("shape"), TfToken("look")}},
        {"/A{shape=}", keys.VariantChildren, {TfToken("round"), TfToken("square")}},
        {"/A{shape=round}", keys.PrimChildren, {TfToken("InRound")}},
        {"/A{shape=round}InRound", keys.PropertyChildren, {TfToken("q")}},
        {"/A{look=red}", keys.VariantSetChildren, {TfToken("shade")}},
        {"/A{look=red}{shade=}", keys.VariantChildren, {TfToken("dark"), TfToken("light")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data.GetAs<TfTokenVector>(SdfPath(c.owner), c.key), c.names) << c.owner << " " << c.key.GetString();
}

// A layer read from its file through a small window gives back the pages
// behind the reader as it goes; tokens, strings, numbers and comments that
// straddle a window or page edge read the same as from the whole text, and
// so do errors and their positions.
TEST(SdfTextReader, AWindowedFileReadsAsTheWholeText) {
    std::string text = "#usda 1.0\n(\n    doc = \"\"\"" + repeat("long layer doc ", 700) + "\"\"\"\n)\n";
    for (int i = 0; i < 120; ++i) {
        std::string n = std::to_string(i);
        text += "/* " + repeat("*", std::size_t(i) * 37 % 300) + " */ # " + repeat("c", std::size_t(i) * 13 % 200) + "\n";
        text += "def Xform \"Prim_" + n + repeat("x", std::size_t(i) % 50) + "\" (\n    customData = { string s = \"" +
                repeat("v", std::size_t(i) * 61 % 900) + "\" int n = " + n + " }\n)\n{\n";
        text += "    double3 xformOp:translate = (" + n + ".125, -" + n + "e-3, 1e" + std::to_string(i % 20) + ")\n";
        text += "    float[] values = [" + repeat("0.3333333, ", std::size_t(i) * 7 % 100) + "1]\n";
        text += "    rel target = </Prim_" + n + ".values>\n}\n";
    }
    test::TempDir dir;
    std::string path = dir.write("windowed.usda", text);
    SdfLayerData whole;
    SdfReadTextLayer(text, path, whole);
    std::string broken = text.substr(0, text.size() - 40);
    std::string broken_path = dir.write("broken.usda", broken);
    std::string whole_error;
    try {
        SdfLayerData partial;
        SdfReadTextLayer(broken, broken_path, partial);
    } catch (const std::runtime_error& e) {
        whole_error = e.what();
    }
    ASSERT_FALSE(whole_error.empty());
    for (std::size_t window : {std::size_t(1), std::size_t(97), std::size_t(4096), std::size_t(5000), kSdfTextReadWindow}) {
        std::string error;
        auto file = ArMappedFile::Open(path, error);
        ASSERT_TRUE(file) << error;
        SdfLayerData windowed;
        SdfReadTextLayer(*file, path, windowed, window);
        auto expected = test::dump_layer(whole), got = test::dump_layer(windowed);
        EXPECT_TRUE(expected == got) << "window " << window << "\n" << test::dump_difference(expected, got);

        auto broken_file = ArMappedFile::Open(broken_path, error);
        ASSERT_TRUE(broken_file) << error;
        try {
            SdfLayerData partial;
            SdfReadTextLayer(*broken_file, broken_path, partial, window);
            ADD_FAILURE() << "window " << window << ": a cut file read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), whole_error) << "window " << window;
        }
    }
}

TEST(SdfTextReader, OnlyRegularFilesAreMapped) {
    test::TempDir dir;
    std::string fifo = dir.file("pipe.usda");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string empty = dir.write("empty.usda", "");
    for (const std::string& path : {fifo, dir.path().string(), std::string("/dev/null"), dir.file("missing.usda")}) {
        std::string error;
        EXPECT_FALSE(ArMappedFile::Open(path, error)) << path;
        EXPECT_EQ(error, "cannot open \"" + path + "\"");
    }
    // An empty file maps to no bytes, and the reader names what is missing.
    std::string error;
    auto file = ArMappedFile::Open(empty, error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->bytes().empty());
    SdfLayerData data;
    EXPECT_THROW(SdfReadTextLayer(*file, empty, data), std::runtime_error);
}

}  // namespace
}  // namespace tovel::usd

/*
 * Checks that typed values survive the trip between layer text and memory, and that values, type
 * names, half floats and read errors behave by fixed rules. A declaration goes through the text
 * reader into layer data, comes out as a VtValue, is printed by TfStringify and is read again, so
 * reader and printer check each other. Two printed forms are pinned separately: the one
 * TfStringify gives, which the reader accepts, and the plainer one that operator<< gives for
 * display. The tests are mostly tables of inputs with expected results, and no test leaves state
 * that another one needs.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

#include <charconv>
#include <cmath>
#include <limits>

#include "libs/usd/gf/half.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {
namespace {

// Wraps one property declaration in a minimal layer and returns what the reader stored as its
// default. The property must be named "a", since the lookup is for /P.a; any other name gives an
// empty value. Text the reader rejects is not caught here, so its exception reaches the caller.
VtValue read_default(const std::string& declaration) {
    SdfLayerData data;
    SdfReadTextLayer("#usda 1.0\ndef \"P\" {\n    " + declaration + "\n}\n", "value.usda", data);
    const VtValue* value = data.Get(SdfPath("/P.a"), TfToken("default"));
    return value ? *value : VtValue();
}

// A row passes when its value prints as expected and that printed text, declared again under the
// same type, prints alike and holds the same C++ type.
TEST(Values, EveryTypeParsesPrintsAndReadsBack) {
    struct Case {
        const char* declaration;
        const char* printed;  // our text form of the value
    };
    // The printed text is the shortest that reads back to the same value at the type's own
    // precision. Halves near 3.14257 lie about 0.00195 apart, the nearest being 3.142578125; 3.143
    // still rounds to it while 3.14 does not. Other rows pin input the printer normalizes: a
    // trailing comma is dropped, a triple-quoted string becomes one quoted line with \n, and 1e-07
    // becomes 1e-7.
    const Case cases[] = {
        {"bool a = 1", "1"},
        {"bool a = false", "0"},
        {"uchar a = 255", "255"},
        {"int a = -2147483648", "-2147483648"},
        {"uint a = 4294967295", "4294967295"},
        {"int64 a = -9223372036854775808", "-9223372036854775808"},
        {"uint64 a = 18446744073709551615", "18446744073709551615"},
        {"half a = 3.14257", "3.143"},
        {"float a = 0.1", "0.1"},
        {"float a = 3.4028235e38", "3.4028235e+38"},
        {"double a = 0.1", "0.1"},
        {"double a = 1e-300", "1e-300"},
        {"double a = -0.0", "-0"},
        {"double a = 4.9406564584124654e-324", "5e-324"},
        {"timecode a = 12.5", "12.5"},
        {"string a = \"say \\\"hi\\\"\\n\"", "\"say \\\"hi\\\"\\n\""},
        {"string a = '''multi\nline'''", "\"multi\\nline\""},
        {"token a = \"vertex\"", "\"vertex\""},
        {"asset a = @tex/a.png@", "@tex/a.png@"},
        {"asset a = @@@odd@name.png@@@", "@@@odd@name.png@@@"},
        {"asset a = @@@a\\@@@b.png@@@", "@@@a\\@@@b.png@@@"},
        {"matrix2d a = ((1, 2), (3, 4))", "((1, 2), (3, 4))"},
        {"matrix3d a = ((1, 0, 0), (0, 1, 0), (0, 0, 1))", "((1, 0, 0), (0, 1, 0), (0, 0, 1))"},
        {"matrix4d a = ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (5, 6, 7, 1))",
         "((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (5, 6, 7, 1))"},
        {"frame4d a = ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))",
         "((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))"},
        {"quatd a = (1, 0, 0, 0)", "(1, 0, 0, 0)"},
        {"quatf a = (0.5, 0.5, -0.5, 0.5)", "(0.5, 0.5, -0.5, 0.5)"},
        {"quath a = (1, 2, 3, 4)", "(1, 2, 3, 4)"},
        {"double2 a = (inf, -inf)", "(inf, -inf)"},
        {"float3 a = (1, 2, 3)", "(1, 2, 3)"},
        {"half4 a = (0.5, 1, 2, 65504)", "(0.5, 1, 2, 65504)"},
        {"int3 a = (-1, 0, 1)", "(-1, 0, 1)"},
        {"point3f a = (0.25, -1e-07, 3)", "(0.25, -1e-7, 3)"},
        {"normal3f[] a = [(0, 1, 0), (1, 0, 0)]", "[(0, 1, 0), (1, 0, 0)]"},
        {"color3f[] a = []", "[]"},
        {"texCoord2f[] a = [(0, 1), (1, 1),]", "[(0, 1), (1, 1)]"},
        {"token[] a = [\"a\", \"b\"]", "[\"a\", \"b\"]"},
        {"half3[] a = [(1, 2, 3)]", "[(1, 2, 3)]"},
        {"quatf[] a = [(1, 0, 0, 0)]", "[(1, 0, 0, 0)]"},
        {"matrix4d[] a = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]",
         "[((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]"},
        {"float a = None", "None"},
        {"float[] a = [nan, inf, -inf]", "[nan, inf, -inf]"},
        {"Vec3f[] a = [(1, 2, 3)]", "[(1, 2, 3)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        VtValue value;
        try {
            // A rejected declaration fails only its own row; without the catch the exception would
            // end the test and leave the later rows unchecked.
            value = read_default(c.declaration);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // This holds for the None row too: a None default is a stored value that prints as None,
        // not an absent one.
        ASSERT_FALSE(value.IsEmpty());
        std::string printed = TfStringify(value);
        EXPECT_EQ(printed, c.printed);
        // Printed text reads back to the same value (text compare makes nan equal).
        std::string type_name = std::string(c.declaration).substr(0, std::string(c.declaration).find(' '));
        // The type name is everything before the first space, so brackets stay with it:
        // "normal3f[] a = ..." is declared again as normal3f[].
        VtValue again = read_default(type_name + " a = " + printed);
        EXPECT_EQ(TfStringify(again), printed);
        // Equal text does not prove equal types, since 1 is the printed form of a bool as well as
        // of a number.
        EXPECT_EQ(again.GetTypeid(), value.GetTypeid());
    }
}

TEST(Values, ShortestTextReadsBackExactly) {
    // Includes the ends of the double range, 5e-324 and 1.797...e308, and 2^53 + 1, which no
    // double can hold: the literal is already 9007199254740992 before it is formatted.
    for (double d : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e10, 123456789.123456789, 5e-324, 1.7976931348623157e308,
                     -2.5e-8, 1e22, 9007199254740993.0}) {
        std::string text = SdfFormatDouble(d);
        double back = 0;
        // from_chars ignores the locale and leaves its target alone when it fails, so unreadable
        // text keeps back at 0 and fails the compare. The compare is exact because shortest text
        // is only right if no bit is lost.
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, d) << text;
    }
    for (float f : {0.1f, 1.0f / 3.0f, 16777217.0f, 1e-45f, 3.4028235e38f, -7.5e-6f}) {
        std::string text = SdfFormatFloat(f);
        float back = 0;
        // Parsed straight to float, as the digits are only enough for that precision: "0.1" read
        // as a double is a different number from 0.1f.
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, f) << text;
    }
    EXPECT_EQ(SdfFormatFloat(0.1f), "0.1");
    EXPECT_EQ(SdfFormatDouble(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(SdfFormatDouble(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(Values, HalfConversionRoundsToNearestEven) {
    struct Case {
        float in;
        std::uint16_t bits;
    };
    // The rows sit at the edges of the format. 65504 is the largest finite half, and 65520 is
    // halfway to the next step, 65536, so it becomes infinity. 5.960464e-8 is the smallest
    // subnormal, 2^-24, while 2e-8 is less than half of it and becomes zero. 1.00048828125 is 1 +
    // 2^-11, halfway between 0x3c00 and 0x3c01, and goes to the even one.
    const Case cases[] = {
        {0.0f, 0x0000},     {-0.0f, 0x8000},   {1.0f, 0x3c00},       {-2.0f, 0xc000},    {65504.0f, 0x7bff},
        {65520.0f, 0x7c00}, {1e10f, 0x7c00},   {5.960464e-8f, 0x0001}, {2e-8f, 0x0000},  {0.333333f, 0x3555},
        {1.00048828125f, 0x3c00},  // halfway, rounds to even
        {1.00146484375f, 0x3c02},  // halfway, rounds up to even
        {std::numeric_limits<float>::infinity(), 0x7c00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GfHalf::FromFloat(c.in), c.bits);
    }
    // Walks all 65536 bit patterns; the counter is wider than 16 bits because a 16-bit one would
    // wrap to 0 and never end the loop. Comparing bits rather than floats also tells -0 from 0.
    for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
        float f = GfHalf::ToFloat(std::uint16_t(bits));
        // Many patterns are NaN, and the test does not demand that a particular one comes back.
        if (std::isnan(f)) continue;
        ASSERT_EQ(GfHalf::FromFloat(f), bits) << std::hex << bits;
    }
}

TEST(Values, TypeNamesCarryKindRoleAndArrayness) {
    struct Case {
        const char* name;
        SdfValueKind kind;
        bool array;
        const char* role;
    };
    const Case cases[] = {
        {"float3", SdfValueKind::Vec3f, false, ""},
        {"point3f[]", SdfValueKind::Vec3f, true, "Point"},
        {"normal3f[]", SdfValueKind::Vec3f, true, "Normal"},
        {"color3f", SdfValueKind::Vec3f, false, "Color"},
        {"texCoord2f[]", SdfValueKind::Vec2f, true, "TextureCoordinate"},
        {"matrix4d", SdfValueKind::Matrix4d, false, ""},
        {"quatf[]", SdfValueKind::Quatf, true, ""},
        {"half3[]", SdfValueKind::Vec3h, true, ""},
        {"token", SdfValueKind::Token, false, ""},
        {"asset", SdfValueKind::Asset, false, ""},
        {"frame4d", SdfValueKind::Matrix4d, false, "Frame"},
        {"PointFloat", SdfValueKind::Vec3f, false, "Point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto type = SdfValueTypeName::Find(c.name);
        ASSERT_TRUE(type);
        EXPECT_EQ(type.GetKind(), c.kind);
        EXPECT_EQ(type.IsArray(), c.array);
        EXPECT_EQ(type.GetRole().GetString(), c.role);
        // A type's default must be of the type itself, so an array type has to give an array and
        // not a single element.
        EXPECT_TRUE(type.Holds(type.GetDefaultValue()));
        // Going to the scalar type and back to the array must keep the role: point3f[] goes to
        // point3f and returns as point3f[]. For a scalar such as color3f both sides are color3f[].
        EXPECT_EQ(type.GetScalarType().GetArrayType(), type.IsArray() ? type : type.GetArrayType());
    }
    EXPECT_FALSE(SdfValueTypeName::Find("float5"));
    // A value carries no role, so a GfVec3f that came from a point3f or color3f property is still
    // named by the plain type, float3.
    EXPECT_EQ(SdfValueTypeName::FindForValue(VtValue(GfVec3f(1, 2, 3))).GetAsString(), "float3");
    EXPECT_EQ(SdfValueTypeName::FindForValue(VtValue(VtArray<TfToken>{})).GetAsString(), "token[]");
    EXPECT_TRUE(SdfValueTypeNames::Point3f.HasSameCppType(SdfValueTypeNames::Float3));
    // The default matrix is the identity, not all zeros.
    EXPECT_EQ(SdfValueTypeNames::Matrix4d.GetDefaultValue().Get<GfMatrix4d>(), GfMatrix4d::Identity());
}

TEST(Values, OlderTypeSpellingsKeepTheirNameAndEqualTheCurrentOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"Vec3f[]", "float3[]"}, {"ColorFloat", "color3f"}, {"PointFloat[]", "point3f[]"},
        {"Matrix4d", "matrix4d"}, {"Transform", "matrix4d"}, {"Color", "color3d"},
    };
    for (const auto& [older, current] : cases) {
        SCOPED_TRACE(older);
        auto type = SdfValueTypeName::Find(older);
        ASSERT_TRUE(type);
        EXPECT_EQ(type.GetAsString(), older);
        EXPECT_EQ(type.GetCanonical().GetAsString(), current);
        // Equality looks past the spelling: Vec3f[] equals float3[] although GetAsString still
        // returns the name it was found by. Code that must keep the author's spelling has to
        // compare the strings.
        EXPECT_EQ(type, SdfValueTypeName::Find(current));
        EXPECT_EQ(type.GetRole(), SdfValueTypeName::Find(current).GetRole());
        // The older spelling's array and scalar forms stay older spellings.
        EXPECT_EQ(type.GetArrayType().GetCanonical(), SdfValueTypeName::Find(current).GetArrayType());
        EXPECT_EQ(type.GetScalarType().GetAsString().find('['), std::string::npos);
    }
    // Only current names are listed.
    for (const auto& type : SdfValueTypeName::All()) EXPECT_EQ(type.GetAsToken(), type.GetCanonical().GetAsToken());
}

TEST(Values, VtValueHoldsExactlyOneType) {
    VtValue f(1.5f);
    EXPECT_TRUE(f.IsHolding<float>());
    EXPECT_FALSE(f.IsHolding<double>());
    EXPECT_THROW(f.Get<double>(), std::runtime_error);
    // The held 1.5f is not converted to double; a type mismatch yields the caller's fallback, 7.0,
    // where Get throws.
    EXPECT_EQ(f.GetWithDefault<double>(7.0), 7.0);
    EXPECT_EQ(VtValue(GfVec3f(1, 2, 3)), VtValue(GfVec3f(1, 2, 3)));
    EXPECT_FALSE(VtValue(GfVec3f(1, 2, 3)) == VtValue(GfVec3d(1, 2, 3)));
    EXPECT_FALSE(VtValue(TfToken("a")) == VtValue(std::string("a")));
    VtValue array(VtArray<int>{1, 2, 3});
    EXPECT_TRUE(array.IsArrayValued());
    EXPECT_EQ(array.GetArraySize(), 3u);
    EXPECT_EQ(array.GetTypeName(), "int[]");
    EXPECT_TRUE(VtValue().IsEmpty());
}

// The same checks run on the layer as first read and on the layer read from the writer's output,
// so a failure in the second pass alone points at writing.
TEST(Values, DictionariesAndListOpsReadBack) {
    const std::string text = R"(#usda 1.0
(
    customLayerData = {
        string creator = "x"
        dictionary nested = {
            int[] counts = [1, 2]
            double3 d = (1, 2, 3)
        }
    }
)
def "P" (
    prepend references = [@a.usda@</A> (offset = 2; scale = 0.5), </Local>]
    delete inherits = </C>
    append apiSchemas = ["MaterialBindingAPI"]
    variants = {
        string look = "red"
    }
)
{
}
)";
    SdfLayerData data;
    SdfReadTextLayer(text, "dict.usda", data);
    SdfLayerData again;
    SdfReadTextLayer(SdfWriteTextLayer(data), "again.usda", again);
    for (const SdfLayerData* d : {&data, &again}) {
        auto dict = d->GetAs<VtDictionary>(SdfPath::AbsoluteRootPath(), TfToken("customLayerData"));
        // dict is a local copy, so operator[], which adds an empty value for a missing key, cannot
        // change the layer. A missing key then fails in Get.
        EXPECT_EQ(dict["creator"].Get<std::string>(), "x");
        const auto& nested = dict["nested"].Get<VtDictionary>();
        EXPECT_EQ(nested.at("counts").Get<VtArray<int>>(), (VtArray<int>{1, 2}));
        EXPECT_EQ(nested.at("d").Get<GfVec3d>(), GfVec3d(1, 2, 3));
        auto refs = d->GetAs<SdfReferenceListOp>(SdfPath("/P"), TfToken("references"));
        // Stops the test here if the count is wrong, because the lines below index both items.
        ASSERT_EQ(refs.GetPrependedItems().size(), 2u);
        EXPECT_EQ(refs.GetPrependedItems()[0].assetPath, "a.usda");
        EXPECT_EQ(refs.GetPrependedItems()[0].primPath, SdfPath("/A"));
        // The text gives offset 2 and scale 0.5, and the members are in that order. The second
        // reference names only a path, which makes it internal to the layer.
        EXPECT_EQ(refs.GetPrependedItems()[0].layerOffset, (SdfLayerOffset{2.0, 0.5}));
        EXPECT_TRUE(refs.GetPrependedItems()[1].IsInternal());
        // Some fields are stored under another name than the text uses: inherits is found as
        // inheritPaths, and variants as variantSelection.
        auto inherits = d->GetAs<SdfPathListOp>(SdfPath("/P"), TfToken("inheritPaths"));
        EXPECT_EQ(inherits.GetDeletedItems(), SdfPathVector{SdfPath("/C")});
        auto schemas = d->GetAs<SdfTokenListOp>(SdfPath("/P"), TfToken("apiSchemas"));
        EXPECT_EQ(schemas.GetAppendedItems(), TfTokenVector{TfToken("MaterialBindingAPI")});
        auto variants = d->GetAs<SdfVariantSelectionMap>(SdfPath("/P"), TfToken("variantSelection"));
        EXPECT_EQ(variants["look"], "red");
    }
}

TEST(Values, MalformedTextNamesLineAndColumn) {
    struct Case {
        const char* text;
        const char* where;
    };
    // Lines and columns count from 1 and point at the token that broke the rule. For "float a =
    // (1, 2)" that is the opening parenthesis in column 15, as a float takes no tuple; for float3
    // it is the closing one in column 21, where a third number was due. Rows ending in "2:" pin
    // only the line.
    const Case cases[] = {
        {"#usda 1.0\ndef \"P\" {\n    float a = (1, 2)\n}\n", "bad.usda:3:15"},
        {"#usda 1.0\ndef \"P\" {\n    float3 a = (1, 2)\n}\n", "bad.usda:3:21"},
        {"#usda 1.0\ndef \"P\" {\n    bogus a = 1\n}\n", "bad.usda:3:5"},
        {"#usda 1.0\ndef \"P\" {\n", "bad.usda:3:1"},
        {"#usda 1.0\ndef \"P\" { string s = \"abc\n\" }\n", "bad.usda:2:"},
        {"#usda 1.0\ndef \"P\" { string s = \"\\q\" }\n", "bad.usda:2:"},
        {"#usda 1.0\ndef \"1P\" {}\n", "bad.usda:2:5"},
        {"#usda 1.0\ndef \"P\" { rel r = </A/> }\n", "bad.usda:2:"},
        {"#usda 1.0\ndef \"P\" {}\ndef \"P\" {}\n", "bad.usda:3:5"},
        {"#sdf 1.4.32\n", "bad.usda:1:1"},
        {"#usda 2.0\n", "bad.usda:1:7"},
        {"#usda 1.0\ndef \"P\" { int a = 99999999999 }\n", "bad.usda:2:19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh layer for each row, so prims read before one row's error cannot count as
        // duplicates in the next.
        SdfLayerData data;
        try {
            SdfReadTextLayer(c.text, "bad.usda", data);
            ADD_FAILURE() << "read without error";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 matches only at the start, so the message must begin with the
            // location.
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

// Nesting far beyond real layers must end in an exception the caller can catch; exhausting the
// stack would take down the whole process instead.
TEST(Values, DeepNestingIsAnErrorNotACrash) {
    std::string text = "#usda 1.0\n";
    // The repeated name is no duplicate here, since each P is the child of the one before: /P,
    // /P/P and so on.
    for (int i = 0; i < 5000; ++i) text += "def \"P\" {\n";
    SdfLayerData data;
    EXPECT_THROW(SdfReadTextLayer(text, "deep.usda", data), std::runtime_error);
    std::string dict = "#usda 1.0\n(\n customLayerData = ";
    for (int i = 0; i < 5000; ++i) dict += "{ dictionary d = ";
    EXPECT_THROW(SdfReadTextLayer(dict, "deep.usda", data), std::runtime_error);
}

}  // namespace
}  // namespace tovel::usd

#include "libs/usd/tf/stringify.hpp"

namespace tovel::usd {
namespace {

// This is the layer text form, with tokens quoted and paths in angle brackets, unlike the bare
// form that streaming a VtValue gives.
TEST(Values, StringifyAnyValue) {
    EXPECT_EQ(TfStringify(GfVec3d(1, 2.5, -3)), "(1, 2.5, -3)");
    EXPECT_EQ(TfStringify(TfToken("Y")), "\"Y\"");
    EXPECT_EQ(TfStringify(SdfPath("/World")), "</World>");
    EXPECT_EQ(TfStringify(0.1f), "0.1");
    EXPECT_EQ(TfStringify(SdfSpecifier::Class), "class");
}

TEST(Values, NumbersPrintShortestWithTheTextFormatsLayout) {
    struct Case {
        double value;
        const char* text;
    };
    // Pins where the layout changes: 1.5e20 is still written out in full and 1e21 takes an
    // exponent; 0.000001 is written out and 1.5e-7 is not. Negative exponents have no padding
    // zero.
    const Case cases[] = {
        {0.1, "0.1"},          {1e6, "1000000"},      {1.5e20, "150000000000000000000"},
        {1e21, "1e+21"},       {1e-6, "0.000001"},    {1.5e-7, "1.5e-7"},
        {-2.5e-10, "-2.5e-10"}, {123.456, "123.456"}, {-0.0, "-0"},
        {0, "0"},              {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SdfFormatDouble(c.value), c.text);
        double back = 0;
        std::string text = c.text;
        // Parses the expected text, not the formatter's output, which proves that the table itself
        // names the right values. As -0.0 equals 0, only the text compare checks the sign.
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, c.value) << c.text;
    }
    EXPECT_EQ(SdfFormatFloat(0.1f), "0.1");
    EXPECT_EQ(SdfFormatFloat(1e-7f), "1e-7");
    EXPECT_EQ(SdfFormatFloat(16777216.0f), "16777216");
}

TEST(Values, StreamedValuesReadAsTheInspectorShowsThem) {
    GfMatrix2d m = GfMatrix2d::Identity();
    // An off-diagonal entry makes the order visible: [0][1] is row 0, column 1, and so prints
    // second in the first row.
    m[0][1] = 0.5;
    struct Case {
        VtValue value;
        const char* text;
    };
    // Made for reading, not for parsing back: bools are words where layer text has 1 and 0,
    // strings and tokens lose their quotes even inside arrays, paths lose their brackets, and an
    // empty value prints nothing. Asset paths keep their @ marks.
    const Case cases[] = {
        {VtValue(true), "true"},
        {VtValue(false), "false"},
        {VtValue(0.1f), "0.1"},
        {VtValue(1e-7), "1e-7"},
        {VtValue(42), "42"},
        {VtValue(std::string("some \"text\"")), "some \"text\""},
        {VtValue(TfToken("catmullClark")), "catmullClark"},
        {VtValue(SdfAssetPath("./tex.png")), "@./tex.png@"},
        {VtValue(GfVec3f(1, 2, 3)), "(1, 2, 3)"},
        {VtValue(GfVec2d(0.5, -1e-7)), "(0.5, -1e-7)"},
        {VtValue(GfQuatf(1, 0, 0, 0)), "(1, 0, 0, 0)"},
        {VtValue(m), "( (1, 0.5), (0, 1) )"},
        {VtValue(VtArray<int>{1, 2, 3}), "[1, 2, 3]"},
        {VtValue(VtArray<GfVec2f>{GfVec2f(0, 1), GfVec2f(2, 3)}), "[(0, 1), (2, 3)]"},
        {VtValue(VtArray<TfToken>{TfToken("a"), TfToken("b")}), "[a, b]"},
        {VtValue(VtArray<bool>{true, false}), "[true, false]"},
        {VtValue(VtArray<double>{}), "[]"},
        {VtValue(GfHalf(0.5f)), "0.5"},
        {VtValue(SdfPath("/World/Car")), "/World/Car"},
        {VtValue(), ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        out << c.value;
        EXPECT_EQ(out.str(), c.text);
    }
}

}  // namespace
}  // namespace tovel::usd

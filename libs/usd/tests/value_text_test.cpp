// The exact text of numbers and values. Saved files are compared and
// diffed, so the writer's output is settled byte for byte: a faster writer
// must keep every one of these spellings.

#include "libs/usd/sdf/value_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "libs/usd/gf/half.hpp"
#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/quat.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/vt/array.hpp"

namespace tovel::usd {
namespace {

template <class T>
using limits = std::numeric_limits<T>;

struct NumberCase {
    VtValue value;
    const char* text;
};

TEST(SdfValueText, NumbersKeepTheirSpellings) {
    const float third_f = 1.0f / 3.0f;
    const double third = 1.0 / 3.0;
    const double entries[] = {1.0, -0.0, third, 1e21};
    const GfMatrix2d matrix(entries);
    const std::vector<NumberCase> cases = {
        // floats: shortest digits that read back, plain from 1e-6 to 1e21
        {VtValue(0.0f), "0"},
        {VtValue(-0.0f), "-0"},
        {VtValue(third_f), "0.33333334"},
        {VtValue(0.1f), "0.1"},
        {VtValue(1e-6f), "0.000001"},
        {VtValue(1e-7f), "1e-7"},
        {VtValue(1.5e-7f), "1.5e-7"},
        {VtValue(1e16f), "10000000000000000"},
        {VtValue(123456789.0f), "123456792"},
        {VtValue(1e21f), "1e+21"},
        {VtValue(-2.5e25f), "-2.5e+25"},
        {VtValue(limits<float>::max()), "3.4028235e+38"},
        {VtValue(-limits<float>::max()), "-3.4028235e+38"},
        {VtValue(limits<float>::min()), "1.1754944e-38"},
        {VtValue(limits<float>::denorm_min()), "1e-45"},
        {VtValue(limits<float>::infinity()), "inf"},
        {VtValue(-limits<float>::infinity()), "-inf"},
        {VtValue(limits<float>::quiet_NaN()), "nan"},
        {VtValue(-limits<float>::quiet_NaN()), "nan"},
        // whole floats: the last ones below 2^24 and the first above
        {VtValue(-3.0f), "-3"},
        {VtValue(1e6f), "1000000"},
        {VtValue(16777215.0f), "16777215"},
        {VtValue(16777216.0f), "16777216"},
        // doubles
        {VtValue(0.0), "0"},
        {VtValue(-0.0), "-0"},
        {VtValue(third), "0.3333333333333333"},
        {VtValue(-third), "-0.3333333333333333"},
        {VtValue(0.1), "0.1"},
        {VtValue(1.0), "1"},
        {VtValue(100.0), "100"},
        {VtValue(1e-6), "0.000001"},
        {VtValue(1.25e-6), "0.00000125"},
        {VtValue(1e-7), "1e-7"},
        {VtValue(1e16), "10000000000000000"},
        {VtValue(1.5e17), "150000000000000000"},
        {VtValue(123456789012345680.0), "123456789012345680"},
        {VtValue(1e20), "100000000000000000000"},
        {VtValue(1e21), "1e+21"},
        {VtValue(1.5e21), "1.5e+21"},
        {VtValue(-1.5e300), "-1.5e+300"},
        {VtValue(-1200000.0), "-1200000"},
        {VtValue(9007199254740991.0), "9007199254740991"},
        {VtValue(9007199254740992.0), "9007199254740992"},
        {VtValue(limits<double>::max()), "1.7976931348623157e+308"},
        {VtValue(limits<double>::min()), "2.2250738585072014e-308"},
        {VtValue(limits<double>::denorm_min()), "5e-324"},
        {VtValue(limits<double>::infinity()), "inf"},
        {VtValue(-limits<double>::infinity()), "-inf"},
        {VtValue(limits<double>::quiet_NaN()), "nan"},
        // halfs: the fewest digits that read back to the same half
        {VtValue(GfHalf(0.0f)), "0"},
        {VtValue(GfHalf(-0.0f)), "-0"},
        {VtValue(GfHalf(third_f)), "0.3333"},
        {VtValue(GfHalf(0.1f)), "0.1"},
        {VtValue(GfHalf(65504.0f)), "65504"},
        {VtValue(GfHalf(2049.0f)), "2048"},
        {VtValue(GfHalf(1000.5f)), "1000.5"},
        {VtValue(GfHalf::FromBits(0x0001)), "6e-08"},  // the smallest denormal
        {VtValue(GfHalf::FromBits(0x0400)), "6.104e-05"},  // the smallest normal
        {VtValue(GfHalf::FromBits(0x7c00)), "inf"},
        {VtValue(GfHalf::FromBits(0xfc00)), "-inf"},
        {VtValue(GfHalf::FromBits(0x7e00)), "nan"},
        // integers
        {VtValue(0), "0"},
        {VtValue(limits<int>::min()), "-2147483648"},
        {VtValue(limits<int>::max()), "2147483647"},
        {VtValue(limits<unsigned>::max()), "4294967295"},
        {VtValue(limits<std::int64_t>::min()), "-9223372036854775808"},
        {VtValue(limits<std::int64_t>::max()), "9223372036854775807"},
        {VtValue(limits<std::uint64_t>::max()), "18446744073709551615"},
        {VtValue(static_cast<unsigned char>(255)), "255"},
        {VtValue(true), "1"},
        {VtValue(false), "0"},
        // numbers inside other values
        {VtValue(SdfTimeCode(1e16)), "10000000000000000"},
        {VtValue(GfVec3f(-0.0f, third_f, 1e-7f)), "(-0, 0.33333334, 1e-7)"},
        {VtValue(GfVec2h(GfHalf(third_f), GfHalf(-2.0f))), "(0.3333, -2)"},
        {VtValue(GfVec4i(-1, 0, limits<int>::max(), 7)), "(-1, 0, 2147483647, 7)"},
        {VtValue(GfQuatd(1.0, 0.0, -0.5, third)), "(1, 0, -0.5, 0.3333333333333333)"},
        {VtValue(matrix), "((1, -0), (0.3333333333333333, 1e+21))"},
        {VtValue(VtArray<float>{1.0f, third_f, limits<float>::infinity()}), "[1, 0.33333334, inf]"},
        {VtValue(VtArray<double>{}), "[]"},
        {VtValue(VtArray<int>{-3, 4}), "[-3, 4]"},
        {VtValue(VtArray<GfHalf>{GfHalf(0.5f), GfHalf(third_f)}), "[0.5, 0.3333]"},
        // quoting
        {VtValue(std::string("a\"b\\c\n\r\t\x01\x7f caf\xc3\xa9 \xff\xe2\x82")),
         R"("a\"b\\c\n\r\t\x01\x7f caf)" "\xc3\xa9" R"( \xff\xe2\x82")"},
        {VtValue(TfToken("plain")), R"("plain")"},
        {VtValue(SdfAssetPath("./a b.png")), "@./a b.png@"},
        {VtValue(SdfAssetPath("a@b@@@c.png")), R"(@@@a@b\@@@c.png@@@)"},
        {VtValue(VtArray<std::string>{"", "x"}), R"(["", "x"])"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(TfStringify(cases[i].value), cases[i].text) << "case " << i << " (" << cases[i].value.GetTypeName() << ")";
}

// Where the layer writer spells numbers itself: metadata doubles keep a
// decimal point so they read back as doubles, time sample keys, layer
// offsets.
TEST(SdfValueText, LayerNumbersKeepTheirSpellings) {
    const SdfPath root = SdfPath::AbsoluteRootPath(), prim("/A"), attr("/A.x");
    SdfLayerData data;
    data.CreateSpec(root, SdfSpecType::PseudoRoot);
    data.Set(root, SdfFieldKeys().SubLayers, SdfStringVector{"a.usda", "b.usda"});
    data.Set(root, SdfFieldKeys().SubLayerOffsets,
             SdfLayerOffsetVector{SdfLayerOffset{1e-7, 1.0 / 3.0}, SdfLayerOffset{}});
    data.Set(root, TfToken("metersPerUnit"), VtValue(0.01));
    data.Set(root, TfToken("startTimeCode"), VtValue(1.0));
    data.Set(root, TfToken("endTimeCode"), VtValue(1e21));
    data.Set(root, TfToken("timeCodesPerSecond"), VtValue(-0.0));
    data.Set(root, TfToken("framesPerSecond"), VtValue(limits<double>::quiet_NaN()));
    data.Set(root, SdfChildrenKeys().PrimChildren, TfTokenVector{TfToken("A")});
    data.CreateSpec(prim, SdfSpecType::Prim);
    data.Set(prim, SdfFieldKeys().Specifier, SdfSpecifier::Def);
    data.Set(prim, SdfChildrenKeys().PropertyChildren, TfTokenVector{TfToken("x")});
    data.CreateSpec(attr, SdfSpecType::Attribute);
    data.Set(attr, SdfFieldKeys().TypeName, SdfValueTypeName::Find("double").GetAsToken());
    data.Set(attr, SdfFieldKeys().Default, VtValue(2.0));
    SdfTimeSampleMap samples{{-1e-7, VtValue(1e16)},
                             {1.0 / 3.0, VtValue(-limits<double>::infinity())},
                             {1e21, VtValue(0.5)}};
    data.Set(attr, SdfFieldKeys().TimeSamples, VtValue(samples));
    EXPECT_EQ(SdfWriteTextLayer(data),
              "#usda 1.0\n"
              "(\n"
              "    endTimeCode = 1e+21\n"
              "    framesPerSecond = nan\n"
              "    metersPerUnit = 0.01\n"
              "    startTimeCode = 1.0\n"
              "    timeCodesPerSecond = -0.0\n"
              "    subLayers = [\n"
              "        @a.usda@ (offset = 1e-7; scale = 0.3333333333333333),\n"
              "        @b.usda@\n"
              "    ]\n"
              ")\n"
              "\n"
              "def \"A\"\n"
              "{\n"
              "    double x = 2\n"
              "    double x.timeSamples = {\n"
              "        -1e-7: 10000000000000000,\n"
              "        0.3333333333333333: -inf,\n"
              "        1e+21: 0.5,\n"
              "    }\n"
              "}\n");
}

}  // namespace
}  // namespace tovel::usd

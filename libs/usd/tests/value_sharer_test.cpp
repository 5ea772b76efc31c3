// Equal values read from one file share one block, and sharing never
// changes what any field holds, also after one of them is edited.

#include "libs/usd/sdf/value_sharer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_reader.hpp"

namespace tovel::usd {
namespace {

// The address a value's payload lives at: equal for values sharing a block.
template <class T>
const void* payload(const SdfLayerData& data, const char* path, const TfToken& field) {
    const VtValue* value = data.Get(SdfPath(path), field);
    if (!value || !value->IsHolding<T>()) return nullptr;
    if constexpr (VtIsArray<T>::value) return value->UncheckedGet<T>().cdata();
    else return &value->UncheckedGet<T>();
}

std::string repeated_prims() {
    std::string text = "#usda 1.0\n";
    for (int i = 0; i < 3; ++i) {
        text += "def Xform \"P" + std::to_string(i) + "\" {\n"
                "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
                "    double3 xformOp:translate = (0, 0, 0)\n"
                "    rel target = </Target>\n"
                "    rel other = [</A>, </B>]\n"
                "    rel empty = None\n"
                "}\n";
    }
    text += "def \"Q\" {\n"
            "    uniform token[] xformOpOrder = [\"xformOp:translate\", \"xformOp:scale\"]\n"
            "    rel target = </Elsewhere>\n"
            "    rel other = [</B>, </A>]\n"
            "}\n";
    return text;
}

TEST(SdfValueSharer, EqualValuesReadFromOneFileShareABlock) {
    SdfLayerData data;
    SdfReadTextLayer(repeated_prims(), "shared.usda", data);
    const TfToken defaults = SdfFieldKeys().Default, targets = SdfFieldKeys().TargetPaths;
    const TfToken properties = SdfChildrenKeys().PropertyChildren;
    struct Case {
        const char* what;
        const void* p0;
        const void* p2;
        const void* q;  // a different value of the same field: never shared
    };
    const Case cases[] = {
        {"token array", payload<VtArray<TfToken>>(data, "/P0.xformOpOrder", defaults),
         payload<VtArray<TfToken>>(data, "/P2.xformOpOrder", defaults),
         payload<VtArray<TfToken>>(data, "/Q.xformOpOrder", defaults)},
        {"one target", payload<SdfListOp<SdfPath>>(data, "/P0.target", targets),
         payload<SdfListOp<SdfPath>>(data, "/P2.target", targets),
         payload<SdfListOp<SdfPath>>(data, "/Q.target", targets)},
        {"targets in another order", payload<SdfListOp<SdfPath>>(data, "/P0.other", targets),
         payload<SdfListOp<SdfPath>>(data, "/P2.other", targets),
         payload<SdfListOp<SdfPath>>(data, "/Q.other", targets)},
        {"property names", payload<TfTokenVector>(data, "/P0", properties),
         payload<TfTokenVector>(data, "/P2", properties), payload<TfTokenVector>(data, "/Q", properties)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.p0, nullptr);
        ASSERT_NE(c.q, nullptr);
        EXPECT_EQ(c.p0, c.p2);
        EXPECT_NE(c.p0, c.q);
    }
    // Floating-point values are never shared, whatever they hold.
    EXPECT_NE(payload<GfVec3d>(data, "/P0.xformOp:translate", defaults),
              payload<GfVec3d>(data, "/P1.xformOp:translate", defaults));
    // An explicit empty target list is not the same as other lists.
    const auto& empty = data.Get(SdfPath("/P1.empty"), targets)->Get<SdfListOp<SdfPath>>();
    EXPECT_TRUE(empty.IsExplicit());
    EXPECT_TRUE(empty.GetExplicitItems().empty());

    // Editing one field leaves the others that shared its block alone.
    data.Set(SdfPath("/P1.xformOpOrder"), defaults, VtValue(VtArray<TfToken>{TfToken("xformOp:scale")}));
    VtValue* p2 = data.GetMutable(SdfPath("/P2.target"), targets);
    auto op = p2->Remove<SdfListOp<SdfPath>>();
    op.SetExplicitItems({SdfPath("/Changed")});
    *p2 = VtValue(op);
    EXPECT_EQ(data.Get(SdfPath("/P0.xformOpOrder"), defaults)->Get<VtArray<TfToken>>(),
              VtArray<TfToken>{TfToken("xformOp:translate")});
    EXPECT_EQ(data.Get(SdfPath("/P0.target"), targets)->Get<SdfListOp<SdfPath>>().GetExplicitItems(),
              SdfPathVector{SdfPath("/Target")});
    EXPECT_EQ(data.Get(SdfPath("/P2.target"), targets)->Get<SdfListOp<SdfPath>>().GetExplicitItems(),
              SdfPathVector{SdfPath("/Changed")});
}

TEST(SdfValueSharer, ArcsAndVariantSelectionsShareOnlyWhenIdentical) {
    const std::string text = R"(#usda 1.0
def "A0" (
    prepend references = @./a.usda@</Root>
    prepend payload = @./p.usda@ (offset = 2; scale = 0.5)
    variants = { string look = "green" }
) {}
def "A1" (
    prepend references = @./a.usda@</Root>
    prepend payload = @./p.usda@ (offset = 2; scale = 0.5)
    variants = { string look = "green" }
) {}
def "Zero" ( prepend references = @./a.usda@ (offset = 0) ) {}
def "NegativeZero" ( prepend references = @./a.usda@ (offset = -0) ) {}
def "Other" (
    prepend references = @./b.usda@</Root>
    prepend payload = @./p.usda@ (offset = 3; scale = 0.5)
    variants = { string look = "red" }
) {}
def "Data0" ( prepend references = @./a.usda@ (customData = { int n = 1 }) ) {}
def "Data1" ( prepend references = @./a.usda@ (customData = { int n = 1 }) ) {}
)";
    SdfLayerData data;
    SdfReadTextLayer(text, "arcs.usda", data);
    const TfToken references = SdfFieldKeys().References, payload_field = SdfFieldKeys().Payload;
    const TfToken selections = SdfFieldKeys().VariantSelection;
    auto refs = [&](const char* path) { return payload<SdfReferenceListOp>(data, path, references); };
    auto payloads = [&](const char* path) { return payload<SdfPayloadListOp>(data, path, payload_field); };
    auto chosen = [&](const char* path) { return payload<SdfVariantSelectionMap>(data, path, selections); };
    ASSERT_NE(refs("/A0"), nullptr);
    ASSERT_NE(payloads("/A0"), nullptr);
    ASSERT_NE(chosen("/A0"), nullptr);
    EXPECT_EQ(refs("/A0"), refs("/A1"));
    EXPECT_EQ(payloads("/A0"), payloads("/A1"));
    EXPECT_EQ(chosen("/A0"), chosen("/A1"));
    EXPECT_NE(refs("/A0"), refs("/Other"));
    EXPECT_NE(payloads("/A0"), payloads("/Other"));
    EXPECT_NE(chosen("/A0"), chosen("/Other"));
    // Offsets 0 and -0 compare equal but are kept apart, each as read.
    ASSERT_NE(refs("/Zero"), nullptr);
    EXPECT_NE(refs("/Zero"), refs("/NegativeZero"));
    const auto& negative = data.Get(SdfPath("/NegativeZero"), references)->Get<SdfReferenceListOp>();
    EXPECT_TRUE(std::signbit(negative.GetPrependedItems().at(0).layerOffset.offset));
    // References carrying customData are left alone.
    EXPECT_NE(refs("/Data0"), refs("/Data1"));

    // Editing one leaves the other as it was.
    VtValue* edited = data.GetMutable(SdfPath("/A1"), selections);
    auto map = edited->Remove<SdfVariantSelectionMap>();
    map["look"] = "blue";
    *edited = VtValue(map);
    EXPECT_EQ(data.Get(SdfPath("/A0"), selections)->Get<SdfVariantSelectionMap>().at("look"), "green");
}

TEST(SdfValueSharer, StaysBoundedAndKeepsSharing) {
    SdfValueSharer sharer;
    auto tokens = [](int i) { return VtValue(TfTokenVector{TfToken("sharer" + std::to_string(i))}); };
    // More distinct values than it remembers: it forgets, it does not grow.
    for (int i = 0; i < int(SdfValueSharer::kMaxRemembered) + 100; ++i) {
        VtValue value = tokens(i % 70000);
        sharer.Share(value);
        ASSERT_EQ(value, tokens(i % 70000));
    }
    VtValue first = tokens(5), second = tokens(5);
    sharer.Share(first);
    sharer.Share(second);
    EXPECT_EQ(&first.Get<TfTokenVector>(), &second.Get<TfTokenVector>());

    // Too long to be worth hashing: left alone.
    TfTokenVector long_list;
    for (std::size_t i = 0; i <= SdfValueSharer::kMaxItems; ++i) long_list.push_back(TfToken("l" + std::to_string(i)));
    VtValue a(long_list), b(long_list);
    sharer.Share(a);
    sharer.Share(b);
    EXPECT_EQ(a, b);
    EXPECT_NE(&a.Get<TfTokenVector>(), &b.Get<TfTokenVector>());
}

}  // namespace
}  // namespace tovel::usd

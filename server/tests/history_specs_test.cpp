// Taking one client's step back against what other clients did since, on a
// layer: the step changed one property of a prim; the others' later edits
// either leave that property alone (the step goes back, their work stays)
// or changed it too (the step is refused, naming the prim and property).

#include "server/history_specs.hpp"

#include "libs/usd/sdf/schema.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tovel::server {
namespace {

using usd::SdfPath;
using usd::VtValue;

constexpr const char* kScene = R"(#usda 1.0

def Xform "World"
{
    def Cube "Box"
    {
        double size = 1
        color3f[] primvars:displayColor = [(1, 0, 0)]

        def Xform "Kid"
        {
        }
    }
}
)";

const SdfPath kSize("/World/Box.size");

struct LaterEdit {
    const char* name;
    std::function<void(usd::SdfLayer&)> edit;
    std::optional<std::string> refusal;  // none: the step goes back
};

class HistorySpecsTest : public ::testing::TestWithParam<LaterEdit> {};

TEST_P(HistorySpecsTest, AStepGoesBackOnlyWhereNobodyChangedItSince) {
    const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous();
    ASSERT_TRUE(layer->ImportFromString(kScene));
    const std::vector<CoveredPlace> places{cover_place(layer, SdfPath("/World/Box"))};
    const CoveredSpecs before = CoveredSpecs::take(places);
    layer->SetField(kSize, usd::SdfFieldKeys().Default, VtValue(2.0));
    const CoveredSpecs after = CoveredSpecs::take(places);

    GetParam().edit(*layer);
    const std::string others = layer->ExportToString();
    const auto changed = changed_since(before, after, CoveredSpecs::take(places));
    EXPECT_EQ(changed, GetParam().refusal);
    if (changed) return;
    take_back(places, before, after);
    EXPECT_EQ(layer->GetField(kSize, usd::SdfFieldKeys().Default), VtValue(1.0));
    // What the other edit did is all still there.
    layer->SetField(kSize, usd::SdfFieldKeys().Default, VtValue(2.0));
    EXPECT_EQ(layer->ExportToString(), others);
}

INSTANTIATE_TEST_SUITE_P(
    LaterEdits, HistorySpecsTest,
    ::testing::Values(
        LaterEdit{"Nothing", [](usd::SdfLayer&) {}, std::nullopt},
        LaterEdit{"AnotherProperty",
                  [](usd::SdfLayer& layer) {
                      layer.SetField(SdfPath("/World/Box.primvars:displayColor"), usd::SdfFieldKeys().Default,
                                     VtValue(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 0, 1)}));
                  },
                  std::nullopt},
        LaterEdit{"AChildRemoved", [](usd::SdfLayer& layer) { layer.DeleteSpec(SdfPath("/World/Box/Kid")); },
                  std::nullopt},
        LaterEdit{"TheSameProperty",
                  [](usd::SdfLayer& layer) {
                      layer.SetField(kSize, usd::SdfFieldKeys().Default, VtValue(3.0));
                  },
                  std::optional<std::string>("size of /World/Box")},
        LaterEdit{"ThePropertyRemoved", [](usd::SdfLayer& layer) { layer.DeleteSpec(kSize); },
                  std::optional<std::string>("size of /World/Box")}),
    [](const auto& info) { return std::string(info.param.name); });

// A removed subtree comes back whole, its variant sets with their variants
// (a variant hangs off its set, which must be back first) and what the
// variants hold.
TEST(HistorySpecsTakeBack, ARemovedPrimComesBackWithItsVariants) {
    const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous();
    ASSERT_TRUE(layer->ImportFromString(R"(#usda 1.0

def Xform "World"
{
    def Xform "Table" (
        variants = {
            string look = "red"
        }
        prepend variantSets = "look"
    )
    {
        variantSet "look" = {
            "blue" {
                double size = 2
            }
            "red" {
                def Cube "Top"
                {
                }
            }
        }
    }
}
)"));
    const std::string text = layer->ExportToString();
    const std::vector<CoveredPlace> places{cover_place(layer, SdfPath("/World/Table")),
                                           cover_listing(layer, SdfPath("/World"))};
    const CoveredSpecs before = CoveredSpecs::take(places);
    ASSERT_TRUE(layer->DeleteSpec(SdfPath("/World/Table")));
    const CoveredSpecs after = CoveredSpecs::take(places);
    ASSERT_FALSE(changed_since(before, after, CoveredSpecs::take(places)).has_value());
    take_back(places, before, after);
    EXPECT_EQ(layer->ExportToString(), text);
}

}  // namespace
}  // namespace tovel::server

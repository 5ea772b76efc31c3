// The inspector's pure rules as tables: slider specs, partial and strict
// numbers, equivalence, snapping, colour text, editor dispatch, token and
// script-module lists and the index a header drop asks for.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/usd_editor/inspector/inspector_values.hpp"

namespace tovel::editor {
namespace {

// Runs the inspector's free functions over tables of inputs and expected results, with no widgets,
// model or event loop involved. Small builders fill in just the component and property fields a
// row needs, and the tests loop over their rows with EXPECT checks, so one failing row does not
// stop the later ones. The tests share no mutable state and can run in any order. Infinity serves
// here as a bound or step that is a legal double but cannot define a slider.
constexpr double kInf = std::numeric_limits<double>::infinity();

UsdComponent component(std::string type) {
    UsdComponent result;
    result.type = std::move(type);
    return result;
}

ComponentProperty property(std::string name, std::string kind = "number") {
    ComponentProperty result;
    result.name = std::move(name);
    result.kind = std::move(kind);
    return result;
}

// The bounds and the step stay optional so a row can leave one out, which is a different case from
// passing zero or infinity.
ComponentProperty declaredSlider(std::string name, std::optional<double> min, std::optional<double> max,
                                 std::optional<double> step) {
    ComponentProperty result = property(std::move(name));
    result.control = "slider";
    result.min = min;
    result.max = max;
    result.step = step;
    return result;
}

// A declared range is used when both bounds are present and finite, min is below max and the step
// is above zero. Otherwise the type and name pick a built-in range: Light intensity declared as 2
// to 2 falls back to 0 to 20 by 0.05. Custom strength has no built-in range, so its infinite bound
// leaves it without a slider.
TEST(InspectorSliderSpec, DeclaredRangesWinOnlyWhenValidThenTheTableDecides) {
    struct Case {
        const char* type;
        ComponentProperty property;
        // Selects one component of a vector property. The two clippingRange components have
        // different ranges, and asking without an axis, or for axis 2, gives none.
        std::optional<int> axis;
        std::optional<InspectorSliderSpec> expected;
    };
    // Transform gets no slider even with a valid declared range of 0 to 1 by 0.1, so a declaration
    // alone is not enough for every type.
    const std::vector<Case> cases{
        {"Transform", declaredSlider("x", 0, 1, 0.1), std::nullopt, std::nullopt},
        {"Light", declaredSlider("intensity", 2, 8, 0.5), std::nullopt, InspectorSliderSpec{2, 8, 0.5}},
        {"Light", declaredSlider("intensity", 2, 2, 0.5), std::nullopt, InspectorSliderSpec{0, 20, 0.05}},
        {"Light", declaredSlider("intensity", 0, 1, 0), std::nullopt, InspectorSliderSpec{0, 20, 0.05}},
        {"Light", declaredSlider("intensity", 0, 1, -1), std::nullopt, InspectorSliderSpec{0, 20, 0.05}},
        {"Light", declaredSlider("intensity", std::nullopt, 1, 0.1), std::nullopt, InspectorSliderSpec{0, 20, 0.05}},
        {"Light", declaredSlider("intensity", 0, kInf, 0.1), std::nullopt, InspectorSliderSpec{0, 20, 0.05}},
        {"Custom", declaredSlider("strength", 0, kInf, 0.1), std::nullopt, std::nullopt},
        {"Camera", property("clippingRange"), 0, InspectorSliderSpec{0.001, 10, 0.001}},
        {"Camera", property("clippingRange"), 1, InspectorSliderSpec{1, 5000, 1}},
        {"Camera", property("clippingRange"), std::nullopt, std::nullopt},
        {"Camera", property("clippingRange"), 2, std::nullopt},
        {"RigidBody", property("speed"), std::nullopt, InspectorSliderSpec{-10, 10, 0.01}},
        {"RigidBody", property("mass"), std::nullopt, InspectorSliderSpec{0.01, 100, 0.01}},
        {"Light", property("Range"), std::nullopt, std::nullopt},
        {"RenderShape", property("dimensions", "vector3"), 2, InspectorSliderSpec{0.01, 10, 0.01}},
    };
    for (const Case& each : cases) {
        ComponentProperty menu = each.property;
        EXPECT_EQ(inspectorSliderSpec(component(each.type), each.property, each.axis), each.expected)
            << each.type << "/" << each.property.name;
    }
    // A "menu" control never uses the property's own bounds.
    ComponentProperty menu = declaredSlider("strength", 0, 1, 0.1);
    // The bounds are valid and Custom has no built-in range for this name, so the empty result can
    // come from the control alone.
    menu.control = "menu";
    EXPECT_EQ(inspectorSliderSpec(component("Custom"), menu, std::nullopt), std::nullopt);
}

TEST(InspectorNumbers, PartialEntriesAcceptEveryBeginningOfANumberOnly) {
    // Texts such as "1e" and "-." are not numbers yet, but one more key can finish them, so a
    // check made while typing has to let them through. The empty text passes too, which allows a
    // field to be cleared.
    for (const char* text : {"", "+", "-", ".", "-.", "1.", ".5", "1e", "1E-", "-.5e-3", "12", "1e+5"}) {
        EXPECT_TRUE(isPartialNumericEntry(text)) << '"' << text << '"';
    }
    // No further typing can repair these: "e5" lacks a digit before its exponent and "1e2.5" has a
    // point after it. The comma is not a decimal separator, and hexadecimal, inf and nan are
    // refused although strtod would read them.
    for (const char* text : {" 1", "1 ", "1,5", "--1", "+-1", "1.2.3", "e5", ".e1", "1e5e2", "1e2.5", "1e+-2",
                             "0x1F", "inf", "nan", "\xd9\xa1"}) {
        EXPECT_FALSE(isPartialNumericEntry(text)) << '"' << text << '"';
    }
}

TEST(InspectorNumbers, StrictParseEquivalenceAndSnapping) {
    EXPECT_EQ(parseStrictNumber("1.5"), 1.5);
    EXPECT_EQ(parseStrictNumber("-2e3"), -2000);
    // The empty text and "1e" pass the partial check but fail here, because a complete number is
    // wanted. Blanks are not trimmed either, so callers with padded text must trim it first.
    for (const char* text : {"", " 1", "1 ", "1,5", "abc", "1e"}) EXPECT_EQ(parseStrictNumber(text), std::nullopt) << text;
    // Overflow yields infinity, not an empty result, so a caller that needs a finite value has to
    // check for that itself.
    EXPECT_TRUE(std::isinf(*parseStrictNumber("1e999")));

    struct Equivalence {
        const char* a;
        const char* b;
        bool equivalent;
    };
    // Numeric texts compare by value within a small tolerance: a difference of 1e-8 is equal, 2e-7
    // is not. Other texts compare trimmed and with case kept. Two overflowing numbers count as
    // equal, which a plain subtraction would miss, since infinity minus infinity is NaN.
    for (const Equivalence& each : {Equivalence{" 1.5", "1.50", true}, Equivalence{"1e-8", "0", true},
                                    Equivalence{"abc", " abc ", true}, Equivalence{"abc", "ABC", false},
                                    Equivalence{"0.5", "0.50000001", true}, Equivalence{"0.5", "0.5000002", false},
                                    Equivalence{"1e999", "1e999", true}, Equivalence{"1", "1.0", true}}) {
        EXPECT_EQ(valuesEquivalent(each.a, each.b), each.equivalent) << each.a << " ~ " << each.b;
    }

    struct Snap {
        double value, min, max;
        // A step that is missing, zero, negative or infinite means no snapping: 0.333 comes back
        // unchanged.
        std::optional<double> step;
        double expected;
    };
    // With steps of 0.25 from 0, 0.6 is 2.4 steps and goes down to 0.5, while 0.625 is exactly 2.5
    // steps and goes up to 0.75. The value 5 ends at the upper bound, 1.
    for (const Snap& each : {Snap{0.6, 0, 1, 0.25, 0.5}, Snap{0.625, 0, 1, 0.25, 0.75}, Snap{5, 0, 1, 0.25, 1},
                             Snap{0.333, 0, 1, std::nullopt, 0.333}, Snap{0.333, 0, 1, 0.0, 0.333},
                             Snap{0.333, 0, 1, -1.0, 0.333}, Snap{0.333, 0, 1, kInf, 0.333},
                             Snap{0.3, 0, 1, 0.1, 0.3}, Snap{0.016, 0.01, 10, 0.01, 0.02}}) {
        // The tolerance is needed because a multiple of a decimal step is rarely exact in binary:
        // 3 * 0.1 is not the double written as 0.3.
        EXPECT_NEAR(snappedSliderValue(each.value, each.min, each.max, each.step), each.expected, 1e-12)
            << each.value;
    }
    // A huge range by a tiny step: finite, never NaN.
    const double huge = snappedSliderValue(1, -1e308, 1e308, 1e-300);
    EXPECT_TRUE(std::isfinite(huge));
}

TEST(InspectorColors, TextToColourAndBack) {
    struct Case {
        const char* text;
        SrgbColor color;
    };
    // A piece that is no number is skipped and the later ones move up: "0.2,,0.4" gives red 0.2
    // and green 0.4, and blue is filled with 1. Channels are clamped to 0 to 1, and a fourth
    // number is ignored, leaving alpha at 1.
    for (const Case& each : {Case{"0.2,0.3,0.4", {0.2, 0.3, 0.4, 1}}, Case{" 0.2 , 0.3 ,0.4 ", {0.2, 0.3, 0.4, 1}},
                             Case{"0.2,,0.4", {0.2, 0.4, 1, 1}}, Case{"2,-1,x,0.5", {1, 0, 0.5, 1}},
                             Case{"nan,0.5,inf", {0.5, 1, 1, 1}}, Case{"", {1, 1, 1, 1}},
                             Case{"0.1,0.2,0.3,0.4", {0.1, 0.2, 0.3, 1}}}) {
        EXPECT_EQ(colorFromVectorString(each.text), each.color) << each.text;
    }
    // Writing clamps the channels and drops alpha. The next check shows six significant digits, so
    // 0.1234567 does not survive a round trip exactly.
    EXPECT_EQ(vectorString({0.5, 1.5, -1, 0.25}), "0.5,1,0");
    EXPECT_EQ(vectorString({0.1234567, 0.00001, 1, 1}), "0.123457,1e-05,1");
}

TEST(InspectorDispatch, TheFirstMatchingRowChoosesTheEditor) {
    struct Case {
        const char* type;
        const char* name;
        const char* kind;
        const char* control;
        int options;
        PropertyEditorKind expected;
    };
    using K = PropertyEditorKind;
    // Rows that satisfy several rules fix their order: an asset pointer with a two-option menu
    // stays a pointer, and a number with options becomes a menu. A menu without options falls back
    // to the number field. An unknown kind, or a token without a known list, ends as plain text.
    const std::vector<Case> cases{
        {"Script", "module", "token", nullptr, 0, K::scriptModule},
        {"MeshAsset", "asset", "asset:Mesh", "menu", 2, K::assetPointer},
        {"RenderShape", "baseColor", "vector3", nullptr, 0, K::colorWell},
        {"Light", "color", "color", nullptr, 0, K::colorWell},
        {"Custom", "tintColor", "vector2", nullptr, 0, K::vectorFields},
        {"Custom", "offset", "vector3", nullptr, 0, K::vectorFields},
        {"Custom", "mode", "number", "menu", 2, K::optionsMenu},
        {"Custom", "mode", "number", "menu", 0, K::numberField},
        {"Custom", "on", "bool", nullptr, 0, K::checkbox},
        {"RigidBody", "bodyType", "token", nullptr, 0, K::tokenMenu},
        {"RigidBody", "shape", "token", nullptr, 0, K::textField},
        {"Light", "intensity", "number", nullptr, 0, K::numberWithSlider},
        {"Custom", "count", "number", nullptr, 0, K::numberField},
        {"Custom", "label", "mystery", nullptr, 0, K::textField},
    };
    for (const Case& each : cases) {
        ComponentProperty subject = property(each.name, each.kind);
        // A null control marks a row that declares none; assigning a null character pointer to a
        // string would be undefined.
        if (each.control) subject.control = each.control;
        for (int index = 0; index < each.options; ++index) {
            subject.options.push_back(ComponentPropertyOption{std::to_string(index), ""});
        }
        EXPECT_EQ(propertyEditorKind(component(each.type), subject), each.expected) << each.type << "/" << each.name;
    }
    // The kind is the lower-cased text after "asset:". The prefix itself is matched with case, and
    // nothing after it means no kind.
    EXPECT_EQ(assetPointerKind(property("asset", "asset:Mesh")), "mesh");
    EXPECT_EQ(assetPointerKind(property("asset", "asset:")), std::nullopt);
    EXPECT_EQ(assetPointerKind(property("asset", "Asset:Mesh")), std::nullopt);
    EXPECT_EQ(tokenOptions("RenderShape", "shape"), (std::vector<std::string>{"cube", "sphere", "cylinder", "cone"}));
    EXPECT_TRUE(tokenOptions("renderShape", "shape").empty());
}

TEST(InspectorScriptModules, StageScriptsAndTheCurrentModuleInFileBrowserOrder) {
    const auto asset = [](std::string name, std::string kind) {
        UsdAsset result;
        result.name = std::move(name);
        result.kind = std::move(kind);
        return result;
    };
    const std::vector<UsdAsset> assets{asset("b", "Script"), asset("a", "script"), asset("", "Script"),
                                       asset("mesh", "Mesh")};
    // The current module "c" is listed although no asset carries it, so a menu can still show the
    // value in use. An already listed "a" is not repeated, and the nameless script and the mesh
    // are left out.
    EXPECT_EQ(scriptModuleOptions(assets, "c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(scriptModuleOptions(assets, "a"), (std::vector<std::string>{"a", "b"}));
    // Case is ignored and digits compare by value, so 2 comes before 10; a plain byte comparison
    // would put "Mover10" first. An empty current module adds no entry.
    EXPECT_EQ(scriptModuleOptions({asset("mover2", "SCRIPT"), asset("Mover10", "script"), asset("mover1", "Script")}, ""),
              (std::vector<std::string>{"mover1", "mover2", "Mover10"}));
    EXPECT_TRUE(scriptModuleOptions({}, "").empty());
}

TEST(InspectorAssetPointers, StoreStageAndProjectNamesThenThePathsLastComponent) {
    EditorClientDocumentSnapshot snapshot;
    StoreCatalogItem store;
    store.uri = "store://tree";
    store.name = "Oak Tree";
    snapshot.storeItemsByURI.emplace(store.uri, store);
    ProjectAssetItem project;
    project.path = "Models/Rock.obj";
    project.name = "Rock";
    project.assetPath = "/Assets/Rock";
    snapshot.projectAssets.push_back(project);
    // Bush is entered in the map alone and Rock in the list alone, so their two labels show that
    // both containers are searched.
    ProjectAssetItem byPath;
    byPath.path = "Models/Bush.obj";
    byPath.name = "Bush";
    snapshot.projectAssetsByPath.emplace(byPath.path, byPath);
    UsdAsset crate;
    crate.id = 42;
    crate.path = "/World/TovelAssets/crate";
    crate.source = "../Models/crate.obj";
    crate.name = "Crate";
    const std::vector<UsdAsset> assets{crate};
    struct Case {
        const char* value;
        const char* label;
    };
    // The value is trimmed first, and a blank one reads "None". The crate is found by stage path,
    // by source and by its id written as decimal text. An unmatched path shows what follows its
    // last slash.
    for (const Case& each : {Case{"  ", "None"}, Case{" store://tree ", "Oak Tree"},
                             Case{"/World/TovelAssets/crate", "Crate"}, Case{"../Models/crate.obj", "Crate"},
                             Case{"42", "Crate"}, Case{"/Assets/Rock", "Rock"}, Case{"Models/Bush.obj", "Bush"},
                             Case{"/Somewhere/else.usd", "else.usd"}, Case{"plain", "plain"}}) {
        EXPECT_EQ(assetPointerLabel(each.value, assets, snapshot), each.label) << each.value;
    }
}

TEST(InspectorReorder, HeaderDropsGiveTheVisibleIndex) {
    std::vector<UsdComponent> components;
    for (const char* type : {"A", "B", "C", "D"}) components.push_back(component(type));
    struct Case {
        const char* dragged;
        const char* target;
        bool below;
        std::optional<int> expected;
    };
    // The index counts positions after the dragged card is taken out. Moving A above C leaves B,
    // C, D, where C sits at 1, so A lands at 1, or at 2 when dropped below. A drop on itself or an
    // unknown name gives no index.
    for (const Case& each : {Case{"A", "C", false, 1}, Case{"A", "C", true, 2}, Case{"D", "B", false, 1},
                             Case{"D", "B", true, 2}, Case{"A", "D", true, 3}, Case{"B", "B", true, std::nullopt},
                             Case{"Z", "B", true, std::nullopt}, Case{"A", "Z", false, std::nullopt}}) {
        EXPECT_EQ(componentReorderDropIndex(components, each.dragged, each.target, each.below), each.expected)
            << each.dragged << " on " << each.target << (each.below ? " below" : " above");
    }
}

}  // namespace
}  // namespace tovel::editor

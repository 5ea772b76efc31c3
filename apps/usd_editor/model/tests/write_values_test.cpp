// The value rules of the write path: number lists, validity, canonical
// text, vector fields, commit keys, the live-preview table and the layout
// presets, as tables of the cases that break them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/usd_editor/model/write/property_commit_rules.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
#include "apps/usd_editor/model/write/ui_layout_presets.hpp"

namespace tovel::editor {
namespace {

// Characters that cannot belong to a number separate the pieces, and each piece must parse
// completely: "1.2.3", "1-2" and "1e" disappear whole instead of giving their first number. A
// piece that overflows is dropped and its neighbours stay, so "-1e999, 4" gives only 4. Empty
// places vanish as well, "1,,3" giving two numbers, so an index in the result is not a field
// position.
TEST(PropertyValues, NumberLists) {
    const struct {
        const char* text;
        std::vector<double> numbers;
    } rows[] = {
        {"(1, 2.5, -3)", {1, 2.5, -3}},
        {"1 2;3", {1, 2, 3}},
        {"1e999", {}},
        {"-1e999, 4", {4}},
        {"+5", {5}},
        {"1e", {}},
        {"1-2", {}},
        {"1.2.3", {}},
        {"1,,3", {1, 3}},
        {"", {}},
        {"inf, nan, 0x10", {0, 10}},  // letters separate: "0x10" is "0" and "10"
        {".5,-.25", {0.5, -0.25}},
        {"2E3", {2000}},
        {"\n 7 \t", {7}},
    };
    for (const auto& row : rows) EXPECT_EQ(parseNumberList(row.text), row.numbers) << row.text;
}

// Numeric kinds are valid when the text holds exactly the expected count of numbers. "1,,3" yields
// two and fails as a vector3, while "1 2 3" passes without commas. The other kinds need only some
// text that is not blank: a bool accepts "anything", so passing this check does not prove that the
// value has the right form.
TEST(PropertyValues, ValidityByKind) {
    const struct {
        const char* value;
        const char* kind;
        bool valid;
    } rows[] = {
        {"3", "number", true},        {"3.0", "number", true},      {"1e999", "number", false},
        {"1,2", "number", false},     {"", "number", false},        {"1,2", "vector2", true},
        {"1", "vector2", false},      {"1,2,3", "vector3", true},   {"1,,3", "vector3", false},
        {"1 2 3", "vector3", true},   {"1,2,3,4", "vector3", false}, {"x", "string", true},
        {"  \n", "string", false},    {"a", "token", true},         {"", "token", false},
        {"#ff0000", "color", true},   {"anything", "bool", true},   {" ", "bool", false},
        {"/World/TovelAssets/Tree", "asset:mesh", true},             {"", "asset:mesh", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(valueIsValid(row.value, row.kind), row.valid) << row.kind << " '" << row.value << "'";
    }
}

// Numbers are written with six significant digits and no trailing zeros, so "3.0" and "3" become
// the same text, but 1234567 loses its last digit to 1.23457e+06. Vectors are rebuilt with bare
// commas, whatever brackets or separators were typed. Other kinds are only trimmed; a colour keeps
// its letter case.
TEST(PropertyValues, CanonicalText) {
    const struct {
        const char* value;
        const char* kind;
        const char* normalized;
    } rows[] = {
        {"3", "number", "3"},
        {"3.0", "number", "3"},
        {"0.1234567", "number", "0.123457"},
        {"1e-7", "number", "1e-07"},
        {"1234567", "number", "1.23457e+06"},
        {" 1 , 2.50 ,3 ", "vector3", "1,2.5,3"},
        {"(1; 2)", "vector2", "1,2"},
        {"  hello world \n", "string", "hello world"},
        {" #FF0000 ", "color", "#FF0000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalizedValue(row.value, row.kind), row.normalized) << row.kind << " '" << row.value << "'";
    }
    // Unlike the canonical form, this one always writes four decimals, trailing zeros included.
    EXPECT_EQ(formatFixed4(12.5), "12.5000");
    EXPECT_EQ(formatFixed4(25.0), "25.0000");
}

TEST(PropertyValues, VectorFields) {
    using Fields = std::vector<std::string>;
    // A half-typed draft keeps its text, empty field included.
    EXPECT_EQ(vectorFieldTexts("1,,3", "4,5,6", 3), (Fields{"1", "", "3"}));
    // Pieces are trimmed but not checked, so "x" stays in its field for the user to correct.
    // Splitting at commas keeps the empty piece that parseNumberList would drop, and so each text
    // stays in its own field.
    EXPECT_EQ(vectorFieldTexts(" 1 , x ,3", "4,5,6", 3), (Fields{"1", "x", "3"}));
    // Too few pieces: the stored value's numbers, not the draft's.
    EXPECT_EQ(vectorFieldTexts("1,2", "4,5.5,0.1234567", 3), (Fields{"4", "5.5", "0.123457"}));
    // Neither fits: zeros.
    EXPECT_EQ(vectorFieldTexts("1,2", "4,5", 3), (Fields{"0", "0", "0"}));
    // An empty draft has too few pieces and an empty stored value has no numbers, so this falls
    // through to as many zeros as the count asks for.
    EXPECT_EQ(vectorFieldTexts("", "", 2), (Fields{"0", "0"}));
}

TEST(PropertyCommitRules, SliderCommitKey) {
    // The targets are part of the key, in the order given. With none, the key ends after the
    // property, without a trailing bar.
    EXPECT_EQ(sliderCommitKey("Light", "intensity", {"/World/A", "/World/B"}), "Light|intensity|/World/A|/World/B");
    EXPECT_EQ(sliderCommitKey("Light", "intensity", {}), "Light|intensity");
    // Another target set is another gesture.
    EXPECT_NE(sliderCommitKey("Light", "intensity", {"/World/A"}), sliderCommitKey("Light", "intensity", {"/World/B"}));
}

// Type and property must both match exactly, letter case included, and a property counts only
// under its own type. An unknown pair, or an empty one, is simply not previewed.
TEST(PropertyCommitRules, ViewportPreviewTable) {
    const struct {
        const char* type;
        const char* property;
        bool previewed;
    } rows[] = {
        {"Light", "intensity", true},           {"Light", "color", true},
        {"Light", "range", true},               {"Light", "castsShadows", false},
        {"light", "intensity", false},          {"Light", "Intensity", false},
        {"WorldSettings", "backgroundColor", true}, {"WorldSettings", "shadowsEnabled", true},
        {"WorldSettings", "gravity", false},    {"RenderShape", "dimensions", true},
        {"RenderShape", "kind", false},         {"MeshAsset", "proxyDimensions", true},
        {"MeshAsset", "asset", false},          {"Material", "emissiveTexture", true},
        {"Material", "opacity", false},         {"MaterialBinding", "material", true},
        {"Script", "speed", false},             {"", "", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(supportsViewportPropertyPreview(row.type, row.property), row.previewed)
            << row.type << "." << row.property;
    }
}

// Keeps the order and any repeated names, which the check for the first property of a name relies
// on. Each value is stored as text of kind "string", so the presets have to parse the numbers
// themselves.
UsdComponent layout(std::vector<std::pair<std::string, std::string>> values) {
    UsdComponent component;
    component.type = "UiLayout";
    for (auto& [name, value] : values) {
        ComponentProperty property;
        property.name = name;
        property.kind = "string";
        property.value = value;
        component.properties.push_back(std::move(property));
    }
    return component;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reduces the operations to name and value in the order they were issued, so the tables check the
// order too. The fields they leave out are checked here against fixed values, and a caller must
// therefore use the path "/World/Canvas/Panel".
Pairs pairs(const std::vector<ComponentAtomicOperation>& operations) {
    Pairs out;
    for (const ComponentAtomicOperation& operation : operations) {
        EXPECT_EQ(operation.kind, ComponentOperationKind::set);
        EXPECT_EQ(operation.componentType, "UiLayout");
        EXPECT_EQ(operation.entityPath, "/World/Canvas/Panel");
        out.emplace_back(operation.propertyName, operation.value);
    }
    return out;
}

TEST(UiLayoutPresets, CornersAndFill) {
    // The component has a width in pixels to show what the presets leave alone: the corners write
    // nothing about size, while "fill" sets both size units to auto so that the four edges decide
    // it. A corner gives its two edges 24 pixels and resets the opposite ones to 0 and auto, which
    // clears an earlier corner.
    const UsdComponent component = layout({{"width", "300"}, {"widthUnit", "pixels"}});
    const struct {
        const char* preset;
        Pairs expected;
    } rows[] = {
        {"topLeft",
         {{"position", "absolute"}, {"left", "24"}, {"leftUnit", "pixels"}, {"right", "0"}, {"rightUnit", "auto"},
          {"top", "24"}, {"topUnit", "pixels"}, {"bottom", "0"}, {"bottomUnit", "auto"}}},
        {"topRight",
         {{"position", "absolute"}, {"left", "0"}, {"leftUnit", "auto"}, {"right", "24"}, {"rightUnit", "pixels"},
          {"top", "24"}, {"topUnit", "pixels"}, {"bottom", "0"}, {"bottomUnit", "auto"}}},
        {"bottomLeft",
         {{"position", "absolute"}, {"left", "24"}, {"leftUnit", "pixels"}, {"right", "0"}, {"rightUnit", "auto"},
          {"top", "0"}, {"topUnit", "auto"}, {"bottom", "24"}, {"bottomUnit", "pixels"}}},
        {"bottomRight",
         {{"position", "absolute"}, {"left", "0"}, {"leftUnit", "auto"}, {"right", "24"}, {"rightUnit", "pixels"},
          {"top", "0"}, {"topUnit", "auto"}, {"bottom", "24"}, {"bottomUnit", "pixels"}}},
        // Any other name that neither ends "Right" nor begins "bottom" is top-left.
        {"centre",
         {{"position", "absolute"}, {"left", "24"}, {"leftUnit", "pixels"}, {"right", "0"}, {"rightUnit", "auto"},
          {"top", "24"}, {"topUnit", "pixels"}, {"bottom", "0"}, {"bottomUnit", "auto"}}},
        {"fill",
         {{"position", "absolute"}, {"left", "24"}, {"leftUnit", "pixels"}, {"top", "24"}, {"topUnit", "pixels"},
          {"right", "24"}, {"rightUnit", "pixels"}, {"bottom", "24"}, {"bottomUnit", "pixels"},
          {"widthUnit", "auto"}, {"heightUnit", "auto"}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pairs(uiLayoutPresetOperations("/World/Canvas/Panel", component, row.preset, 1920, 1080)),
                  row.expected)
            << row.preset;
    }
}

TEST(UiLayoutPresets, ScaleTurnsPixelsIntoPercentages) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only numbers in pixels are converted. Left gives 240 / 1920 = 12.5, width 480 / 1920 = 25
    // and top 54 / 1080 = 5 percent. The height is already a percentage, right has no unit and
    // bottom is not a number, so these three produce no operation.
    const UsdComponent full = layout({{"left", "240"}, {"leftUnit", "pixels"}, {"width", "480"},
                                      {"widthUnit", "pixels"}, {"top", "54"}, {"topUnit", "pixels"},
                                      {"height", "50"}, {"heightUnit", "percent"}, {"right", "10"},
                                      {"bottom", "abc"}, {"bottomUnit", "pixels"}});
    const Pairs onDefaultCanvas{{"position", "absolute"}, {"left", "12.5000"}, {"leftUnit", "percent"},
                                {"width", "25.0000"},     {"widthUnit", "percent"}, {"top", "5.0000"},
                                {"topUnit", "percent"}};
    // Horizontal values are divided by the canvas width and vertical ones by its height, so half
    // the canvas doubles the percentages: 240 / 960 = 25 and 54 / 540 = 10. The position is
    // written even when nothing can be converted, which leaves a single operation in the rows
    // without usable pixels.
    const struct {
        const char* label;
        UsdComponent component;
        double width;
        double height;
        Pairs expected;
    } rows[] = {
        {"default canvas", full, 1920, 1080, onDefaultCanvas},
        {"a canvas of 960 by 540", full, 960, 540,
         {{"position", "absolute"}, {"left", "25.0000"}, {"leftUnit", "percent"}, {"width", "50.0000"},
          {"widthUnit", "percent"}, {"top", "10.0000"}, {"topUnit", "percent"}}},
        // A canvas size that cannot be divided by counts as 1920 by 1080.
        {"zero canvas", full, 0, -5, onDefaultCanvas},
        {"infinite canvas", full, inf, nan, onDefaultCanvas},
        {"all auto, percent or words", layout({{"left", "5"}, {"width", "x"}, {"widthUnit", "pixels"},
                                               {"top", "10"}, {"topUnit", "percent"}}),
         1920, 1080, {{"position", "absolute"}}},
        // No "inf" or "nan" is ever written.
        {"values that are not finite", layout({{"left", "1e999"}, {"leftUnit", "pixels"}, {"width", "nan"},
                                               {"widthUnit", "pixels"}, {"height", "inf"}, {"heightUnit", "pixels"}}),
         1920, 1080, {{"position", "absolute"}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pairs(uiLayoutPresetOperations("/World/Canvas/Panel", row.component, "scale", row.width, row.height)),
                  row.expected)
            << row.label;
    }
    // The first property of a name is the one read.
    const UsdComponent twice = layout({{"left", "1"}, {"left", "2"}});
    // The result is tested before its value is read, as a name that is not found gives nothing to
    // dereference. Names match by exact letter case, so "Left" finds nothing.
    ASSERT_TRUE(uiLayoutProperty(twice, "left"));
    EXPECT_EQ(uiLayoutProperty(twice, "left")->value, "1");
    EXPECT_FALSE(uiLayoutProperty(twice, "Left"));
}

}  // namespace
}  // namespace tovel::editor

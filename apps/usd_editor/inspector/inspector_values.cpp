/*
 * Decides how a component property is edited and turns its text into numbers, colours, lists and
 * labels and back. propertyEditorKind is the dispatcher: it asks assetPointerKind,
 * isColorProperty, tokenOptions and inspectorSliderSpec in turn, so changing one of those can also
 * change which editor a row gets. Numbers are read through parseStrictNumber, which refuses
 * surrounding white space, so valuesEquivalent and colorFromVectorString trim first. The functions
 * work on their arguments alone and keep nothing between calls except one C locale handle.
 */
#include "apps/usd_editor/inspector/inspector_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "apps/usd_editor/records/collation.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

// One built-in slider range, matched by component type, property name and, for vectors, axis. The
// views point at string literals, so they stay valid for the whole run.
struct SliderRow {
    std::string_view type;  // empty: any component type
    std::string_view name;
    int axis;  // -1: any axis (and no axis)
    InspectorSliderSpec spec;
};

// Searched from the top and the first match wins, so a row for a specific type must stand above an
// any-type row of the same name. The two clippingRange rows differ only in axis, which gives each
// of its numbers a range of its own.
constexpr std::array kSliderTable{
    SliderRow{"RenderShape", "dimensions", -1, {0.01, 10, 0.01}},
    SliderRow{"MeshAsset", "proxyDimensions", -1, {0.01, 10, 0.01}},
    SliderRow{"RigidBody", "colliderDimensions", -1, {0, 10, 0.01}},
    SliderRow{"Light", "intensity", -1, {0, 20, 0.05}},
    SliderRow{"Light", "range", -1, {0.1, 100, 0.1}},
    SliderRow{"AudioSource", "volume", -1, {0, 1, 0.01}},
    SliderRow{"Camera", "fov", -1, {1, 179, 1}},
    SliderRow{"Camera", "clippingRange", 0, {0.001, 10, 0.001}},
    SliderRow{"Camera", "clippingRange", 1, {1, 5000, 1}},
    SliderRow{"RigidBody", "mass", -1, {0.01, 100, 0.01}},
    SliderRow{"RigidBody", "friction", -1, {0, 1, 0.01}},
    SliderRow{"RigidBody", "restitution", -1, {0, 1, 0.01}},
    SliderRow{"RigidBody", "gravityFactor", -1, {-2, 2, 0.01}},
    SliderRow{"", "speed", -1, {-10, 10, 0.01}},
    SliderRow{"", "angularSpeed", -1, {-10, 10, 0.01}},
    SliderRow{"", "amplitude", -1, {0, 10, 0.01}},
    SliderRow{"", "radius", -1, {0, 10, 0.01}},
    SliderRow{"", "phase", -1, {0, 360, 0.1}},
};

bool isSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char holding a UTF-8 byte can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lower;
}

// One C locale for the whole process: strtod_l never reads the desktop's
// decimal comma.
locale_t cLocale() {
    // Created on the first call and not freed, so the handle stays valid for every later parse.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

std::optional<InspectorSliderSpec> inspectorSliderSpec(const UsdComponent& component,
                                                       const ComponentProperty& property,
                                                       std::optional<int> axisIndex) {
    if (component.type == "Transform") return std::nullopt;
    // A declaration counts only when complete, finite and with min below max; otherwise the search
    // falls through to the table. A declared range ignores axisIndex, so all axes of a vector
    // share it.
    if (property.control == "slider" && property.min && property.max && property.step &&
        std::isfinite(*property.min) && std::isfinite(*property.max) && std::isfinite(*property.step) &&
        *property.min < *property.max && *property.step > 0) {
        return InspectorSliderSpec{*property.min, *property.max, *property.step};
    }
    for (const SliderRow& row : kSliderTable) {
        if (!row.type.empty() && row.type != component.type) continue;
        if (row.name != property.name) continue;
        // An empty axisIndex differs from any number, so a row tied to an axis is skipped when the
        // caller asks about the property as a whole: clippingRange has a slider for axis 0 or 1
        // but none without an axis.
        if (row.axis >= 0 && axisIndex != row.axis) continue;
        return row.spec;
    }
    return std::nullopt;
}

// Walks the text once and remembers which parts have been seen. Words such as "inf" and hex text
// are refused here although strtod_l would read them.
bool isPartialNumericEntry(std::string_view text) {
    std::size_t index = 0;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
    bool digit = false;
    bool dot = false;
    bool exponent = false;
    for (; index < text.size(); ++index) {
        const char character = text[index];
        if (character >= '0' && character <= '9') {
            digit = true;
        } else if (character == '.') {
            // A second dot, or a dot in the exponent as in "1e5.2", can't be continued into a
            // number.
            if (dot || exponent) return false;
            dot = true;
        } else if (character == 'e' || character == 'E') {
            // The exponent needs a digit before it: "1e" passes, ".e" and "-e" do not.
            if (!digit || exponent) return false;
            exponent = true;
            // Steps over the exponent's sign here, because the loop itself refuses signs: in
            // "1e-5" the "-" is consumed together with the "e".
            if (index + 1 < text.size() && (text[index + 1] == '+' || text[index + 1] == '-')) ++index;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<double> parseStrictNumber(std::string_view text) {
    // strtod_l skips leading white space by itself, so it has to be refused before the call.
    if (text.empty() || isSpace(text.front())) return std::nullopt;
    const std::string owned(text);
    char* end = nullptr;
    const double value = strtod_l(owned.c_str(), &end, cLocale());
    // end stays at the start when nothing was read and stops at the first unread character
    // otherwise: "12px" leaves it at "p", so there is no number.
    if (end == owned.c_str() || *end != '\0') return std::nullopt;
    return value;
}

bool valuesEquivalent(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    // Identical text first: an untouched "1e999" is never a change.
    if (a == b) return true;
    const std::optional<double> x = parseStrictNumber(a);
    const std::optional<double> y = parseStrictNumber(b);
    if (x && y) return std::fabs(*x - *y) <= 1e-7;
    return false;
}

double snappedSliderValue(double value, double min, double max, std::optional<double> step) {
    // NaN compares false with everything and would pass through both the clamp and the rounding
    // below.
    if (std::isnan(value)) value = min;
    const double clamped = std::min(std::max(value, min), max);
    if (!step || !std::isfinite(*step) || *step <= 0) return clamped;
    const double steps = std::round((clamped - min) / *step);
    const double snapped = min + steps * *step;
    // A tiny step can make the step count overflow to infinity; the clamped value is used then.
    if (!std::isfinite(snapped)) return clamped;
    // Rounding can land past max when the range is not a whole number of steps: with 0 to 1 and
    // step 0.35, the value 1 rounds to 3 steps, 1.05, and comes back to 1.
    return std::min(std::max(snapped, min), max);
}

SrgbColor colorFromVectorString(std::string_view text) {
    std::vector<double> numbers;
    std::size_t start = 0;
    // Start may equal the size, after a trailing comma; the piece is then empty and gets skipped.
    while (start <= text.size() && numbers.size() < 3) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            trimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // An unreadable piece is dropped without holding its place, so later numbers move up:
        // "x,0.5,0.2" gives red 0.5, green 0.2 and blue 1.
        if (const auto number = parseStrictNumber(piece); number && std::isfinite(*number)) numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const auto channel = [&numbers](std::size_t index) {
        const double value = index < numbers.size() ? numbers[index] : 1.0;
        return std::min(std::max(value, 0.0), 1.0);
    };
    return SrgbColor{channel(0), channel(1), channel(2), 1.0};
}

std::string vectorString(const SrgbColor& color) {
    // NaN becomes 0, and alpha is not written: red 1.5, green 0.25 and blue NaN give "1,0.25,0".
    const auto clamp = [](double value) { return std::isnan(value) ? 0.0 : std::min(std::max(value, 0.0), 1.0); };
    return general6_text(clamp(color.red)) + "," + general6_text(clamp(color.green)) + "," +
           general6_text(clamp(color.blue));
}

std::optional<std::string> assetPointerKind(const ComponentProperty& property) {
    constexpr std::string_view prefix = "asset:";
    if (!property.kind.starts_with(prefix) || property.kind.size() == prefix.size()) return std::nullopt;
    return lowercased(std::string_view(property.kind).substr(prefix.size()));
}

bool isColorProperty(const ComponentProperty& property) {
    if (property.kind == "color") return true;
    // A vector3 counts by its name, in any case: "baseColor" becomes "basecolor" and matches.
    return property.kind == "vector3" && lowercased(property.name).find("color") != std::string::npos;
}

// The order settles overlaps: a vector3 named "color" gets the colour well, not vector fields. A
// menu without options and a token without a known list fall through to the later tests.
PropertyEditorKind propertyEditorKind(const UsdComponent& component, const ComponentProperty& property) {
    if (component.type == "Script" && property.name == "module") return PropertyEditorKind::scriptModule;
    if (assetPointerKind(property)) return PropertyEditorKind::assetPointer;
    if (isColorProperty(property)) return PropertyEditorKind::colorWell;
    if (property.control == "menu" && !property.options.empty()) return PropertyEditorKind::optionsMenu;
    if (property.kind == "vector2" || property.kind == "vector3") return PropertyEditorKind::vectorFields;
    if (property.kind == "bool") return PropertyEditorKind::checkbox;
    if (property.kind == "token" && !tokenOptions(component.type, property.name).empty()) {
        return PropertyEditorKind::tokenMenu;
    }
    if (property.kind == "number") {
        // Asked without an axis, so only table rows open to any axis, or a declared slider, can
        // apply.
        return inspectorSliderSpec(component, property, std::nullopt) ? PropertyEditorKind::numberWithSlider
                                                                       : PropertyEditorKind::numberField;
    }
    return PropertyEditorKind::textField;
}

std::vector<std::string> tokenOptions(std::string_view componentType, std::string_view propertyName) {
    if (componentType == "RenderShape" && propertyName == "shape") return {"cube", "sphere", "cylinder", "cone"};
    if (componentType == "RigidBody" && propertyName == "bodyType") return {"dynamic", "static"};
    if (componentType == "RigidBody" && propertyName == "collider") {
        return {"auto", "box", "sphere", "cylinder", "capsule"};
    }
    if (componentType == "PingPongMotion" && propertyName == "axis") return {"x", "y", "z"};
    return {};
}

std::vector<std::string> scriptModuleOptions(const std::vector<UsdAsset>& stageAssets, std::string_view current) {
    std::vector<std::string> names;
    for (const UsdAsset& asset : stageAssets) {
        if (lowercased(asset.kind) == "script" && !asset.name.empty()) names.push_back(asset.name);
    }
    // Keeps the current module in the list even when no stage asset carries its name.
    if (!current.empty() && std::find(names.begin(), names.end(), current) == names.end()) {
        names.emplace_back(current);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    // unique drops only neighbouring equals, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string assetPointerLabel(std::string_view value, const std::vector<UsdAsset>& stageAssets,
                              const EditorClientDocumentSnapshot& snapshot) {
    const std::string trimmedValue(trimmed(value));
    if (trimmedValue.empty()) return "None";
    if (const auto store = snapshot.storeItemsByURI.find(trimmedValue); store != snapshot.storeItemsByURI.end()) {
        return store->second.name;
    }
    for (const UsdAsset& asset : stageAssets) {
        // The id is compared as text: "7" names asset 7, "007" does not.
        if (asset.path == trimmedValue || asset.source == trimmedValue || std::to_string(asset.id) == trimmedValue) {
            return asset.name;
        }
    }
    for (const ProjectAssetItem& item : snapshot.projectAssets) {
        if (item.assetPath && *item.assetPath == trimmedValue) return item.name;
    }
    if (const auto item = snapshot.projectAssetsByPath.find(trimmedValue); item != snapshot.projectAssetsByPath.end()) {
        return item->second.name;
    }
    // front() is valid because blank text returned earlier. Only text with a leading slash is
    // shortened: "/a/b.usd" shows "b.usd", while "a/b.usd" stays whole.
    if (trimmedValue.front() == '/') return trimmedValue.substr(trimmedValue.rfind('/') + 1);
    return trimmedValue;
}

std::optional<int> componentReorderDropIndex(const std::vector<UsdComponent>& components, std::string_view dragged,
                                             std::string_view target, bool belowMiddle) {
    if (dragged == target) return std::nullopt;
    const auto indexOf = [&components](std::string_view type) -> std::optional<int> {
        for (std::size_t index = 0; index < components.size(); ++index) {
            if (components[index].type == type) return static_cast<int>(index);
        }
        return std::nullopt;
    };
    const std::optional<int> source = indexOf(dragged);
    const std::optional<int> destination = indexOf(target);
    if (!source || !destination) return std::nullopt;
    const int proposed = *destination + (belowMiddle ? 1 : 0);
    // The index counts positions after the dragged card is taken out. In A, B, C, D, dropping A on
    // the lower half of C proposes 3 and returns 2, giving B, C, A, D. Dropping A on the upper
    // half of B returns 0, its own place.
    return *source < proposed ? proposed - 1 : proposed;
}

}  // namespace tovel::editor

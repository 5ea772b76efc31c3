/*
 * Picks the editor control for a property and writes that choice as JSON members. The property's
 * kind gives a first choice, which the rule table may then replace: rules bound to a component
 * type are tried before rules that go by property name alone, and the first match ends the search.
 * A rule yields either a menu with its options or a slider with its range, not a mix. The tables
 * are constant, so a result depends on the arguments alone.
 */
#include "tools/usd_inspector/inspector/property_metadata.hpp"

#include "tools/usd_inspector/inspector/json_record.hpp"
#include "libs/base/number_text.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include <initializer_list>

namespace tovel {
namespace {

using Options = std::initializer_list<std::pair<const char*, const char*>>;

// In each option list the first text is the value and the second its label; the JSON keeps the
// order given here.
const Options shape_options{{"cube", "Cube"}, {"sphere", "Sphere"}, {"cylinder", "Cylinder"}, {"cone", "Cone"}};
const Options body_type_options{{"dynamic", "Dynamic"}, {"static", "Static"}, {"kinematic", "Kinematic"}};
// Ends with capsule: the collider records report it, so the menu must offer it.
const Options collider_options{{"auto", "Auto"}, {"box", "Box"}, {"sphere", "Sphere"}, {"cylinder", "Cylinder"},
                               {"capsule", "Capsule"}};
const Options axis_options{{"x", "X"}, {"y", "Y"}, {"z", "Z"}};
const Options position_options{{"relative", "Relative"}, {"absolute", "Absolute"}};
const Options direction_options{{"column", "Column"}, {"row", "Row"}};
const Options justify_options{{"start", "Start"}, {"center", "Center"}, {"end", "End"}, {"spaceBetween", "Space Between"}};
const Options align_options{{"start", "Start"}, {"center", "Center"}, {"end", "End"}, {"stretch", "Stretch"}};
const Options unit_options{{"auto", "Auto"}, {"pixels", "Pixels"}, {"percent", "Percent"}};
const Options fit_options{{"contain", "Contain"}, {"cover", "Cover"}, {"stretch", "Stretch"}};
const Options text_align_options{{"start", "Start"}, {"center", "Center"}, {"end", "End"}};

struct Slider {
    double min;
    double max;
    double step;
    // Must not be null in a slider rule, since apply() assigns it to a std::string; an empty text
    // leaves the unit out of the JSON.
    const char* unit;
};

struct Rule {
    std::initializer_list<const char*> types;  // empty: any type (a name rule)
    std::initializer_list<const char*> names;
    const Options* menu;
    Slider slider;
};

// Order matters only among rules of the same sort: a typed rule wins over a name rule even when it
// stands below it. Several types and names in one rule cover every pairing, so the opacity rule
// stands for six.
const Rule rules[] = {
    {{"RenderShape"}, {"shape"}, &shape_options, {}},
    {{"RenderShape"}, {"dimensions"}, nullptr, {0.01, 10, 0.01, ""}},
    {{"RigidBody"}, {"bodyType"}, &body_type_options, {}},
    {{"RigidBody"}, {"collider"}, &collider_options, {}},
    {{"RigidBody"}, {"colliderDimensions"}, nullptr, {0, 10, 0.01, ""}},
    {{"RigidBody"}, {"mass"}, nullptr, {0.01, 100, 0.01, ""}},
    {{"RigidBody"}, {"friction"}, nullptr, {0, 1, 0.01, ""}},
    {{"RigidBody"}, {"restitution"}, nullptr, {0, 1, 0.01, ""}},
    {{"RigidBody"}, {"gravityFactor"}, nullptr, {-2, 2, 0.01, ""}},
    {{"PingPongMotion", "Spin2D"}, {"axis"}, &axis_options, {}},
    {{"UiLayout"}, {"position"}, &position_options, {}},
    {{"UiLayout"}, {"direction"}, &direction_options, {}},
    {{"UiLayout"}, {"justify"}, &justify_options, {}},
    {{"UiLayout"}, {"align"}, &align_options, {}},
    {{"UiLayout"}, {"widthUnit", "heightUnit", "leftUnit", "topUnit", "rightUnit", "bottomUnit"}, &unit_options, {}},
    {{"UiCanvas"}, {"matchWidthOrHeight"}, nullptr, {0, 1, 0.01, ""}},
    {{"UiVisual", "UiImage", "UiText"}, {"opacity", "borderOpacity"}, nullptr, {0, 1, 0.01, ""}},
    {{"UiImage"}, {"fit"}, &fit_options, {}},
    {{"UiText"}, {"fontSize"}, nullptr, {8, 128, 1, "px"}},
    {{"UiText"}, {"horizontalAlign", "verticalAlign"}, &text_align_options, {}},
    {{"Light"}, {"intensity"}, nullptr, {0, 20, 0.05, ""}},
    {{"Light"}, {"range"}, nullptr, {0.1, 100, 0.1, ""}},
    {{"AudioSource"}, {"volume"}, nullptr, {0, 1, 0.01, ""}},
    {{"Camera"}, {"fov"}, nullptr, {1, 179, 1, ""}},
    {{}, {"amplitude"}, nullptr, {0, 10, 0.01, ""}},
    {{}, {"radius"}, nullptr, {0, 10, 0.01, ""}},
    {{}, {"speed"}, nullptr, {-10, 10, 0.01, ""}},
    {{}, {"angularSpeed"}, nullptr, {-10, 10, 0.01, ""}},
    {{}, {"phase"}, nullptr, {0, 360, 0.1, ""}},
};

// Compares whole names with case kept: "Speed" does not match "speed". An empty list matches
// nothing, which is why name rules are told by the size of their type list.
bool listed(std::initializer_list<const char*> list, std::string_view text) {
    for (const char* entry : list) {
        if (text == entry) return true;
    }
    return false;
}

// Finds the word anywhere in the name and in any ASCII case, so "borderColor" matches.
bool name_mentions_color(std::string_view name) {
    return ascii_lowercase(std::string(name)).find("color") != std::string::npos;
}

void apply(const Rule& rule, JsonPropertyEditorMetadata& metadata) {
    metadata = {};
    if (rule.menu != nullptr) {
        metadata.control = "menu";
        for (const auto& [value, label] : *rule.menu) metadata.options.push_back({value, label});
        // Leaving here is required: the menu rules carry an empty slider whose unit is null, and a
        // string must not be assigned from null.
        return;
    }
    metadata.control = "slider";
    metadata.min = rule.slider.min;
    metadata.max = rule.slider.max;
    metadata.step = rule.slider.step;
    metadata.unit = rule.slider.unit;
}

}  // namespace

// For type Light, name radius and kind number, the kind sets nothing, no Light rule lists radius,
// and the name rule gives a slider from 0 to 10. The rules do not look at the kind. With no match
// the kind's control stands, or an empty one if the kind gave none.
JsonPropertyEditorMetadata property_editor_metadata(std::string_view type, std::string_view name,
                                                    std::string_view kind) {
    JsonPropertyEditorMetadata metadata;
    if (kind == "bool") {
        metadata.control = "toggle";
    } else if (kind.starts_with("asset:")) {
        metadata.control = "asset";
    } else if (kind == "vector3" && name_mentions_color(name)) {
        metadata.control = "color";
    }
    for (const Rule& rule : rules) {
        if (rule.types.size() > 0 && listed(rule.types, type) && listed(rule.names, name)) {
            apply(rule, metadata);
            return metadata;
        }
    }
    for (const Rule& rule : rules) {
        if (rule.types.size() == 0 && listed(rule.names, name)) {
            apply(rule, metadata);
            return metadata;
        }
    }
    return metadata;
}

// The leading commas mean the caller must already have written a member into the open object.
// Empty metadata adds nothing.
void append_property_metadata_json(std::string& out, const JsonPropertyEditorMetadata& metadata) {
    if (!metadata.control.empty()) {
        out += ',';
        append_record_key(out, "control");
        append_record_string(out, metadata.control);
    }
    if (!metadata.options.empty()) {
        out += ',';
        append_record_key(out, "options");
        out += '[';
        for (std::size_t i = 0; i < metadata.options.size(); ++i) {
            if (i > 0) out += ',';
            out += '{';
            append_record_key(out, "value");
            append_record_string(out, metadata.options[i].value);
            out += ',';
            append_record_key(out, "label");
            append_record_string(out, metadata.options[i].label);
            out += '}';
        }
        out += ']';
    }
    const std::pair<const char*, const std::optional<double>*> bounds[] = {
        {"min", &metadata.min}, {"max", &metadata.max}, {"step", &metadata.step}};
    for (const auto& [key, value] : bounds) {
        // Tests presence, not value: the friction slider's minimum of 0 is written, while a menu
        // has none of the three.
        if (!value->has_value()) continue;
        out += ',';
        append_record_key(out, key);
        out += general6_text(**value);
    }
    if (!metadata.unit.empty()) {
        out += ',';
        append_record_key(out, "unit");
        append_record_string(out, metadata.unit);
    }
}

}  // namespace tovel

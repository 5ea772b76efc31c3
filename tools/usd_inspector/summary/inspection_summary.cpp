#include "tools/usd_inspector/summary/inspection_summary.hpp"

#include "libs/base/number_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

enum class Expect { string, boolean, array };

const char* expect_name(Expect expect) {
    switch (expect) {
        case Expect::string: return "a string";
        case Expect::boolean: return "true or false";
        case Expect::array: return "an array";
    }
    return "";
}

bool holds(const json& value, Expect expect) {
    switch (expect) {
        case Expect::string: return value.is_string();
        case Expect::boolean: return value.is_boolean();
        case Expect::array: return value.is_array();
    }
    return false;
}

[[noreturn]] void wrong_member(const std::string& where, std::string_view key, Expect expect) {
    throw std::runtime_error("the record's " + where + (where.empty() ? "" : ".") + std::string(key) +
                             " is missing or not " + expect_name(expect));
}

// Members are fetched by name and type so that a record of another shape
// fails naming the member, not with a type error from deep in the layout.
// `where` names the object for that message ("prims[3]").
const json& member(const json& object, const std::string& where, std::string_view key, Expect expect) {
    const auto found = object.find(key);
    if (found == object.end() || !holds(*found, expect)) wrong_member(where, key, expect);
    return *found;
}

// None when the member is absent; a member of the wrong type is still an error.
const json* optional_member(const json& object, const std::string& where, std::string_view key, Expect expect) {
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    if (!holds(*found, expect)) wrong_member(where, key, expect);
    return &*found;
}

const std::string& text_member(const json& object, const std::string& where, std::string_view key) {
    return member(object, where, key, Expect::string).get_ref<const std::string&>();
}

bool flag_member(const json& object, const std::string& where, std::string_view key) {
    return member(object, where, key, Expect::boolean).get<bool>();
}

// The objects of an array member, each with the name errors give it
// ("prims[3]").
std::vector<std::pair<const json*, std::string>> object_elements(const json& object, const std::string& where,
                                                                   std::string_view key) {
    const json& array = member(object, where, key, Expect::array);
    const std::string prefix = where.empty() ? std::string(key) : where + "." + std::string(key);
    std::vector<std::pair<const json*, std::string>> elements;
    elements.reserve(array.size());
    for (std::size_t at = 0; at < array.size(); ++at) {
        std::string name = prefix + "[" + std::to_string(at) + "]";
        if (!array[at].is_object()) throw std::runtime_error("the record's " + name + " is not an object");
        elements.emplace_back(&array[at], std::move(name));
    }
    return elements;
}

// A file path below `base`, relative to it; anything else as it stands
// (prim paths, paths the scene wrote relative to its layer, URIs). Prim
// paths also start with '/', so only a path that really lies below `base`
// is shortened.
std::string shown_path(const std::string& text, const fs::path& base) {
    if (base.empty() || text.empty() || text.front() != '/') return text;
    const fs::path relative = fs::path(text).lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return text;
    return relative.generic_string();
}

void append_joined(std::string& out, const std::vector<std::string>& items, std::string_view separator) {
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (at > 0) out += separator;
        out += items[at];
    }
}

void append_layer_stack(std::string& out, const json& record, const fs::path& base) {
    std::vector<std::string> shown;
    for (const auto& [layer_entry, where] : object_elements(record, "", "layers")) {
        const json& layer = *layer_entry;
        std::string entry = shown_path(text_member(layer, where, "identifier"), base);
        const bool root = flag_member(layer, where, "root");
        const bool muted = flag_member(layer, where, "muted");
        if (root && muted) entry += " (root, muted)";
        else if (root) entry += " (root)";
        else if (muted) entry += " (muted)";
        shown.push_back(std::move(entry));
    }
    out += "layer stack: ";
    if (shown.empty()) out += "none";
    append_joined(out, shown, ", ");
    out += '\n';
}

// The components of each prim by path, from the flat "prims" list.
std::unordered_map<std::string, std::string> component_lists(const json& record) {
    std::unordered_map<std::string, std::string> lists;
    for (const auto& [prim, where] : object_elements(record, "", "prims")) {
        std::vector<std::string> shown;
        for (const auto& [component, component_where] : object_elements(*prim, where, "components")) {
            std::string label = text_member(*component, component_where, "label");
            if (label.empty()) label = text_member(*component, component_where, "type");
            if (!flag_member(*component, component_where, "enabled")) label += " (disabled)";
            shown.push_back(std::move(label));
        }
        if (shown.empty()) continue;
        std::string list = "[";
        append_joined(list, shown, ", ");
        list += ']';
        lists[text_member(*prim, where, "path")] = std::move(list);
    }
    return lists;
}

// The tree comes from "rootPrims", whose entries nest their children; the
// walk keeps its own stack, so the depth of a record never reaches the call
// stack.
void append_prim_tree(std::string& out, const json& record) {
    const std::unordered_map<std::string, std::string> components = component_lists(record);
    struct Visit {
        const json* prim;
        std::string where;
        std::size_t depth;
    };
    std::vector<Visit> stack;
    const auto push_children = [&stack](const std::vector<std::pair<const json*, std::string>>& children,
                                        std::size_t depth) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->first, it->second, depth});
    };
    push_children(object_elements(record, "", "rootPrims"), 1);
    if (stack.empty()) {
        out += "prims: none\n";
        return;
    }
    out += "prims:\n";
    while (!stack.empty()) {
        const Visit visit = std::move(stack.back());
        stack.pop_back();
        const json& prim = *visit.prim;
        const std::string& path = text_member(prim, visit.where, "path");
        const std::string& type = text_member(prim, visit.where, "typeName");
        out.append(2 * visit.depth, ' ');
        out += path;
        out += "  ";
        out += type.empty() ? "untyped" : type;
        if (!flag_member(prim, visit.where, "defined")) out += "  (over)";
        if (!flag_member(prim, visit.where, "active")) out += "  (inactive)";
        if (const auto found = components.find(path); found != components.end()) {
            out += "  ";
            out += found->second;
        }
        out += '\n';
        push_children(object_elements(prim, visit.where, "children"), visit.depth + 1);
    }
}

// What says most about an asset of each kind: a mesh's bounds and material
// slots, a material's textures, a script's declared properties.
std::vector<std::string> asset_details(const json& asset, const std::string& where, const fs::path& base) {
    std::vector<std::string> details;
    if (const json* bounds = optional_member(asset, where, "boundsDimensions", Expect::array)) {
        std::string size;
        for (std::size_t axis = 0; axis < bounds->size(); ++axis) {
            if (!(*bounds)[axis].is_number()) {
                throw std::runtime_error("the record's " + where + ".boundsDimensions is not an array of numbers");
            }
            if (axis > 0) size += " x ";
            append_general6_text(size, (*bounds)[axis].get<double>());
        }
        details.push_back("bounds " + size);
    }
    if (optional_member(asset, where, "materialSlots", Expect::array)) {
        for (const auto& [slot, slot_where] : object_elements(asset, where, "materialSlots")) {
            const std::string& material = text_member(*slot, slot_where, "material");
            details.push_back("material slot " + text_member(*slot, slot_where, "name") + " -> " +
                              (material.empty() ? std::string("none") : material));
        }
    }
    static constexpr std::pair<std::string_view, std::string_view> textures[] = {
        {"baseColorTexture", "base color"}, {"normalTexture", "normal"},   {"roughnessTexture", "roughness"},
        {"metallicTexture", "metallic"},    {"emissiveTexture", "emissive"}};
    for (const auto& [key, role] : textures) {
        const json* texture = optional_member(asset, where, key, Expect::string);
        if (texture && !texture->get_ref<const std::string&>().empty()) {
            details.push_back(std::string(role) + " texture " + shown_path(texture->get<std::string>(), base));
        }
    }
    if (optional_member(asset, where, "scriptProperties", Expect::array)) {
        std::vector<std::string> properties;
        for (const auto& [property, property_where] : object_elements(asset, where, "scriptProperties")) {
            properties.push_back(text_member(*property, property_where, "name") + " = " +
                                 text_member(*property, property_where, "value"));
        }
        if (!properties.empty()) {
            std::string list = "properties ";
            append_joined(list, properties, ", ");
            details.push_back(std::move(list));
        }
    }
    return details;
}

// One line per asset, sorted by kind and then by text: the record lists the
// assets in the order their cooks finished, which differs between runs.
void append_assets(std::string& out, const json& record, const fs::path& base) {
    const auto assets = object_elements(record, "", "assets");
    if (assets.empty()) {
        out += "cooked assets: none\n";
        return;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t kind_width = 0;
    for (const auto& [asset, where] : assets) {
        const std::string& kind = text_member(*asset, where, "kind");
        kind_width = std::max(kind_width, kind.size());
        // A script is cooked under a generated prim; its module name and
        // source file are what its author knows it by.
        std::string line;
        if (kind == "script") {
            line = text_member(*asset, where, "name");
            if (const json* source = optional_member(*asset, where, "source", Expect::string)) {
                line += " (" + shown_path(source->get<std::string>(), base) + ")";
            }
        } else {
            line = shown_path(text_member(*asset, where, "path"), base);
        }
        const std::vector<std::string> details = asset_details(*asset, where, base);
        if (!details.empty()) {
            line += "  ";
            append_joined(line, details, ", ");
        }
        lines.emplace_back(kind, std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    out += "cooked assets:\n";
    for (const auto& [kind, line] : lines) {
        out += "  ";
        out += kind;
        out.append(kind_width - kind.size() + 2, ' ');
        out += line;
        out += '\n';
    }
}

// What the summary leaves out, so a reader knows what the full record adds.
void append_left_out(std::string& out, const json& record) {
    out += "left out here: attributes and component properties";
    if (const json* catalog = optional_member(record, "", "catalog", Expect::array)) {
        out += ", the component catalog (" + std::to_string(catalog->size()) + " types)";
    }
    if (const json* store = optional_member(record, "", "storeCatalog", Expect::array)) {
        out += ", the store catalog (" + std::to_string(store->size()) + " items)";
    }
    out += '\n';
}

}  // namespace

std::string summarize_inspection(std::string_view record_text, const fs::path& base) {
    json record = json::parse(record_text.begin(), record_text.end(), nullptr, false);
    if (record.is_discarded()) throw std::runtime_error("the record is not JSON");
    if (!record.is_object()) throw std::runtime_error("the record is not a JSON object");
    if (const json* accepted = optional_member(record, "", "accepted", Expect::boolean);
        accepted && !accepted->get<bool>()) {
        const json* message = optional_member(record, "", "message", Expect::string);
        throw std::runtime_error("the inspector refused: " +
                                 (message ? message->get<std::string>() : std::string("no message")));
    }
    // Relative spellings of the same folder ("a/b/", "a/./b") shorten alike.
    fs::path folder = base.lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();

    std::string out;
    append_layer_stack(out, record, folder);
    append_prim_tree(out, record);
    append_assets(out, record, folder);
    append_left_out(out, record);
    return out;
}

}  // namespace tovel

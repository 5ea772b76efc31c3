/*
 * Builds and rewrites the text of asset-class layers. A new layer is assembled directly as usda
 * text, while an edit parses the given text into a temporary Sdf layer, changes the spec of its
 * default prim and exports the whole layer again. Both routes write the same tovel attributes and
 * a single prepended base reference. Values that arrive as text are converted to typed values
 * before the layer is changed, and bad input ends in an exception rather than in partial output.
 */
#include "pipeline/catalog/asset_class_layer_edit.hpp"

#include "libs/base/prim_name.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace tovel {

namespace {

using namespace usd;

struct TypeRoot {
    std::string_view asset_type;
    std::string_view root_type;
};

// These pairs repeat the type and root type columns of kAssetTypes in
// asset_descriptor_catalog.cpp. The two tables have to change together: a root type that differs
// here would give new layers that the catalog marks with InvalidRootType.
constexpr std::array<TypeRoot, 8> kRootTypes{{
    {"texture", "Scope"},
    {"mesh", "Xform"},
    {"prefab", "Xform"},
    {"sound", "Scope"},
    {"animation", "Scope"},
    {"script", "Scope"},
    {"material", "Material"},
    {"font", "Scope"},
}};

// Writes a usda string literal. Quotes and backslashes get a backslash in front and a line break
// becomes the two characters \n, because a plain double-quoted usda string cannot span lines. For
// example, a"b is written as "a\"b".
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

// An asset path between "@" signs: one holding "@" cannot be written so.
void append_asset_path(std::string& out, std::string_view path) {
    // The check comes before anything is appended, so a rejected path leaves the output as it was.
    if (path.find('@') != std::string_view::npos || path.find('\n') != std::string_view::npos) {
        throw std::runtime_error("an asset path holds \"@\" or a line break: " + std::string(path));
    }
    out += '@';
    out += path;
    out += '@';
}

// Reads the whole text as one finite number. "1.5" passes; "1.5x" fails because the parse stops
// before the end, an empty text fails with an error code, and "1e99" fails as out of range for a
// float.
float float_of(std::string_view text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", so the isfinite test is what keeps them out of the
    // layer.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw AssetClassValueError("not a number: " + std::string(text));
    }
    return value;
}

// The value of a set, with the type it is stored as.
std::pair<SdfValueTypeName, VtValue> typed_value(std::string_view type, const std::string& text) {
    if (type == "float") return {SdfValueTypeNames::Float, VtValue(float_of(text))};
    if (type == "bool") {
        if (text != "true" && text != "false") throw AssetClassValueError("not true or false: " + text);
        return {SdfValueTypeNames::Bool, VtValue(text == "true")};
    }
    if (type == "token") return {SdfValueTypeNames::Token, VtValue(TfToken(text))};
    if (type == "string") return {SdfValueTypeNames::String, VtValue(text)};
    if (type == "asset") return {SdfValueTypeNames::Asset, VtValue(SdfAssetPath(text))};
    if (type == "color3") {
        GfVec3f color;
        std::size_t start = 0;
        for (int at = 0; at < 3; ++at) {
            const std::size_t comma = text.find(',', start);
            // A comma has to follow the first two numbers and none may follow the third. "1,2" is
            // refused on the second pass and "1,2,3,4" on the third. With "1, 0.5,0" the commas
            // are found at 1 and 6, and the parts become "1", "0.5" and "0" once the spaces are
            // trimmed.
            if ((comma == std::string::npos) != (at == 2)) throw AssetClassValueError("not three numbers: " + text);
            std::string_view part(text.data() + start, (comma == std::string::npos ? text.size() : comma) - start);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            color[at] = float_of(part);
            // After the third part comma is npos and this wraps to 0, which does no harm because
            // the loop ends there.
            start = comma + 1;
        }
        return {SdfValueTypeNames::Color3f, VtValue(color)};
    }
    throw AssetClassValueError("unknown value type: " + std::string(type));
}

// Replaces the attribute's spec with one of `type` holding `value`.
void author(const SdfPrimSpec& prim, const std::string& name, const SdfValueTypeName& type, const VtValue& value) {
    const SdfLayerHandle layer = prim.GetLayer();
    const SdfPath path = prim.GetPath().AppendProperty(TfToken(name));
    // The old spec goes first because the new value may have another type: a property that was a
    // float can be set as a token. Whatever else the old spec carried, such as metadata, goes with
    // it.
    if (const SdfPropertySpec existing = layer->GetPropertyAtPath(path)) prim.RemoveProperty(existing);
    const SdfAttributeSpec attribute = SdfAttributeSpec::New(prim, name, type);
    if (!attribute) throw std::runtime_error("cannot author " + name);
    attribute.SetDefaultValue(value);
}

// Drops the layer's own opinion, so a value from the base shows through again after composition. A
// property the layer does not author is left alone without an error.
void remove(const SdfPrimSpec& prim, const std::string& name) {
    const SdfPath path = prim.GetPath().AppendProperty(TfToken(name));
    if (const SdfPropertySpec existing = prim.GetLayer()->GetPropertyAtPath(path)) prim.RemoveProperty(existing);
}

}  // namespace

std::optional<std::string_view> asset_class_root_type(std::string_view asset_type) {
    for (const TypeRoot& entry : kRootTypes) {
        if (entry.asset_type == asset_type) return entry.root_type;
    }
    return std::nullopt;
}

std::string new_asset_class_layer(const NewAssetClass& asset_class) {
    const auto root_type = asset_class_root_type(asset_class.asset_type);
    if (!root_type) throw std::runtime_error("unknown asset type: " + asset_class.asset_type);
    std::string prim = sanitize_prim_name(std::filesystem::path(asset_class.file_name).stem().string());
    // The name is needed both for defaultPrim and for the def line, so a stem that leaves nothing
    // usable falls back to a fixed name.
    if (prim.empty()) prim = "Asset";
    const std::string& name = asset_class.display_name.empty() ? prim : asset_class.display_name;
    // The same prim name goes into defaultPrim and into the def below. If they differed, the
    // catalog would find no default prim.
    std::string text = "#usda 1.0\n(\n    customLayerData = {\n        string \"tovel:schema\" = \"assetClass\"\n"
                       "        int \"tovel:schemaVersion\" = 1\n    }\n    defaultPrim = \"" +
                       prim + "\"\n)\n\ndef " + std::string(*root_type) + " \"" + prim + "\" (\n";
    text += "    assetInfo = {\n        asset identifier = ";
    append_asset_path(text, asset_class.file_name);
    text += "\n        string name = ";
    append_quoted(text, name);
    text += "\n    }\n";
    if (!asset_class.base_asset_path.empty()) {
        text += "    prepend references = ";
        append_asset_path(text, asset_class.base_asset_path);
        text += '\n';
    }
    text += ")\n{\n    token tovel:assetType = ";
    append_quoted(text, asset_class.asset_type);
    text += '\n';
    // A class with a base says what it is: otherwise it would inherit an
    // abstract base's flag and a concrete variant would read as abstract.
    if (asset_class.abstract) {
        text += "    bool tovel:abstract = 1\n";
    } else if (!asset_class.base_asset_path.empty()) {
        text += "    bool tovel:abstract = 0\n";
    }
    if (!asset_class.source_asset_path.empty()) {
        text += "    asset tovel:source = ";
        append_asset_path(text, asset_class.source_asset_path);
        text += '\n';
    }
    text += "}\n";
    return text;
}

std::string edit_asset_class_layer(std::string_view layer_text, const AssetClassEdit& edit) {
    const bool names_property =
        edit.kind == AssetClassEdit::Kind::set_property || edit.kind == AssetClassEdit::Kind::reset_property;
    // Checked before the layer is parsed, and for the two kinds that use the property field only;
    // the other kinds ignore it. A name such as tovel:import:doubleSided passes, since colons
    // separate namespaces.
    if (names_property && !SdfPath::IsValidNamespacedIdentifier(edit.property)) {
        throw AssetClassValueError("not a property name: " + edit.property);
    }
    // An anonymous layer serves as scratch space: it has no file behind it and goes away when the
    // last reference to it is dropped at return.
    const SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("assetClass");
    if (!layer->ImportFromString(std::string(layer_text))) {
        throw std::runtime_error("the class layer does not read: " + layer->GetLastError());
    }
    if (!layer->HasDefaultPrim()) throw std::runtime_error("the class layer declares no default prim");
    const SdfPrimSpec prim = layer->GetPrimAtPath(SdfPath("/" + layer->GetDefaultPrim().GetString()));
    if (!prim) throw std::runtime_error("the class layer has no spec of its default prim");
    switch (edit.kind) {
    case AssetClassEdit::Kind::set_abstract:
        author(prim, "tovel:abstract", SdfValueTypeNames::Bool, VtValue(edit.abstract));
        break;
    case AssetClassEdit::Kind::set_base: {
        // The base is the class's one reference: whatever it referenced
        // before is replaced, so the catalog never sees two bases.
        SdfReferenceListOp references;
        // The new list op holds this one item and takes the place of the whole field, including
        // any appended, deleted or explicit items.
        references.SetPrependedItems({SdfReference(edit.asset_path)});
        prim.SetReferenceList(references);
        break;
    }
    case AssetClassEdit::Kind::clear_base:
        // Clearing the field removes the opinion altogether, instead of leaving an empty reference
        // list in the text.
        prim.ClearField(SdfFieldKeys().References);
        break;
    case AssetClassEdit::Kind::set_source:
        author(prim, "tovel:source", SdfValueTypeNames::Asset, VtValue(SdfAssetPath(edit.asset_path)));
        break;
    case AssetClassEdit::Kind::set_property: {
        // The conversion can throw, and it runs before author() removes the old spec.
        const auto [type, value] = typed_value(edit.value_type, edit.value);
        author(prim, edit.property, type, value);
        break;
    }
    case AssetClassEdit::Kind::reset_property:
        remove(prim, edit.property);
        break;
    }
    return layer->ExportToString();
}

}  // namespace tovel

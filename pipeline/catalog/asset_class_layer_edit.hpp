#pragma once

// Writing asset-class layers in the form the descriptor catalog reads them
// (asset_descriptor_catalog.hpp): custom layer data "tovel:schema" =
// "assetClass" and "tovel:schemaVersion" = 1, a default prim of the root type
// its asset type asks for, with assetInfo, `tovel:assetType`,
// `tovel:abstract`, `tovel:source` and the base as its one reference. These
// are text-to-text functions: the caller reads and writes the file, so no
// layer of the shared layer registry is edited behind a reader's back.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovel {

// An edit whose own values do not read (a property name, a value type, a
// value): the request's fault, not the layer's.
class AssetClassValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The default prim type of a class of this asset type ("Xform", "Scope",
// "Material"); none for a type the catalog does not know.
[[nodiscard]] std::optional<std::string_view> asset_class_root_type(std::string_view asset_type);

struct NewAssetClass {
    std::string file_name{};     // the layer's own file name, for assetInfo's identifier
    std::string display_name{};  // assetInfo's name; empty: the prim name
    std::string asset_type{};    // a type asset_class_root_type knows
    bool abstract = false;
    std::string base_asset_path{};    // relative to the layer's folder; empty: no base
    std::string source_asset_path{};  // relative to the layer's folder; empty: no source
};

// The whole text of a new class layer; its default prim is named after the
// file's stem made a prim name. Throws std::runtime_error for an unknown type.
[[nodiscard]] std::string new_asset_class_layer(const NewAssetClass& asset_class);

// One change to an existing class layer.
struct AssetClassEdit {
    enum class Kind { set_abstract, set_base, clear_base, set_source, set_property, reset_property };
    Kind kind = Kind::set_abstract;
    bool abstract = false;      // set_abstract
    std::string asset_path{};     // set_base, set_source: relative to the layer's folder
    std::string property{};       // set_property, reset_property
    std::string value_type{};     // set_property: "float", "bool", "token", "color3", "asset", "string"
    std::string value{};          // set_property, as text
};

// The layer's text with the edit made. Throws AssetClassValueError when the
// property name is not a namespaced identifier or a value does not read as
// its type, and std::runtime_error when the text is not a class layer with a
// default prim (the message says which).
[[nodiscard]] std::string edit_asset_class_layer(std::string_view layer_text, const AssetClassEdit& edit);

}  // namespace tovel

#pragma once

// Asset-class layers for the catalog tests: a class is written from its
// parts, and anything left empty is simply not authored.

#include <string>

namespace tovel::test {

struct AssetClassText {
    std::string prim = "Chair";
    std::string type_name = "Xform";
    std::string asset_type = "mesh";
    std::string source{};        // asset path of tovel:source
    std::string references{};    // the references list, e.g. "@base.usda@"
    std::string extra{};         // more attribute lines
    std::string children{};      // child prim specs
    std::string schema_version = "1";
    bool default_prim = true;
    bool asset_info = true;
    bool abstract = false;
};

inline std::string asset_class_layer(const AssetClassText& c) {
    std::string text = "#usda 1.0\n(\n    customLayerData = {\n        string \"tovel:schema\" = \"assetClass\"\n";
    if (!c.schema_version.empty()) text += "        int \"tovel:schemaVersion\" = " + c.schema_version + "\n";
    text += "    }\n";
    if (c.default_prim) text += "    defaultPrim = \"" + c.prim + "\"\n";
    text += ")\n\ndef " + c.type_name + " \"" + c.prim + "\" (\n";
    if (c.asset_info) {
        text += "    assetInfo = {\n        asset identifier = @" + c.prim + ".usda@\n        string name = \"" + c.prim +
                "\"\n    }\n";
    }
    if (!c.references.empty()) text += "    prepend references = " + c.references + "\n";
    text += ")\n{\n";
    if (!c.asset_type.empty()) text += "    token tovel:assetType = \"" + c.asset_type + "\"\n";
    if (!c.source.empty()) text += "    asset tovel:source = @" + c.source + "@\n";
    if (c.abstract) text += "    bool tovel:abstract = 1\n";
    text += c.extra + c.children + "}\n";
    return text;
}

}  // namespace tovel::test

#pragma once

// Which assets have server-made pictures, what the picture of a project
// asset or a stage material is asked with, and the key a material's picture
// is kept under. Number texts are shortestDecimal's ("1.0",
// "0.30000000000000004", "1e-05"). Shared by the project pane and the
// inspector's pickers, so one material has one picture state in both.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

using AssetPreviewQuery = std::vector<std::pair<std::string, std::string>>;

// Kinds compare without regard to case.
bool assetPreviewSupported(std::string_view kind);

// type, path, kind and, when the asset has one, its generation (the trimmed
// source generation, else the content hash).
AssetPreviewQuery projectAssetPreviewQuery(const ProjectAssetItem& asset);

// Fourteen items; a colour the stage gives short is completed with the
// default blue, and every texture item is sent, empty or not.
AssetPreviewQuery materialAssetPreviewQuery(const UsdAsset& material);

// Every parameter the renderer reads is part of the key, so a changed one
// asks for a new picture; `scopePrefix` keeps two projects' materials apart.
// Unlike the query, the key lists every colour component the stage gives.
std::string materialAssetPreviewKey(const UsdAsset& material, const std::string& scopePrefix);

// A Store item's picture: kept under "store-preview|", the scope prefix, "|"
// and its URI; asked with its type, URI and kind as given. Only a material
// or a kind with previews has one.
std::string storeItemPreviewKey(const std::string& scopePrefix, const std::string& uri);
AssetPreviewQuery storeItemPreviewQuery(const StoreCatalogItem& item);
bool storeItemPreviewEnabled(const StoreCatalogItem& item);

ProjectServerAddresses::QueryItems previewQueryItems(const AssetPreviewQuery& query);

}  // namespace tovel::editor

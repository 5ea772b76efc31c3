#pragma once

// What a preview tile asks for and what it shows while it has no picture:
// the key its image state is kept under, the preview request's parameters,
// the fallback symbol and its tint, and whether a picture is requested at
// all. Pure builders of the keys and requests shared by every view that
// shows a stage material or a project file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <QColor>

#include "apps/usd_editor/model/previews/asset_preview_queries.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

struct AssetPreviewSpec {
    std::string previewKey;
    // The image state's key; the same text as the preview key wherever the
    // preview does not share a state with another view.
    std::string stateKey;
    ProjectServerAddresses::QueryItems queryItems;
    std::string systemName;
    QColor tint;
    double cornerRadius = 0;
    bool previewEnabled = false;
    std::int64_t refreshEpoch = 0;
    bool persistToDisk = true;

    bool operator==(const AssetPreviewSpec&) const = default;
};

// The base colour's first three entries (0.15, 0.55, 1 for missing ones),
// each clamped to 0..1 (a NaN to 0); as a colour, opaque.
std::array<double, 3> materialPreviewRGB(const UsdAsset& material);
QColor colorFromMaterial(const UsdAsset& material);

// A project file's key: "project-preview|", the scope prefix, "|", its path,
// "|", its generation token.
std::string projectAssetPreviewKey(std::string_view scopePrefix, const ProjectAssetItem& asset);

// A raised epoch (the view's or the state's) refetches the picture shown;
// without one the state's own rules decide. Every view of a shared state
// asks by this rule, or the one holding an older picture keeps it.
bool assetPreviewRequestForced(std::int64_t viewEpoch, std::int64_t stateEpoch, bool hasImage);

}  // namespace tovel::editor

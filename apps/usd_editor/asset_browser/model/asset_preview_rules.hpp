#pragma once

// Which assets have server-made pictures, what the picture of a project
// asset or a material is asked with, under which key a material's picture
// is kept, and when a view asks again. Number texts are shortestDecimal's
// ("1.0", "0.30000000000000004", "1e-05"). No widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/previews/asset_preview_queries.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The text a view's request is keyed by: a new text asks again (the old
// request is cancelled). `stateAddress` is the shared state's address.
std::string assetPreviewRequestIdentity(const std::string& previewKey, std::int64_t viewEpoch,
                                        std::int64_t stateEpoch, std::uintptr_t stateAddress);

// What one preview view shows.
enum class AssetPreviewDisplay { symbol, placeholder, image };
// An unavailable preview is never pending, so it falls to the symbol.
AssetPreviewDisplay assetPreviewDisplay(bool previewEnabled, bool hasImage, bool pending);

// A corner radius above 7 draws the large layout.
inline bool assetPreviewLargeLayout(double cornerRadius) { return cornerRadius > 7; }

// The fields of one project asset's picture. `symbol` is the browser's
// symbol for the asset (its class type's, else its own kind's); `tintKind`
// is the kind its tint and preview support are read from.
struct ProjectAssetPreviewSpec {
    // A script is shown as its opening lines, not as a picture.
    bool script = false;
    std::string tintKind;
    std::string previewKey;
    std::string stateKey;
    AssetPreviewQuery query;
    std::string systemName;
    bool previewEnabled = false;
    std::int64_t refreshEpoch = 0;
    bool persistToDisk = true;
};
ProjectAssetPreviewSpec projectAssetPreviewSpec(const ProjectAssetItem& asset, bool previewEnabled,
                                                const std::string& scopePrefix, const std::string& cacheKey,
                                                std::int64_t composedRefreshEpoch, std::string symbol);

// The text state's key of a script's opening lines.
std::string scriptAssetPreviewKey(const ProjectAssetItem& asset, const std::string& scopePrefix);

}  // namespace tovel::editor

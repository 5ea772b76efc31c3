#pragma once

// The orders of the editor's asset and store lists and the keyed indexes
// built from them. Every sort is stable: records that compare equal keep
// their input order, and no order has a secondary key.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// Name order: localized, case-insensitive, digits as characters.
bool assetNameComesBefore(const UsdAsset& a, const UsdAsset& b);
bool storeItemNameComesBefore(const StoreCatalogItem& a, const StoreCatalogItem& b);
// Standard name order: as a file browser sorts (digit runs by value).
bool assetStandardNameComesBefore(const UsdAsset& a, const UsdAsset& b);

void sortAssetsByName(std::vector<UsdAsset>& assets);
void sortAssetsByStandardName(std::vector<UsdAsset>& assets);
void sortStoreItemsByName(std::vector<StoreCatalogItem>& items);

// Sequence order of records carrying an unsigned `sequence` (the pending
// optimistic insertions replayed after a refresh).
template <class Record>
void sortBySequence(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.sequence < b.sequence; });
}

// The stage's material assets (kind "material" in any letter case) in name
// order.
std::vector<UsdAsset> materialAssets(const std::vector<UsdAsset>& assets);
// The assets offered as textures (kind "texture" or "image" in any letter
// case) in standard name order.
std::vector<UsdAsset> textureChoices(const std::vector<UsdAsset>& assets);

// Keyed indexes. Where two records share a key the first one in the list is
// indexed and later ones are dropped, so a repeated key never ends the
// program and every index agrees on which record a key names.
std::map<std::string, UsdAsset> assetsByPath(const std::vector<UsdAsset>& ordered);
std::map<std::string, StoreCatalogItem> storeItemsByURI(const std::vector<StoreCatalogItem>& ordered);

}  // namespace tovel::editor

/*
 * Orders copies of asset and store records by name and builds the filtered lists and keyed indexes
 * made from them. Each sort passes one of the three comparison functions to std::stable_sort, so a
 * comparator returns false for equal names. The two choice lists filter first and then sort their
 * own copies, leaving the input as it was. The index builders don't sort: where a key repeats, the
 * caller's order decides which record is kept.
 */
#include "apps/usd_editor/records/asset_orderings.hpp"

#include <algorithm>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

bool kind_lowercased_is(const UsdAsset& asset, std::string_view word) {
  // The kind words tested are ASCII; caseless matching of the kind is what
  // lower-casing it before the test amounts to.
  return caseInsensitiveEqual(asset.kind, word);
}

}  // namespace

bool assetNameComesBefore(const UsdAsset& a, const UsdAsset& b) {
  return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
}

bool storeItemNameComesBefore(const StoreCatalogItem& a, const StoreCatalogItem& b) {
  return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
}

bool assetStandardNameComesBefore(const UsdAsset& a, const UsdAsset& b) {
  return localizedStandardCompare(a.name, b.name) < 0;
}

void sortAssetsByName(std::vector<UsdAsset>& assets) {
  std::stable_sort(assets.begin(), assets.end(), assetNameComesBefore);
}

void sortAssetsByStandardName(std::vector<UsdAsset>& assets) {
  std::stable_sort(assets.begin(), assets.end(), assetStandardNameComesBefore);
}

void sortStoreItemsByName(std::vector<StoreCatalogItem>& items) {
  std::stable_sort(items.begin(), items.end(), storeItemNameComesBefore);
}

// Copies are sorted, not references, so the result stays valid after the input list changes. No
// match gives an empty list.
std::vector<UsdAsset> materialAssets(const std::vector<UsdAsset>& assets) {
  std::vector<UsdAsset> materials;
  std::copy_if(assets.begin(), assets.end(), std::back_inserter(materials),
               [](const UsdAsset& asset) { return kind_lowercased_is(asset, "material"); });
  sortAssetsByName(materials);
  return materials;
}

std::vector<UsdAsset> textureChoices(const std::vector<UsdAsset>& assets) {
  std::vector<UsdAsset> textures;
  // The lambda tests both kinds in one pass, so textures and images end up interleaved by name,
  // not grouped by kind.
  std::copy_if(assets.begin(), assets.end(), std::back_inserter(textures), [](const UsdAsset& asset) {
    return kind_lowercased_is(asset, "texture") || kind_lowercased_is(asset, "image");
  });
  sortAssetsByStandardName(textures);
  return textures;
}

std::map<std::string, UsdAsset> assetsByPath(const std::vector<UsdAsset>& ordered) {
  std::map<std::string, UsdAsset> index;
  for (const UsdAsset& asset : ordered) index.emplace(asset.path, asset);  // emplace keeps the first
  return index;
}

std::map<std::string, StoreCatalogItem> storeItemsByURI(const std::vector<StoreCatalogItem>& ordered) {
  std::map<std::string, StoreCatalogItem> index;
  // As with asset paths, a repeated uri leaves the earlier item in place.
  for (const StoreCatalogItem& item : ordered) index.emplace(item.uri, item);
  return index;
}

}  // namespace tovel::editor

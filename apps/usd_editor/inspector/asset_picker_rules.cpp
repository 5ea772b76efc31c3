/*
 * Narrows a document's assets to those that can fill a pointer, and traces a scene asset back to
 * its project file or Store item. projectPickerCandidates() filters, then sorts, then indexes, and
 * the two link lookups read those indexes. The lists and maps hold addresses of elements in the
 * caller's vectors, so changing those vectors can leave the result dangling.
 */
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"

#include <algorithm>
#include <utility>

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isTextureWord(std::string_view kind) { return kind == "texture" || kind == "image"; }
bool isSoundWord(std::string_view kind) { return kind == "sound" || kind == "audio"; }

// Sorted by name with one collation key per record, stable for equal names.
template <typename Record>
void sortByName(std::vector<const Record*>& records) {
    std::vector<std::pair<CaseInsensitiveSortKey, const Record*>> keyed;
    keyed.reserve(records.size());
    for (const Record* record : records) keyed.emplace_back(CaseInsensitiveSortKey(record->name), record);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (std::size_t i = 0; i < keyed.size(); ++i) records[i] = keyed[i].second;
}

constexpr std::string_view kStoreURIPrefix = "tovel-store://";

}  // namespace

// Sound, font and texture words ignore `store`: "Image" gives "photo" either way. An empty kind
// falls through to the last line like an unknown one.
std::string assetPointerIcon(std::string_view kind, bool store) {
    const std::string lower = path_text::asciiLowercased(kind);
    if (lower == "material") return store ? "paintbrush.fill" : "paintbrush";
    if (isSoundWord(lower)) return "waveform";
    if (lower == "mesh") return store ? "shippingbox.fill" : "shippingbox";
    if (lower == "font") return "textformat";
    if (isTextureWord(lower)) return "photo";
    return store ? "bag.fill" : "doc";
}

// Brings differently written paths to one form so that they can be compared as map keys. For
// example "..\..\Game\Assets\Tex\wood.png" becomes "../../Game/Assets/Tex/wood.png", loses both
// "../", and is cut to "Assets/Tex/wood.png". Letter case is kept.
std::string normalizedPickerAssetPath(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    // The view only moves its start within the local `text`, so each return has to copy it into a
    // new string.
    std::string_view view(text);
    while (view.substr(0, 3) == "../") view.remove_prefix(3);
    if (view.substr(0, 2) == "./") view.remove_prefix(2);
    // The slash in front is part of the match, so "Assets/a.png" is not found here and passes
    // through unchanged, already in the wanted form.
    if (const auto found = view.rfind("/Assets/"); found != std::string_view::npos) {
        return std::string(view.substr(found + 1));
    }
    if (view.substr(0, 1) == "/") view.remove_prefix(1);
    return std::string(view);
}

// A kind without a rule here matches no project file, even one of the same kind word;
// assetKindMatchesPointerKind() would accept equal words.
bool projectAssetMatchesPointerKind(const ProjectAssetItem& asset, std::string_view pointerKind) {
    const std::string kind = path_text::asciiLowercased(pointerKind);
    if (kind == "material") {
        // Abstract materials and those without an asset path are not offered. The descriptor and
        // path are tested before they are dereferenced, so keep this order.
        return asset.descriptor && asset.descriptor->assetType == "material" && !asset.descriptor->abstract &&
               asset.assetPath && !asset.assetPath->empty();
    }
    if (kind == "mesh") return asset.kind == "Mesh";
    if (isSoundWord(kind)) return isAudio(asset);
    // The extension counts as well as the kind: "Fonts/Title.TTF" is accepted whatever its kind
    // says, because the path is lowercased first.
    if (kind == "font") {
        const std::string path = path_text::asciiLowercased(asset.path);
        return asset.kind == "Font" || endsWith(path, ".ttf") || endsWith(path, ".otf");
    }
    if (isTextureWord(kind)) return isImage(asset);
    return false;
}

// "Image" fits a "texture" pointer, while "mesh" fits only "mesh". Two empty kinds are equal and
// so match.
bool assetKindMatchesPointerKind(std::string_view entryKind, std::string_view pointerKind) {
    const std::string entry = path_text::asciiLowercased(entryKind);
    const std::string pointer = path_text::asciiLowercased(pointerKind);
    return entry == pointer || (isTextureWord(pointer) && isTextureWord(entry)) ||
           (isSoundWord(pointer) && isSoundWord(entry));
}

// The source goes through the same normalisation as the keys. The index holds only files that fit
// the current pointer kind, so a source file of another kind gives null.
const ProjectAssetItem* ProjectPickerCandidates::linkedProjectAsset(const UsdAsset& asset) const {
    const auto found = projectByNormalizedPath.find(normalizedPickerAssetPath(asset.source));
    return found == projectByNormalizedPath.end() ? nullptr : found->second;
}

const StoreCatalogItem* ProjectPickerCandidates::linkedStoreItem(const UsdAsset& asset) const {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. An empty URI returns here.
    if (asset.storeURI.rfind(kStoreURIPrefix, 0) != 0) return nullptr;
    const auto found = storeByURI.find(asset.storeURI);
    return found == storeByURI.end() ? nullptr : found->second;
}

ProjectPickerCandidates projectPickerCandidates(const std::vector<UsdAsset>& stageAssets,
                                                const EditorClientDocumentSnapshot& snapshot,
                                                std::string_view pointerKind) {
    ProjectPickerCandidates result;
    for (const UsdAsset& asset : stageAssets) {
        if (assetKindMatchesPointerKind(asset.kind, pointerKind)) result.scene.push_back(&asset);
    }
    for (const ProjectAssetItem& asset : snapshot.projectAssets) {
        if (projectAssetMatchesPointerKind(asset, pointerKind)) result.project.push_back(&asset);
    }
    sortByName(result.scene);
    sortByName(result.project);
    // Must follow the sort: try_emplace keeps the first entry, so of two files with one normalised
    // path the first by name is linked.
    for (const ProjectAssetItem* asset : result.project) {
        result.projectByNormalizedPath.try_emplace(normalizedPickerAssetPath(asset->path), asset);
    }
    // Store items are indexed whatever their kind, so a scene asset's link is found even when the
    // item itself would not be offered for this pointer.
    for (const StoreCatalogItem& item : snapshot.sortedStoreItems) result.storeByURI.try_emplace(item.uri, &item);
    return result;
}

std::vector<const StoreCatalogItem*> storePickerCandidates(const EditorClientDocumentSnapshot& snapshot,
                                                           std::string_view pointerKind) {
    std::vector<const StoreCatalogItem*> items;
    for (const StoreCatalogItem& item : snapshot.sortedStoreItems) {
        if (assetKindMatchesPointerKind(item.kind, pointerKind)) items.push_back(&item);
    }
    return items;
}

std::string emptyProjectPickerText(std::string_view kind) { return "No " + std::string(kind) + " assets in this project"; }
std::string emptyStorePickerText(std::string_view kind) { return "No Store " + std::string(kind) + " previews"; }

std::string scenePickValue(const UsdAsset& asset) { return asset.path.empty() ? asset.source : asset.path; }

}  // namespace tovel::editor

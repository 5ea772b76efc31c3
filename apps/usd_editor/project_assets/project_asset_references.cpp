/*
 * Chooses the hover bounds for a payload by trying the material cases before the prepared bounds.
 * A material is applied to the prim under the pointer, so it gets target-only bounds even if
 * bounds were prepared for its path. A payload that matches nothing gets default-constructed
 * bounds.
 */
#include "apps/usd_editor/project_assets/project_asset_references.hpp"

#include <string_view>

#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

EditorViewportDropBounds targetOnlyBounds() {
    EditorViewportDropBounds bounds;
    bounds.targetOnly = true;
    return bounds;
}

}  // namespace

EditorViewportDropBounds viewportDropBounds(const std::string& payload, const EditorClientDocumentSnapshot& snapshot) {
    const std::string trimmed(trimmedWhitespace(payload));
    if (startsWith(trimmed, "tovel-material:")) return targetOnlyBounds();
    if (startsWith(trimmed, "tovel-store:")) {
        // The prefix "tovel-store:" is 12 characters long. An item missing from the snapshot falls
        // through with its prefix still on, and the whole text is then tried as a path key.
        const auto item = snapshot.storeItemsByURI.find(trimmed.substr(12));
        if (item != snapshot.storeItemsByURI.end()) {
            if (caseInsensitiveEqual(item->second.kind, "material")) return targetOnlyBounds();
            return storeItemDropBounds(item->second);
        }
    }
    std::string key = trimmed;
    if (startsWith(key, "tovel-asset:")) {
        // The offsets must equal the prefix lengths: 12 for "tovel-asset:" and 20 for
        // "tovel-project-asset:".
        key = key.substr(12);
    } else if (startsWith(key, "tovel-project-asset:")) {
        key = key.substr(20);
    }
    if (snapshot.materialAssetsByPath.count(key) != 0) return targetOnlyBounds();
    const auto asset = snapshot.projectAssetsByPath.find(key);
    if (asset != snapshot.projectAssetsByPath.end() && caseInsensitiveEqual(asset->second.kind, "material")) {
        return targetOnlyBounds();
    }
    const auto bounds = snapshot.projectAssetDropBoundsByPath.find(key);
    if (bounds != snapshot.projectAssetDropBoundsByPath.end()) return bounds->second;
    return {};
}

}  // namespace tovel::editor

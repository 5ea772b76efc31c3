#include "apps/usd_editor/app/focus/focus_scenes.hpp"

#include <algorithm>
#include <cctype>

#include "apps/usd_editor/model/project_asset_kinds.hpp"

namespace tovel::editor {
namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The asset class rules as far as they decide prefab for an item of kind
// "USD": a descriptor names the class outright; otherwise the image, audio,
// font and model tests come before the "USD" kind.
bool isPrefabClass(const ProjectAssetItem& item) {
    if (item.descriptor) return item.descriptor->assetType == "prefab";
    const std::string path = lowercase(item.path);
    if (isImage(item) || isAudio(item) || item.kind == "Font") return false;
    if (endsWith(path, ".ttf") || endsWith(path, ".otf")) return false;
    if (isModel(item)) return false;
    const std::string kind = lowercase(item.kind);
    if (kind == "script" || endsWith(path, ".lua") || kind == "animation" || kind == "material") return false;
    return item.kind == "USD" || isUsdPackage(item);
}

}  // namespace

std::vector<ProjectAssetItem> focusScenes(const std::vector<ProjectAssetItem>& projectAssets) {
    std::vector<ProjectAssetItem> scenes;
    for (const ProjectAssetItem& item : projectAssets) {
        if (item.kind != "USD" || !isPrefabClass(item)) continue;
        if (!endsWith(lowercase(item.path), ".usda")) continue;
        scenes.push_back(item);
    }
    sortProjectAssetsByName(scenes);
    return scenes;
}

bool isCurrentFocusScene(const std::string& scenePath, const ProjectAssetItem& item) {
    if (endsWith(scenePath, "/" + item.path)) return true;
    std::string last = scenePath;
    std::size_t end = scenePath.size();
    // The last non-empty component; the whole text when there is none.
    while (end > 0 && scenePath[end - 1] == '/') --end;
    if (end > 0) {
        const std::size_t slash = scenePath.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        last = scenePath.substr(begin, end - begin);
    }
    return last == item.name;
}

}  // namespace tovel::editor

/*
 * Answers questions about asset classes from the lists passed in, keeping no state between calls.
 * Descriptors name their base by identifier, so the inheritance walks first index a list by
 * identifier and then follow base identifiers, with a visited set that ends the walk on a cycle.
 * Assets without a descriptor get their type inferred from kind and path, and that type feeds the
 * class lists and the inheritance rows. The rows form one flat depth-first list; the functions
 * after it read the tree back from row order and depth alone, so they depend on that order being
 * kept.
 */
#include "apps/usd_editor/model/catalog/asset_classes.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

// Plain range checks keep the result independent of the locale. Bytes of 0x80 and above never
// match, so no part of a multi-byte scalar passes.
bool asciiWordCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
// A byte that starts a UTF-8 scalar (not a continuation byte).
bool startsScalar(unsigned char c) { return (c & 0xC0) != 0x80; }

// A folder or file part keeps its length: every other scalar becomes "_".
std::string sanitizePathComponent(std::string_view part, bool stripsUsdExtension) {
    // With the extension stripped, "Box.usda" gives "Box" and ".usd" gives "Asset", since nothing
    // is left of it. A part that would start with a digit gains a leading "_", so "2x" becomes
    // "_2x" and is one longer than its source.
    std::string text(part);
    if (stripsUsdExtension) {
        const std::size_t dot = text.rfind('.');
        if (dot != std::string::npos) {
            const std::string_view extension = std::string_view(text).substr(dot + 1);
            // The match is case-sensitive: "Box.USD" keeps its extension and comes out as
            // "Box_USD".
            if (extension == "usd" || extension == "usda" || extension == "usdc") text.resize(dot);
        }
    }
    if (text.empty()) text = "Asset";
    std::string out;
    out.reserve(text.size());
    // Works on bytes but counts scalars: the first byte of a multi-byte scalar yields the "_" and
    // its continuation bytes yield nothing, so "a é" becomes "a__".
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (asciiWordCharacter(byte)) out += c;
        else if (startsScalar(byte)) out += '_';
    }
    // Stray continuation bytes (text that is not UTF-8) start no scalar and
    // leave nothing; the part still becomes a valid prim name.
    if (out.empty() || asciiDigit(out.front())) out.insert(out.begin(), '_');
    return out;
}

// A prim name is compacted: other scalars vanish.
std::string sanitizeCatalogPrimName(std::string_view name) {
    // "My Chair" gives "MyChair" and "3d" gives "_3d"; a name with no usable character at all
    // gives "_".
    std::string out;
    for (const char c : name) {
        if (asciiWordCharacter(static_cast<unsigned char>(c))) out += c;
    }
    if (out.empty() || asciiDigit(out.front())) out.insert(out.begin(), '_');
    return out;
}

// The result points into the descriptor's settings, so it holds only while the descriptor is alive
// and its settings are unchanged. When a name is listed twice the first entry counts.
const ProjectAssetDescriptorSetting* findSetting(const ProjectAssetDescriptorInfo& descriptor,
                                                 std::string_view property) {
    for (const ProjectAssetDescriptorSetting& setting : descriptor.settings) {
        if (setting.name == property) return &setting;
    }
    return nullptr;
}

// Descriptors by identifier; the first listing of an identifier stands for
// it, or the last when `lastWins`.
std::unordered_map<std::string_view, const ProjectAssetDescriptorInfo*> descriptorsByIdentifier(
    const std::vector<ProjectAssetItem>& assets, bool lastWins) {
    // Keys and values refer to the descriptors inside `assets`, so the index must not outlive that
    // vector or be used after it changes. Assets without a descriptor are left out.
    std::unordered_map<std::string_view, const ProjectAssetDescriptorInfo*> index;
    index.reserve(assets.size());
    for (const ProjectAssetItem& asset : assets) {
        if (!asset.descriptor) continue;
        if (lastWins) index.insert_or_assign(asset.descriptor->identifier, &*asset.descriptor);
        else index.try_emplace(asset.descriptor->identifier, &*asset.descriptor);
    }
    return index;
}

bool isMaterialDescriptor(const ProjectAssetItem& asset) {
    return asset.descriptor && asset.descriptor->assetType == "material";
}

struct MaterialKey {
    std::string_view key;
    std::string_view viewportName;
    std::string_view defaultValue;
};

// One row per known material property: the descriptor key, the name the viewport uses for it and
// the default as text. The texture rows have an empty default, which reads the same as the result
// for an unknown key.
constexpr MaterialKey kMaterialKeys[] = {
    {"tovel:shaderModel", "shaderModel", "pbr"},
    {"tovel:baseColor", "baseColor", "0.15,0.55,1"},
    {"tovel:roughness", "roughness", "0.55"},
    {"tovel:metallic", "metallic", "0"},
    {"tovel:baseColorTexture", "baseColorTexture", ""},
    {"tovel:normalTexture", "normalTexture", ""},
    {"tovel:roughnessTexture", "roughnessTexture", ""},
    {"tovel:metallicTexture", "metallicTexture", ""},
    {"tovel:emissiveTexture", "emissiveTexture", ""},
};

const MaterialKey* materialKey(std::string_view key) {
    for (const MaterialKey& entry : kMaterialKeys) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

std::string lowercased(std::string_view text) { return path_text::asciiLowercased(text); }

// Backslashes become slashes and every leading "./" goes.
std::string normalisedAssetPath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    // `start` never passes the end, and compare accepts a position equal to the size, so "./"
    // alone ends as an empty path instead of throwing.
    std::size_t start = 0;
    while (out.compare(start, 2, "./") == 0) start += 2;
    return out.substr(start);
}

// The path without the extension of its last component.
std::string withoutExtension(std::string_view path) {
    // A dot before the last slash belongs to a folder: "v1.2/chair" stays whole, while
    // "v1.2/chair.usda" loses ".usda".
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(path);
    return std::string(path.substr(0, dot));
}

// Reorders the pointers in place; items whose names compare equal keep their incoming order, which
// for the callers here is catalog order.
void stableSortByName(std::vector<const ProjectAssetItem*>& items) {
    if (items.size() < 2) return;
    // Keys made once per name: a large family compares keys, not texts.
    std::vector<std::pair<CaseInsensitiveSortKey, const ProjectAssetItem*>> keyed;
    keyed.reserve(items.size());
    for (const ProjectAssetItem* item : items) keyed.emplace_back(CaseInsensitiveSortKey(item->name), item);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (std::size_t at = 0; at < items.size(); ++at) items[at] = keyed[at].second;
}

}  // namespace

// Builds the prim path from the layer's location and its default prim: "assets\2x.usda" with "My
// Chair" gives "/World/TovelAssets/Classes/assets/_2x/MyChair". Backslashes count as separators,
// and a USD extension is stripped from every component, folders included.
std::string projectAssetDescriptorCatalogPath(std::string_view uri, std::string_view defaultPrimName) {
    std::string normalised(uri);
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    std::string path = "/World/TovelAssets/Classes";
    std::size_t start = 0;
    // The bound is inclusive so that the last component ends the loop by moving `start` to one
    // past the size. Leading, doubled and trailing slashes make empty components, which the length
    // check drops; without it each would turn into "Asset".
    while (start <= normalised.size()) {
        std::size_t slash = normalised.find('/', start);
        if (slash == std::string::npos) slash = normalised.size();
        if (slash > start) path += "/" + sanitizePathComponent(std::string_view(normalised).substr(start, slash - start), true);
        start = slash + 1;
    }
    return path + "/" + sanitizeCatalogPrimName(defaultPrimName);
}

// Looks for the value the class would have without its own opinion: the descriptor's own entry is
// never returned directly, only used to choose where the walk starts. The result is a copy of the
// nearest ancestor's setting, whether or not that ancestor authored it locally.
std::optional<ProjectAssetDescriptorSetting> inheritedProjectAssetDescriptorSetting(
    const ProjectAssetDescriptorInfo& descriptor, std::string_view property,
    const std::vector<ProjectAssetItem>& assets) {
    const auto index = descriptorsByIdentifier(assets, false);
    const ProjectAssetDescriptorSetting* own = findSetting(descriptor, property);
    // When the own entry names the class it was inherited from, the walk jumps straight there;
    // otherwise it starts at the direct base.
    std::string_view current =
        own != nullptr && !own->inheritedFromIdentifier.empty() ? own->inheritedFromIdentifier : descriptor.baseIdentifier;
    std::unordered_set<std::string_view> visited;
    // An empty identifier marks the top of a chain. Failure to insert means the class was already
    // searched, so A based on B based on A stops after both instead of looping.
    while (!current.empty() && visited.insert(current).second) {
        const auto found = index.find(current);
        // A base that is not in the list breaks the chain: nothing above it can be reached, so the
        // caller gets no value.
        if (found == index.end()) return std::nullopt;
        if (const ProjectAssetDescriptorSetting* setting = findSetting(*found->second, property)) return *setting;
        current = found->second->baseIdentifier;
    }
    return std::nullopt;
}

// Shows a setting as it will look once a pending edit lands. No intent means the catalog's state
// stands; an intent with a value sets it locally; an intent without a value removes the local
// opinion, and the display must then find what shows through.
ProjectAssetDescriptorSettingPresentation projectAssetDescriptorSettingPresentation(
    const ProjectAssetItem& asset, const std::vector<ProjectAssetItem>& assets, std::string_view property,
    std::string_view defaultValue, const std::optional<ProjectAssetDescriptorSettingIntent>& intent) {
    const ProjectAssetDescriptorSettingPresentation fallback{std::string(defaultValue), false, false, ""};
    if (!asset.descriptor) return fallback;
    const ProjectAssetDescriptorSetting* local = findSetting(*asset.descriptor, property);
    if (!intent) {
        if (local == nullptr) return fallback;
        return {local->value, true, local->authoredLocally, local->strongestLayerIdentifier};
    }
    if (intent->value) return {*intent->value, true, true, asset.descriptor->uri};
    // A removal changes nothing when the value was not authored here, so the composed value stays.
    // Only a locally authored value has to be replaced by an ancestor's, or by the default when no
    // ancestor has one.
    if (local != nullptr && !local->authoredLocally) return {local->value, true, false, local->strongestLayerIdentifier};
    if (const auto inherited = inheritedProjectAssetDescriptorSetting(*asset.descriptor, property, assets)) {
        return {inherited->value, true, false, inherited->strongestLayerIdentifier};
    }
    return fallback;
}

// Tells whether `child` may take `base` as its base class. Both need descriptors of the same type,
// and a base the child already has is refused as no change.
bool projectAssetCanAssignInheritance(const ProjectAssetItem& child, const ProjectAssetItem& base,
                                      const std::vector<ProjectAssetItem>& assets) {
    if (child.path == base.path) return false;
    if (!child.descriptor || !base.descriptor) return false;
    if (child.descriptor->assetType != base.descriptor->assetType) return false;
    if (child.descriptor->baseIdentifier == base.descriptor->identifier) return false;
    // Here the last listing of a repeated identifier counts, unlike in the other walks, which use
    // the first.
    const auto index = descriptorsByIdentifier(assets, true);
    std::unordered_set<std::string_view> visited;
    std::string_view current = base.descriptor->identifier;
    // Climbs from the proposed base. Meeting the child on the way means the base already derives
    // from it and the assignment would close a loop: with C based on B and B on A, A cannot take
    // C. The first step also refuses two assets that share an identifier. A base missing from the
    // list ends the climb and allows the assignment.
    while (!current.empty() && visited.insert(current).second) {
        if (current == child.descriptor->identifier) return false;
        const auto found = index.find(current);
        current = found == index.end() ? std::string_view() : std::string_view(found->second->baseIdentifier);
    }
    return true;
}

// Lists the properties that apply to a shader model, compared trimmed and in lower case, so "
// Unlit " counts as "unlit". An unrecognised or empty model falls through to the full list, the
// same one "pbr" gets. The order of the keys is part of the result.
std::vector<std::string> materialDescriptorVisibleProperties(std::string_view shaderModel) {
    std::vector<std::string> keys{"tovel:shaderModel", "tovel:baseColor", "tovel:baseColorTexture",
                                  "tovel:emissiveTexture"};
    const std::string model = lowercased(trimmedWhitespace(shaderModel));
    if (model == "unlit") return keys;
    if (model == "lit" || model == "toon") {
        keys.insert(keys.end(), {"tovel:roughness", "tovel:normalTexture", "tovel:roughnessTexture"});
        return keys;
    }
    keys.insert(keys.end(), {"tovel:roughness", "tovel:metallic", "tovel:normalTexture", "tovel:roughnessTexture",
                             "tovel:metallicTexture"});
    return keys;
}

std::optional<std::string> materialDescriptorViewportPropertyName(std::string_view key) {
    const MaterialKey* entry = materialKey(key);
    if (entry == nullptr) return std::nullopt;
    return std::string(entry->viewportName);
}

std::string materialDescriptorDefaultValue(std::string_view key) {
    const MaterialKey* entry = materialKey(key);
    return entry == nullptr ? std::string() : std::string(entry->defaultValue);
}

// Finds the stage paths to refresh when `property` is edited on `asset`: the class itself and each
// concrete material that takes the value from it through its bases. An abstract class gives no
// target of its own, but it stays in the index, so the walk still passes through it to reach the
// edited class.
std::vector<std::string> materialDescriptorViewportTargetPaths(const ProjectAssetItem& asset,
                                                               const std::vector<ProjectAssetItem>& assets,
                                                               std::string_view property) {
    if (!isMaterialDescriptor(asset)) return {};
    const std::string& edited = asset.descriptor->identifier;
    const auto index = descriptorsByIdentifier(assets, false);
    std::vector<std::string> targets;
    for (const ProjectAssetItem& candidate : assets) {
        if (!isMaterialDescriptor(candidate) || candidate.descriptor->abstract || !candidate.assetPath) continue;
        const std::string_view entity = trimmedWhitespace(*candidate.assetPath);
        if (entity.empty()) continue;
        bool taken = candidate.descriptor->identifier == edited;
        std::unordered_set<std::string_view> visited;
        std::string_view current = candidate.descriptor->identifier;
        while (!taken && !current.empty() && visited.insert(current).second) {
            const auto found = index.find(current);
            if (found == index.end()) break;
            // Tested before the authored check below, because the edited class usually authors the
            // property itself, and that must not stop the match.
            if (found->second->identifier == edited) {
                taken = true;
                break;
            }
            // A class on the way that authors the setting itself keeps it.
            const ProjectAssetDescriptorSetting* setting = findSetting(*found->second, property);
            // With C based on B and B on the edited A, a local roughness on B shields both B and C
            // from A's roughness, while an edit of A's base color still reaches them if neither
            // authors one.
            if (setting != nullptr && setting->authoredLocally) break;
            current = found->second->baseIdentifier;
        }
        if (taken) targets.emplace_back(entity);
    }
    std::sort(targets.begin(), targets.end());
    return targets;
}

bool isConcreteMaterialClass(const ProjectAssetItem& asset) {
    return isMaterialDescriptor(asset) && !asset.descriptor->abstract;
}

// The descriptor's own asset path wins when it is not blank and is returned trimmed. The stage
// asset is a fallback and counts only when its kind is material in any letter case and its path is
// not empty.
std::optional<std::string> projectAssetMaterialBindingPath(const ProjectAssetItem& asset,
                                                           const std::optional<UsdAsset>& stageAsset) {
    if (!isConcreteMaterialClass(asset)) return std::nullopt;
    if (asset.assetPath && !blank(*asset.assetPath)) return std::string(trimmedWhitespace(*asset.assetPath));
    if (stageAsset && lowercased(stageAsset->kind) == "material" && !stageAsset->path.empty()) return stageAsset->path;
    return std::nullopt;
}

// A descriptor settles the type alone; its kind and path are not consulted even when its type text
// is not recognised. Without one the first matching test wins, so the order matters: an asset that
// passes the image test is a texture whatever its kind says, and USD comes last, as a prefab.
std::optional<ProjectAssetClassType> projectAssetClassType(const ProjectAssetItem& asset) {
    if (asset.descriptor) return projectAssetClassTypeFromRaw(asset.descriptor->assetType);
    const std::string path = lowercased(asset.path);
    const std::string kind = lowercased(asset.kind);
    if (isImage(asset)) return ProjectAssetClassType::texture;
    if (isAudio(asset)) return ProjectAssetClassType::sound;
    if (asset.kind == "Font" || path.ends_with(".ttf") || path.ends_with(".otf")) return ProjectAssetClassType::font;
    if (isModel(asset)) return ProjectAssetClassType::mesh;
    if (kind == "script" || path.ends_with(".lua")) return ProjectAssetClassType::script;
    if (kind == "animation") return ProjectAssetClassType::animation;
    if (kind == "material") return ProjectAssetClassType::material;
    if (asset.kind == "USD" || isUsdPackage(asset)) return ProjectAssetClassType::prefab;
    return std::nullopt;
}

// Collects the USD layers that look like class layers but have no descriptor yet, so that callers
// can avoid listing them as prefabs. The returned paths keep their original spelling; only the
// comparison is normalised and lowercased.
std::set<std::string> unresolvedProjectAssetDescriptorLayerPaths(const std::vector<ProjectAssetItem>& assets) {
    std::unordered_set<std::string> stems;
    for (const ProjectAssetItem& asset : assets) {
        // Only typed files that are not USD supply stems. Were USD layers let in, each would match
        // its own stem and be reported unresolved.
        if (asset.kind == "USD" || isUsdPackage(asset) || !projectAssetClassType(asset)) continue;
        stems.insert(lowercased(withoutExtension(normalisedAssetPath(asset.path))));
    }
    std::set<std::string> unresolved;
    for (const ProjectAssetItem& asset : assets) {
        if (asset.descriptor || asset.kind != "USD") continue;
        // "Assets/Door.lua" leaves the stem "assets/door", so ".\assets\door.usda" counts as
        // unresolved beside it. Layers under the two class folders count without such a neighbour.
        const std::string normalised = lowercased(normalisedAssetPath(asset.path));
        if (normalised.starts_with("assets/classes/") || normalised.starts_with("assets/variants/") ||
            stems.count(withoutExtension(normalised)) != 0) {
            unresolved.insert(asset.path);
        }
    }
    return unresolved;
}

// Lists the classes of one type, those with a descriptor first and the inferred ones after, each
// group in catalog order followed by pending order. A pending asset whose path the catalog holds
// is dropped in favour of the catalog's entry. Unresolved layers are worked out over both lists
// together, so a pending file can also hide a catalog layer with the same stem.
std::vector<ProjectAssetItem> projectAssets(ProjectAssetClassType type, const std::vector<ProjectAssetItem>& catalog,
                                            const std::vector<ProjectAssetItem>& pendingAssets) {
    std::vector<ProjectAssetItem> combined = catalog;
    std::unordered_set<std::string_view> listed;
    for (const ProjectAssetItem& asset : catalog) listed.insert(asset.path);
    for (const ProjectAssetItem& pending : pendingAssets) {
        if (listed.count(pending.path) != 0) continue;
        combined.push_back(pending);
        listed.insert(combined.back().path);
    }
    // `listed` views into `combined`, which must not move from here on.
    const std::set<std::string> unresolved = unresolvedProjectAssetDescriptorLayerPaths(combined);
    const std::string_view raw = rawValue(type);
    std::vector<ProjectAssetItem> explicitClasses;
    std::vector<ProjectAssetItem> inferred;
    for (const ProjectAssetItem& asset : combined) {
        if (asset.descriptor) {
            if (asset.descriptor->assetType == raw) explicitClasses.push_back(asset);
        } else if (unresolved.count(asset.path) == 0 && projectAssetClassType(asset) == type) {
            inferred.push_back(asset);
        }
    }
    explicitClasses.insert(explicitClasses.end(), std::make_move_iterator(inferred.begin()),
                           std::make_move_iterator(inferred.end()));
    return explicitClasses;
}

// Lays out one type's inheritance tree as rows in depth-first order, siblings by name. Files
// without a descriptor come first at depth 0, each followed by the classes based on that file;
// then come the root classes with their subtrees, and last whatever was not reached. No asset type
// gives no rows.
std::vector<ProjectAssetInheritanceRow> projectAssetInheritanceRows(const std::vector<ProjectAssetItem>& assets,
                                                                    std::optional<ProjectAssetClassType> assetType,
                                                                    bool /*includesTypeRoots*/) {
    std::vector<ProjectAssetInheritanceRow> rows;
    if (!assetType) return rows;
    const std::string_view raw = rawValue(*assetType);
    std::vector<const ProjectAssetItem*> typed;
    std::unordered_set<std::string_view> sourcePaths;
    std::unordered_map<std::string_view, const ProjectAssetItem*> byIdentifier;
    for (const ProjectAssetItem& asset : assets) {
        if (!asset.descriptor) continue;
        if (asset.descriptor->assetType == raw) typed.push_back(&asset);
        // Gathered from descriptors of every type: a file that is the source of some class is
        // represented by that class and gets no row of its own.
        if (asset.descriptor->sourceAssetPath && !asset.descriptor->sourceAssetPath->empty()) {
            sourcePaths.insert(*asset.descriptor->sourceAssetPath);
        }
        byIdentifier.try_emplace(asset.descriptor->identifier, &asset);
    }
    std::vector<const ProjectAssetItem*> plain;
    for (const ProjectAssetItem& asset : assets) {
        if (!asset.descriptor && sourcePaths.count(asset.path) == 0 && projectAssetClassType(asset) == assetType) {
            plain.push_back(&asset);
        }
    }
    stableSortByName(plain);
    std::unordered_set<std::string_view> plainPaths;
    for (const ProjectAssetItem* asset : plain) plainPaths.insert(asset->path);
    // The typed classes under each base identifier and under each base file,
    // each list sorted by name once.
    std::unordered_map<std::string_view, std::vector<const ProjectAssetItem*>> childrenByBase;
    std::unordered_map<std::string_view, std::vector<const ProjectAssetItem*>> childrenByFile;
    std::vector<const ProjectAssetItem*> roots;
    for (const ProjectAssetItem* asset : typed) {
        const ProjectAssetDescriptorInfo& descriptor = *asset->descriptor;
        childrenByBase[descriptor.baseIdentifier].push_back(asset);
        if (descriptor.baseAssetPath) childrenByFile[*descriptor.baseAssetPath].push_back(asset);
        bool root = true;
        // A class is not a root when its base is a listed class of the same type, or when its base
        // file has a row above. A base that is missing or of another type leaves it a root, so it
        // still shows at depth 0.
        if (!descriptor.baseIdentifier.empty()) {
            const auto base = byIdentifier.find(descriptor.baseIdentifier);
            if (base != byIdentifier.end() && base->second->descriptor->assetType == raw) root = false;
            else if (!plainPaths.empty() && plainPaths.count(descriptor.baseAssetPath.value_or("")) != 0) root = false;
        }
        if (root) roots.push_back(asset);
    }
    for (auto& [base, children] : childrenByBase) stableSortByName(children);
    for (auto& [file, children] : childrenByFile) stableSortByName(children);
    stableSortByName(roots);

    // Shared by all the subtree walks below, so the first place a class is reached is its only
    // row. A class that has both a listed base file and a listed base class therefore appears
    // under the file, because files are walked first.
    std::unordered_set<std::string_view> visited;
    const auto row = [&](const ProjectAssetItem& asset, int depth) {
        rows.push_back(ProjectAssetInheritanceRow{asset.path, asset.name, depth, asset});
    };
    // Depth-first with an explicit stack: children are pushed in reverse so
    // they come off in name order.
    const auto addSubtree = [&](const ProjectAssetItem* top, int topDepth) {
        std::vector<std::pair<const ProjectAssetItem*, int>> stack{{top, topDepth}};
        while (!stack.empty()) {
            const auto [asset, depth] = stack.back();
            stack.pop_back();
            if (!asset->descriptor || !visited.insert(asset->descriptor->identifier).second) continue;
            row(*asset, depth);
            const auto children = childrenByBase.find(asset->descriptor->identifier);
            // Classes without a base are all filed under the empty key. Without the empty check, a
            // class with an empty identifier would take every one of them as its children.
            if (children == childrenByBase.end() || asset->descriptor->identifier.empty()) continue;
            for (auto child = children->second.rbegin(); child != children->second.rend(); ++child) {
                stack.emplace_back(*child, depth + 1);
            }
        }
    };
    for (const ProjectAssetItem* file : plain) {
        row(*file, 0);
        const auto children = childrenByFile.find(file->path);
        if (children == childrenByFile.end()) continue;
        for (const ProjectAssetItem* child : children->second) addSubtree(child, 1);
    }
    for (const ProjectAssetItem* root : roots) addSubtree(root, 0);
    // Classes on an inheritance cycle have no root above them and are still unvisited here. For A
    // based on B and B on A, the one listed first gets depth 0 and the other depth 1.
    for (const ProjectAssetItem* asset : typed) {
        if (visited.count(asset->descriptor->identifier) == 0) addSubtree(asset, 0);
    }
    return rows;
}

// Depth-first order puts a parent's first child directly after it, so a look at the next row is
// enough. The bound is written as `at + 1` because size() - 1 would wrap around on an empty list.
std::set<std::string> projectAssetInheritanceParentRowIDs(const std::vector<ProjectAssetInheritanceRow>& rows) {
    std::set<std::string> parents;
    for (std::size_t at = 0; at + 1 < rows.size(); ++at) {
        if (rows[at + 1].depth > rows[at].depth) parents.insert(rows[at].id);
    }
    return parents;
}

// Counts descendants at all levels in one pass, leaving out rows that have none. Depths 0, 1, 2, 1
// give 3 for the first row and 1 for the second.
std::map<std::string, int> projectAssetInheritanceDescendantCounts(const std::vector<ProjectAssetInheritanceRow>& rows) {
    struct Pending {
        const std::string* id;
        int depth;
        int count;
    };
    std::map<std::string, int> counts;
    std::vector<Pending> stack;
    // Closing a row hands its count plus one, for the row itself, to the row below it on the
    // stack, which is its parent. A row may close only when a row of the same or lesser depth
    // arrives, or at the end, since until then its count can still grow.
    const auto pop = [&] {
        const Pending top = stack.back();
        stack.pop_back();
        if (top.count > 0) counts[*top.id] = top.count;
        if (!stack.empty()) stack.back().count += top.count + 1;
    };
    for (const ProjectAssetInheritanceRow& row : rows) {
        while (!stack.empty() && stack.back().depth >= row.depth) pop();
        stack.push_back({&row.id, row.depth, 0});
    }
    while (!stack.empty()) pop();
    return counts;
}

// Drops everything under a collapsed row but keeps the row itself. With depths 0, 1, 2, 0 and the
// first row collapsed, the first and last remain.
std::vector<ProjectAssetInheritanceRow> visibleProjectAssetInheritanceRows(
    const std::vector<ProjectAssetInheritanceRow>& rows, const std::set<std::string>& collapsedRowIDs) {
    std::vector<ProjectAssetInheritanceRow> visible;
    std::optional<int> hidingBelow;
    for (const ProjectAssetInheritanceRow& row : rows) {
        if (hidingBelow) {
            // Deeper rows are skipped before their own collapsed state is looked at, so a
            // collapsed row inside a hidden subtree cannot replace the outer depth and end the
            // hiding early.
            if (row.depth > *hidingBelow) continue;
            hidingBelow.reset();
        }
        visible.push_back(row);
        if (collapsedRowIDs.count(row.id) != 0) hidingBelow = row.depth;
    }
    return visible;
}

// Splits the visible rows into blocks for the icon view: a top row with visible rows under it
// forms a group, and neighbouring top rows without any share one loose block. Depths 0, 0, 1, 0
// give a loose block, a group of two and another loose block. A collapsed top row has nothing
// visible under it and so goes with the loose ones.
std::vector<ProjectAssetInheritanceIconBlock> projectAssetInheritanceIconBlocks(
    const std::vector<ProjectAssetInheritanceRow>& rows, const std::set<std::string>& collapsedRowIDs) {
    const std::vector<ProjectAssetInheritanceRow> visible = visibleProjectAssetInheritanceRows(rows, collapsedRowIDs);
    std::vector<ProjectAssetInheritanceIconBlock> blocks;
    if (visible.empty()) return blocks;
    // The smallest visible depth marks the tops, so a list whose rows all start deeper than 0
    // still splits properly.
    int shallowest = visible.front().depth;
    for (const ProjectAssetInheritanceRow& row : visible) shallowest = std::min(shallowest, row.depth);
    std::vector<ProjectAssetInheritanceRow> lone;
    const auto closeLone = [&] {
        if (lone.empty()) return;
        // The braces evaluate left to right, so the id is read from the first row before the rows
        // are moved out. The clear() then puts the moved-from vector into a known empty state for
        // the next run.
        blocks.push_back({"loose:" + lone.front().id, std::nullopt, std::move(lone)});
        lone.clear();
    };
    for (std::size_t start = 0; start < visible.size();) {
        std::size_t end = start + 1;
        while (end < visible.size() && visible[end].depth != shallowest) ++end;
        if (end - start == 1) {
            lone.push_back(visible[start]);
        } else {
            // Loose rows gathered so far must be written out before the group, or the blocks would
            // leave row order.
            closeLone();
            blocks.push_back({"group:" + visible[start].id, visible[start].id,
                              std::vector<ProjectAssetInheritanceRow>(visible.begin() + static_cast<std::ptrdiff_t>(start),
                                                                      visible.begin() + static_cast<std::ptrdiff_t>(end))});
        }
        start = end;
    }
    closeLone();
    return blocks;
}

// Searches backwards for the nearest earlier row one level up, which in depth-first order is the
// parent. For depths 0, 1, 2, 1 the last row skips the two before it and finds the first. An
// unknown id or a row at depth 0 has no parent.
std::optional<std::string> projectAssetInheritanceParentRowID(std::string_view id,
                                                              const std::vector<ProjectAssetInheritanceRow>& rows) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const ProjectAssetInheritanceRow& row) { return row.id == id; });
    if (found == rows.end() || found == rows.begin() || found->depth <= 0) return std::nullopt;
    // A reverse iterator made from `found` refers to the element before it, so the search starts
    // at the previous row and not at the row itself.
    for (auto at = std::make_reverse_iterator(found); at != rows.rend(); ++at) {
        if (at->depth == found->depth - 1) return at->id;
    }
    return std::nullopt;
}

}  // namespace tovel::editor

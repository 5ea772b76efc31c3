/*
 * Turns a stage inspection and the project's asset list into the sorted lists and lookup tables of
 * a client document snapshot. makeSnapshot computes everything from scratch; withStage starts from
 * an earlier snapshot and recomputes what differs in the new stage, and withStageAndProject then
 * replaces the project side on top of that. Project assets must be in place before the stage's
 * assets are indexed, since drop bounds and stage matches are worked out per project asset. The
 * hierarchy index points at the nodes of the tree it was built or patched for, so those nodes have
 * to outlive it.
 */
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <tuple>

#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Only stage assets whose storeURI begins with this can become store links of a project asset.
constexpr std::string_view kStorePrefix = "tovel-store://";

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A stable ascending sort by collation keys computed once per element
// (collating pair by pair costs a conversion per comparison).
template <class T, class Text>
void stableSortByText(std::vector<T>& items, Text text) {
    // Nothing to order, so no key is converted.
    if (items.size() < 2) return;
    std::vector<std::pair<CaseInsensitiveSortKey, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(CaseInsensitiveSortKey(text(items[i])), i);
    // Only keys and indices move during the sort. Equal keys keep the order the items came in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    // Each index occurs once in `keys`, so each item is moved from exactly once.
    for (const auto& [key, index] : keys) sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

// One folder's assets by name, then by path, both compared as the project
// browser compares them: the browser shows a folder without uploads in this
// order as it stands, without sorting it again. Path keys are made only for
// names that tie.
void sortFolderAssets(std::vector<ProjectAssetItem>& items) {
    if (items.size() < 2) return;
    std::vector<std::pair<CaseInsensitiveSortKey, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(CaseInsensitiveSortKey(items[i].name), i);
    // One slot per item, by its position in `items`. Positions hold throughout the sort because
    // the items themselves are moved only after it.
    std::vector<std::unique_ptr<CaseInsensitiveSortKey>> pathKeys(items.size());
    const auto pathKey = [&](std::size_t i) -> const CaseInsensitiveSortKey& {
        if (!pathKeys[i]) pathKeys[i] = std::make_unique<CaseInsensitiveSortKey>(items[i].path);
        return *pathKeys[i];
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int names = a.first.compare(b.first);
        if (names != 0) return names < 0;
        // Reached only when two names collate equal, so a folder of distinct names never converts
        // a path.
        return pathKey(a.second).compare(pathKey(b.second)) < 0;
    });
    std::vector<ProjectAssetItem> sorted;
    sorted.reserve(items.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

// The reference and each shorter tail of it, longest first: "kit//props/chair.usd" gives
// "kit/props/chair.usd", "props/chair.usd" and "chair.usd". Empty pieces from doubled, leading or
// trailing slashes are dropped, and a reference with no pieces gives an empty list.
std::vector<std::string> pathSuffixes(std::string_view reference) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // `start` may equal the size after a trailing slash; that last round finds an empty piece,
    // adds nothing and stops.
    while (start <= reference.size()) {
        const auto slash = reference.find('/', start);
        const auto end = slash == std::string_view::npos ? reference.size() : slash;
        if (end > start) pieces.push_back(reference.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::vector<std::string> suffixes;
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        std::string suffix;
        for (std::size_t i = first; i < pieces.size(); ++i) {
            if (i > first) suffix += '/';
            suffix += pieces[i];
        }
        suffixes.push_back(std::move(suffix));
    }
    return suffixes;
}

// The last path component, without its extension and in ASCII lower case: "Props/Chair.v2.usdz/"
// gives "chair.v2". Only the last dot cuts, and a leading dot does not count, so ".hidden" stays
// whole.
std::string nameStem(std::string_view name) {
    std::string_view last = name;
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == '/') --end;
    // A name made of slashes alone has no last component and is used as it stands.
    if (end > 0) {
        const auto slash = name.substr(0, end).rfind('/');
        last = name.substr(slash == std::string_view::npos ? 0 : slash + 1, end - (slash == std::string_view::npos ? 0 : slash + 1));
    }
    const auto dot = last.rfind('.');
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    return path_text::asciiLowercased(last);
}

// Keys claimed by two different assets become ambiguous and match nothing.
// Entries point into the caller's asset list, which outlives the index.
struct ClaimIndex {
    std::unordered_map<std::string, const UsdAsset*> assets;
    // Keys stay here for the life of the index, so a third asset claiming one cannot bring it
    // back.
    std::unordered_set<std::string> ambiguous;

    // With assets 1, 2 and 3 all claiming "mesh|chair", the first is stored, the second removes it
    // and marks the key ambiguous, and the third is turned away at the top. An empty key is never
    // stored.
    void claim(const UsdAsset& asset, std::string key) {
        if (key.empty() || ambiguous.count(key) != 0) return;
        const auto found = assets.find(key);
        if (found != assets.end() && found->second->id != asset.id) {
            assets.erase(found);
            ambiguous.insert(std::move(key));
            return;
        }
        // Either the key is new or the same asset id claims it again; then the later record
        // replaces the earlier one.
        assets.insert_or_assign(std::move(key), &asset);
    }
    // Null for an ambiguous key as well as for one nobody claimed; callers take both as a cue to
    // try their next key.
    const UsdAsset* find(const std::string& key) const {
        const auto found = assets.find(key);
        return found == assets.end() ? nullptr : found->second;
    }
};

// Values past the third are ignored, and a short list or a NaN or infinity among the first three
// is refused.
bool validCenter(const std::vector<double>& values) {
    return values.size() >= 3 && std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

// The lower limit also refuses zero and negative sizes, so bounds flat along one axis do not count
// as known.
bool validDimensions(const std::vector<double>& values) {
    return validCenter(values) && values[0] > 0.0001 && values[1] > 0.0001 && values[2] > 0.0001;
}

// Reads without checking the size: validCenter or validDimensions must have accepted the list
// first.
std::array<double, 3> firstThree(const std::vector<double>& values) { return {values[0], values[1], values[2]}; }

// The kind decides first; the extension catches sound files listed under some other kind. Both are
// compared in lower case.
bool isAudioAsset(const ProjectAssetItem& item) {
    const std::string kind = path_text::asciiLowercased(item.kind);
    if (kind == "audio" || kind == "sound") return true;
    const std::string extension = path_text::asciiLowercased(path_text::extension(item.path));
    for (const std::string_view audio : {"aac", "aif", "aiff", "caf", "m4a", "mp3", "wav", "wave"}) {
        if (extension == audio) return true;
    }
    return false;
}

}  // namespace

// Strips leading "./" and "/" in any mixture after the separators are normalized:
// ".//./textures/wood.png" becomes "textures/wood.png". A leading "../" is kept. Stage sources and
// project paths both pass through here, so their keys can be compared as plain text.
std::string normalizedAssetReference(std::string_view reference) {
    std::string text = path_text::normalizedSeparators(reference);
    std::size_t start = 0;
    for (;;) {
        // `start` only moves past characters that matched, so it never exceeds the size and
        // compare cannot throw.
        if (text.compare(start, 2, "./") == 0) start += 2;
        else if (start < text.size() && text[start] == '/') start += 1;
        else break;
    }
    return text.substr(start);
}

// Folds synonyms so both sides of a match use one word: " FBX " and "Model" both become "mesh". A
// kind without a synonym comes back trimmed and lowercased.
std::string normalizedAssetKind(std::string_view kind) {
    std::string lowered = path_text::asciiLowercased(trimmedWhitespace(kind));
    if (lowered == "model" || lowered == "fbx") return "mesh";
    if (lowered == "audio") return "sound";
    return lowered;
}

std::vector<UsdAsset> sortedMaterialAssets(const std::vector<UsdAsset>& assets) {
    std::vector<UsdAsset> materials;
    for (const auto& asset : assets) {
        if (path_text::asciiLowercased(asset.kind) == "material") materials.push_back(asset);
    }
    // Materials whose names collate equal stay in stage order.
    stableSortByText(materials, [](const UsdAsset& asset) -> const std::string& { return asset.name; });
    return materials;
}

// Stage assets claim their keys first, then each project asset tries them from the most exact to
// the loosest: its recorded stage path, its kind with its file reference, its kind with its name
// stem. A step that finds an ambiguous key falls through to the next one.
ProjectAssetStageMatches projectAssetStageMatches(const std::vector<ProjectAssetItem>& projectAssets,
                                                  const std::vector<UsdAsset>& stageAssets) {
    ClaimIndex byPath, byReference, byName, byStore;
    for (const auto& asset : stageAssets) {
        const std::string kind = normalizedAssetKind(asset.kind);
        byPath.claim(asset, asset.path);
        const bool fromStore = startsWith(asset.storeURI, kStorePrefix);
        // Claiming each tail lets a project path match a longer stage source. A source
        // "./kit/props/chair.usd" of kind "fbx" claims "mesh|props/chair.usd" among others, which
        // is what a project item "props/chair.usd" of kind "model" looks up. Short tails such as
        // "mesh|chair.usd" are the likeliest to become ambiguous.
        for (const auto& suffix : pathSuffixes(normalizedAssetReference(asset.source))) {
            // Store keys carry no kind, so a store link can be found even where the two sides name
            // the kind differently.
            if (fromStore) byStore.claim(asset, suffix);
            byReference.claim(asset, kind + "|" + suffix);
        }
        byName.claim(asset, kind + "|" + nameStem(asset.name));
    }
    ProjectAssetStageMatches result;
    for (const auto& item : projectAssets) {
        const std::string kind = normalizedAssetKind(item.kind);
        const std::string reference = normalizedAssetReference(item.path);
        const UsdAsset* match = byPath.find(std::string(trimmedWhitespace(item.assetPath.value_or(""))));
        if (match == nullptr) match = byReference.find(kind + "|" + reference);
        if (match == nullptr) match = byName.find(kind + "|" + nameStem(item.name));
        if (match != nullptr) result.matches.insert_or_assign(item.path, *match);
        // Looked up apart from the match above: an item may have a match, a store link, both or
        // neither, and the two may be different stage assets.
        if (const UsdAsset* linked = byStore.find(reference)) result.storeLinks.insert_or_assign(item.path, *linked);
    }
    return result;
}

// Bounds come from the first source that applies: a fixed cube for audio, the item's own
// measurements, those of a matching stage mesh, a unit cube for kind "USD". An item that none of
// these covers still gets an entry, with default bounds.
TextMap<EditorViewportDropBounds> projectAssetDropBounds(const std::vector<ProjectAssetItem>& projectAssets,
                                                         const std::vector<UsdAsset>& stageAssets) {
    ClaimIndex byReference, byName;
    for (const auto& asset : stageAssets) {
        // Only meshes claim keys, and each key starts with "mesh|", so an item of another kind
        // finds no stage asset below.
        if (normalizedAssetKind(asset.kind) != "mesh") continue;
        for (const auto& suffix : pathSuffixes(normalizedAssetReference(asset.source))) {
            byReference.claim(asset, "mesh|" + suffix);
        }
        byName.claim(asset, "mesh|" + nameStem(asset.name));
    }
    TextMap<EditorViewportDropBounds> result;
    result.reserve(projectAssets.size());
    for (const auto& item : projectAssets) {
        EditorViewportDropBounds bounds;
        if (isAudioAsset(item)) {
            // Tested before the item's own measurements, so bounds recorded for a sound are not
            // used.
            bounds.dimensions = {0.24, 0.24, 0.24};
        } else if (item.boundsCenter && item.boundsDimensions && validCenter(*item.boundsCenter) &&
                   validDimensions(*item.boundsDimensions)) {
            bounds.center = firstThree(*item.boundsCenter);
            bounds.dimensions = firstThree(*item.boundsDimensions);
            // Asset id, content hash and URL travel with the item's own bounds; zero or an empty
            // URL stands for one the item lacks.
            bounds.assetId = item.runtimeAssetId.value_or(0);
            bounds.contentHash = item.contentHash.value_or(0);
            bounds.contentURL = item.contentUrl.value_or("");
        } else {
            const std::string kind = normalizedAssetKind(item.kind);
            const std::string referenceKey = kind + "|" + normalizedAssetReference(item.path);
            const UsdAsset* stage = byReference.find(referenceKey);
            // Only an absent reference key falls back to the name; an ambiguous
            // one counts as absent too, since it is not in the map.
            if (stage == nullptr) stage = byName.find(kind + "|" + nameStem(item.name));
            // A match alone is not enough: the asset must say it has bounds metadata, and both
            // center and size must pass the checks, or none of its values are taken.
            if (stage != nullptr && stage->hasBoundsMetadata && validCenter(stage->boundsCenter) &&
                validDimensions(stage->boundsDimensions)) {
                bounds.center = firstThree(stage->boundsCenter);
                bounds.dimensions = firstThree(stage->boundsDimensions);
                bounds.assetId = stage->id;
            } else if (item.kind == "USD") {
                // The unit cube carries no asset id. The test is on the item's raw kind, so it is
                // case-sensitive, unlike the lookups above.
                bounds.dimensions = {1.0, 1.0, 1.0};
            }
        }
        result.insert_or_assign(item.path, std::move(bounds));
    }
    return result;
}

// Missing or unusable dimensions leave the default bounds. The center stays at its default either
// way.
EditorViewportDropBounds storeItemDropBounds(const StoreCatalogItem& item) {
    EditorViewportDropBounds bounds;
    if (item.dimensions && validDimensions(*item.dimensions)) bounds.dimensions = firstThree(*item.dimensions);
    return bounds;
}

// Walks the tree depth first with an explicit stack, so deep hierarchies cannot exhaust the call
// stack. Nodes at depth 1 or more that have children are collapsed by default: with
// /World/Set/Chair, /World stays open, /World/Set is collapsed, and the leaf /World/Set/Chair is
// not listed.
HierarchyNodeIndex HierarchyNodeIndex::build(const SharedList<UsdPrimNode>& roots, ShardedPathSet& collapsed,
                                             std::size_t expected) {
    HierarchyNodeIndex index;
    index.byPath_.reserve(expected);
    // Gathered first, so the set's shards are sized for what it will hold.
    std::vector<std::string_view> collapsing;
    std::vector<std::pair<const UsdPrimNode*, std::size_t>> stack;
    // Roots, and children further down, are pushed last to first so that they are popped in tree
    // order. Order matters where a path repeats, since the index tells such nodes apart by which
    // comes last.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.emplace_back(&*root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        index.hold(*node);
        if (depth >= 1 && !node->children.empty()) collapsing.push_back(node->path);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            stack.emplace_back(&*child, depth + 1);
        }
    }
    collapsed.reserve(collapsing.size());
    for (const std::string_view path : collapsing) collapsed.insert(path);
    return index;
}

// Brings the index of `before` up to `after` by visiting only the places where the two trees
// differ. `collapsed` goes in as the set belonging to `before` and comes out as the one for
// `after`. Whenever a repeated path makes a local answer uncertain, the whole index is built again
// instead.
HierarchyNodeIndex HierarchyNodeIndex::patched(const HierarchyNodeIndex& previous,
                                               const SharedList<UsdPrimNode>& before,
                                               const SharedList<UsdPrimNode>& after, SharedPathSet& collapsed) {
    const auto afresh = [&] {
        auto fresh = std::make_shared<ShardedPathSet>();
        HierarchyNodeIndex index = build(after, *fresh, previous.size() + 8);
        // Replacing the whole set also discards changes a half-finished patch made to it, so
        // giving up is possible at any step.
        collapsed = std::move(fresh);
        return index;
    };
    // The set is copied on the first change that reaches it, not before (the
    // nodes above an edit are new records that keep their collapsed state),
    // and then shares every shard but those the changes reach.
    const auto collapse = [&](const std::string& path) {
        if (collapsed->count(path) == 0) editShared(collapsed).insert(path);
    };
    const auto uncollapse = [&](const std::string& path) {
        if (collapsed->count(path) != 0) editShared(collapsed).erase(path);
    };
    HierarchyNodeIndex index;
    // Entries the walk does not touch keep pointing at nodes that both trees share.
    index.byPath_ = previous.byPath_;
    // Lists of `before` and `after` at the same place in the tree, which
    // differ; a node both hold is the same subtree in both and is passed over.
    struct Level {
        const SharedList<UsdPrimNode>* before;
        const SharedList<UsdPrimNode>* after;
        std::size_t depth;
    };
    std::vector<Level> levels{{&before, &after, 0}};
    std::vector<const UsdPrimNode*> gone;
    std::vector<std::pair<const UsdPrimNode*, std::size_t>> came;
    while (!levels.empty()) {
        const Level level = levels.back();
        levels.pop_back();
        std::vector<const UsdPrimNode*> removed;
        std::vector<const UsdPrimNode*> added;
        // Yields the nodes held by only one of the two lists.
        SharedList<UsdPrimNode>::compare(
            *level.before, *level.after, [&](const UsdPrimNode& node) { removed.push_back(&node); },
            [&](const UsdPrimNode& node) { added.push_back(&node); });
        // Both lists come in their order, so the node a changed node was is
        // looked for after the last one found (a pair missed is taken out
        // and put back whole, which is slower, never wrong).
        auto from = removed.begin();
        // For example, with A, B and C removed and A' and C' added under the old paths of A and C,
        // A' pairs with A and C' with C. B is left over and goes out with its subtree.
        for (const UsdPrimNode* node : added) {
            // A node changed where it stands (the nodes above an edit are
            // copied so the edit can be made) keeps its path: compare its
            // children instead of taking its whole subtree out and back in.
            const auto was = std::find_if(from, removed.end(), [&](const UsdPrimNode* each) {
                return each != nullptr && each->path == node->path;
            });
            if (was == removed.end()) {
                came.emplace_back(node, level.depth);
                continue;
            }
            from = was + 1;
            const Entries::Entry* entry = index.byPath_.find(node->path);
            if (entry == nullptr || entry->second.node != *was) return afresh();  // a repeated path
            // The changed node still holds its path, so the holder count carries over and only the
            // pointer moves to the new record.
            index.byPath_.replace(node->path, Hit{node, entry->second.holders});
            if (level.depth >= 1 && !node->children.empty()) {
                collapse(node->path);
            } else if (collapsed->count(node->path) != 0) {
                // Another node of the path may still be collapsed by default.
                if (entry->second.holders != 1) return afresh();
                uncollapse(node->path);
            }
            // One level deeper for this pair alone. The pointer to the old children is taken
            // before the slot in `removed` is cleared, since a cleared slot is how a paired node
            // is told from a removed one.
            levels.push_back({&(*was)->children, &node->children, level.depth + 1});
            *was = nullptr;
        }
        for (const UsdPrimNode* node : removed) {
            if (node != nullptr) gone.push_back(node);
        }
    }
    // Whole subtrees out, then whole subtrees in.
    std::vector<const UsdPrimNode*> stack;
    // Removal has to come first. If A, B is reordered to B', A', then B' pairs with B, and A'
    // looks only past B and finds nothing. A therefore goes out and A' comes in under the same
    // path; inserting first would take A' for a repeated path and force a full build.
    for (const UsdPrimNode* root : gone) {
        stack.assign(1, root);
        while (!stack.empty()) {
            const UsdPrimNode* node = stack.back();
            stack.pop_back();
            const Entries::Entry* entry = index.byPath_.find(node->path);
            if (entry == nullptr) return afresh();  // not the index of `before`
            // A working copy: the entry changes only once it is known whether the path goes away
            // or just loses one holder.
            Hit hit = entry->second;
            --hit.holders;
            if (hit.node == node) {
                // Which node still holding the path comes last is known only
                // to a walk of the whole tree.
                if (hit.holders != 0) return afresh();
                // The last holder is gone, so the path leaves the index and the collapsed set
                // together.
                index.byPath_.erase(node->path);
                uncollapse(node->path);
            } else {
                // Whether a node still holding the path is collapsed by
                // default is known only to a walk of the whole tree too.
                if (collapsed->count(node->path) != 0) return afresh();
                index.byPath_.replace(entry->first, hit);
            }
            for (const UsdPrimNode& child : node->children) stack.push_back(&child);
        }
    }
    std::vector<std::pair<const UsdPrimNode*, std::size_t>> pending;
    for (const auto& [root, rootDepth] : came) {
        // The depth recorded at the level where the subtree came in, so the collapse rule below
        // gives what a full build would.
        pending.assign(1, {root, rootDepth});
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            if (index.byPath_.find(node->path) != nullptr) return afresh();  // a repeated path
            index.byPath_.replace(node->path, Hit{node, 1});
            if (depth >= 1 && !node->children.empty()) collapse(node->path);
            // Children need no reversing here, unlike in build: each path that gets this far has a
            // single holder, so the order of visits does not affect the result.
            for (const UsdPrimNode& child : node->children) pending.emplace_back(&child, depth + 1);
        }
    }
    return index;
}

namespace {

// What the project's assets decide: their order, their tables by path and
// by folder, and the folders.
void indexProjectAssets(EditorClientDocumentSnapshot& snapshot, std::vector<ProjectAssetItem> projectAssets) {
    // withStageAndProject passes a copy that still holds the previous project's tables, so they
    // are emptied before being filled.
    snapshot.projectAssets.clear();
    snapshot.projectAssetsByPath.clear();
    snapshot.projectAssetsByFolder.clear();
    snapshot.projectAssets.reserve(projectAssets.size());
    {
        // Folder first; the name decides only between identical folder texts.
        std::vector<std::tuple<CaseInsensitiveSortKey, CaseInsensitiveSortKey, std::size_t>> keys;
        keys.reserve(projectAssets.size());
        for (std::size_t i = 0; i < projectAssets.size(); ++i) {
            keys.emplace_back(CaseInsensitiveSortKey(projectAssets[i].folder), CaseInsensitiveSortKey(projectAssets[i].name), i);
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const auto& folderA = projectAssets[std::get<2>(a)].folder;
            const auto& folderB = projectAssets[std::get<2>(b)].folder;
            if (folderA != folderB) return std::get<0>(a).compare(std::get<0>(b)) < 0;
            return std::get<1>(a).compare(std::get<1>(b)) < 0;
        });
        // The comparison reads folders out of `projectAssets`, so the items are moved out only
        // once the sort is done.
        for (const auto& key : keys) snapshot.projectAssets.push_back(std::move(projectAssets[std::get<2>(key)]));
    }
    for (const auto& item : snapshot.projectAssets) {
        // The list is sorted by now, so the first is the one earliest in that order, not the one
        // the project listed first.
        snapshot.projectAssetsByPath.try_emplace(item.path, item);  // a repeated path: the first wins
        // The folder's list keeps repeated paths, unlike the table by path.
        snapshot.projectAssetsByFolder[item.folder].push_back(item);
    }
    // Needed although the list is already ordered: there, equal names within a folder keep their
    // input order, while here the path decides.
    for (auto& [folder, items] : snapshot.projectAssetsByFolder) sortFolderAssets(items);
    snapshot.projectFolders.clear();
    std::unordered_set<std::string> seenFolders;
    for (const auto& item : snapshot.projectAssets) {
        // Folders are told apart by exact text, so "Props" and "props" stay two entries.
        if (seenFolders.insert(item.folder).second) snapshot.projectFolders.push_back(item.folder);
    }
    // Sorted by the name shown to the user, which may order folders differently from their raw
    // text.
    stableSortByText(snapshot.projectFolders, [](const std::string& folder) { return clientDocumentFolderDisplayName(folder); });
    // The folder list is never empty: a project without assets still gets one entry.
    if (snapshot.projectFolders.empty()) snapshot.projectFolders.emplace_back();
}

// What the stage's assets decide, with the project's assets already sorted.
void indexStageAssets(EditorClientDocumentSnapshot& snapshot) {
    // Requires both the snapshot's stage and its project assets to be set already.
    const std::vector<UsdAsset>& assets = snapshot.stage.assets;
    snapshot.projectAssetDropBoundsByPath = projectAssetDropBounds(snapshot.projectAssets, assets);
    snapshot.materialAssets = sortedMaterialAssets(assets);
    snapshot.materialAssetsByPath.clear();
    // Goes through the list in name order, so of two materials with one path the first by name is
    // kept.
    for (const auto& material : snapshot.materialAssets) snapshot.materialAssetsByPath.try_emplace(material.path, material);
    auto matches = projectAssetStageMatches(snapshot.projectAssets, assets);
    snapshot.stageAssetsByProjectAssetPath = std::move(matches.matches);
    snapshot.storeLinkedStageAssetsByProjectAssetPath = std::move(matches.storeLinks);
}

// What the stage's Store catalogue decides.
void indexStoreCatalog(EditorClientDocumentSnapshot& snapshot) {
    snapshot.sortedStoreItems = snapshot.stage.storeCatalog;
    stableSortByText(snapshot.sortedStoreItems, [](const StoreCatalogItem& item) -> const std::string& { return item.name; });
    snapshot.storeItemsByURI.clear();
    // Filled from the sorted list, so a repeated URI resolves to the first item by name.
    for (const auto& item : snapshot.sortedStoreItems) snapshot.storeItemsByURI.try_emplace(item.uri, item);
}

}  // namespace

// The project side is taken over unchanged. Tables that depend on the stage's assets or Store
// catalogue are reused when those lists compare equal, and the prim tables and hierarchy are
// patched from the old ones.
EditorClientDocumentSnapshot withStage(const EditorClientDocumentSnapshot& snapshot, StageInspection stage) {
    EditorClientDocumentSnapshot copy;
    // Set first, because everything below compares with, indexes or points into the new stage.
    copy.stage = std::move(stage);
    copy.projectAssets = snapshot.projectAssets;
    copy.projectAssetsByPath = snapshot.projectAssetsByPath;
    copy.projectAssetsByFolder = snapshot.projectAssetsByFolder;
    copy.projectFolders = snapshot.projectFolders;
    if (copy.stage.assets == snapshot.stage.assets) {
        copy.projectAssetDropBoundsByPath = snapshot.projectAssetDropBoundsByPath;
        copy.materialAssets = snapshot.materialAssets;
        copy.materialAssetsByPath = snapshot.materialAssetsByPath;
        copy.stageAssetsByProjectAssetPath = snapshot.stageAssetsByProjectAssetPath;
        copy.storeLinkedStageAssetsByProjectAssetPath = snapshot.storeLinkedStageAssetsByProjectAssetPath;
    } else {
        // The project's assets were copied above, so they are there to be matched against the
        // changed stage assets.
        indexStageAssets(copy);
    }
    if (copy.stage.storeCatalog == snapshot.stage.storeCatalog) {
        copy.storeItemsByURI = snapshot.storeItemsByURI;
        copy.sortedStoreItems = snapshot.sortedStoreItems;
    } else {
        indexStoreCatalog(copy);
    }
    // Must precede the patch below, which starts from the old collapsed set and edits it in place.
    copy.defaultCollapsedHierarchyPaths = snapshot.defaultCollapsedHierarchyPaths;
    // Worked out once and used for both prim tables.
    const PrimListChange change = PrimListChange::between(snapshot.stage.prims, copy.stage.prims);
    copy.primsByPath = PrimTable::byPathPatched(snapshot.primsByPath, change, copy.stage.prims);
    copy.primsByEntityPath = PrimTable::byEntityPathPatched(snapshot.primsByEntityPath, change, copy.stage.prims);
    // The old index and the old roots must come from the same snapshot: the patch compares index
    // entries with nodes of the old tree by address.
    copy.hierarchyNodesByPath = HierarchyNodeIndex::patched(snapshot.hierarchyNodesByPath, snapshot.stage.rootPrims,
                                                            copy.stage.rootPrims, copy.defaultCollapsedHierarchyPaths);
    return copy;
}

// withStage may have matched the new stage against the old project list, so the stage's asset
// tables are computed again once the new list is in. The prim tables, hierarchy and Store
// catalogue do not depend on the project and stay as withStage left them.
EditorClientDocumentSnapshot withStageAndProject(const EditorClientDocumentSnapshot& snapshot, StageInspection stage,
                                                 std::vector<ProjectAssetItem> projectAssets) {
    EditorClientDocumentSnapshot copy = withStage(snapshot, std::move(stage));
    indexProjectAssets(copy, std::move(projectAssets));
    indexStageAssets(copy);
    return copy;
}

// Builds each table anew, with no earlier snapshot to share from.
EditorClientDocumentSnapshot makeSnapshot(StageInspection stageInput, std::vector<ProjectAssetItem> projectAssets) {
    EditorClientDocumentSnapshot snapshot;
    snapshot.stage = std::move(stageInput);
    // `stageInput` has been moved from, so everything after this reads the stage the snapshot now
    // holds.
    const StageInspection& stage = snapshot.stage;
    indexProjectAssets(snapshot, std::move(projectAssets));
    indexStageAssets(snapshot);
    snapshot.primsByPath = PrimTable::byPath(stage.prims);
    snapshot.primsByEntityPath = PrimTable::byEntityPath(stage.prims);
    // A node for each prim, near enough: the index's shards are sized by it.
    auto collapsed = std::make_shared<ShardedPathSet>();
    snapshot.hierarchyNodesByPath = HierarchyNodeIndex::build(stage.rootPrims, *collapsed, stage.prims.size());
    // Handed over only after build has filled it; from here on it is shared, and a later patch
    // edits it through editShared.
    snapshot.defaultCollapsedHierarchyPaths = std::move(collapsed);
    indexStoreCatalog(snapshot);
    return snapshot;
}

}  // namespace tovel::editor

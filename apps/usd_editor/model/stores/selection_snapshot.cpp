/*
 * Builds the inspector's picture of a selection from the stage index. selectionSnapshot resolves
 * each selected path to a prim and then to its entity, copies what it finds, and passes the
 * entities to commonInspectorComponents and the prims to commonAttributesOf. Components are
 * therefore compared between entities, but attributes between the selected prims themselves.
 * Lookups work with pointers and views into the index, which must not change during a call.
 */
#include "apps/usd_editor/model/stores/selection_snapshot.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace tovel::editor {
namespace {

// A view into `detail`, which the index keeps alive.
std::string_view resolvedEntityPath(const UsdPrimDetail& detail) {
    if (!detail.entityPath.empty()) return detail.entityPath;
    // A prim that names no entity is its own entity when it carries the "entity" badge; otherwise
    // the empty view means it belongs to none.
    if (std::find(detail.badges.begin(), detail.badges.end(), "entity") != detail.badges.end()) return detail.path;
    return {};
}

// Attributes match on name and type, and the values returned are the first prim's even where the
// others differ. If the first prim has a double `radius` and a token `purpose`, and the second a
// float `radius` and a token `purpose`, only `purpose` is returned. `primary` counts only when
// `details` is empty.
std::vector<UsdAttribute> commonAttributesOf(const std::vector<const UsdPrimDetail*>& details,
                                             const UsdPrimDetail* primary) {
    if (details.empty()) return primary != nullptr ? primary->attributes : std::vector<UsdAttribute>{};
    if (details.size() == 1) return details.front()->attributes;
    std::vector<UsdAttribute> result;
    for (const auto& attribute : details.front()->attributes) {
        const bool shared = std::all_of(details.begin() + 1, details.end(), [&](const UsdPrimDetail* other) {
            return std::any_of(other->attributes.begin(), other->attributes.end(), [&](const UsdAttribute& a) {
                return a.name == attribute.name && a.type == attribute.type;
            });
        });
        if (shared) result.push_back(attribute);
    }
    return result;
}

}  // namespace

// Null when neither index knows the path. A path found in both resolves to the prim that lies at
// it.
const UsdPrimDetail* StageIndexView::prim(const std::string& path) const {
    if (const UsdPrimDetail* prim = primsByPath.find(path)) return prim;
    if (const UsdPrimDetail* prim = primsByEntityPath.find(path)) return prim;
    return nullptr;
}

std::optional<StoreScenePreview> storePreview(const UsdPrimDetail& prim,
                                              const TextMap<StoreCatalogItem>& storeItemsByURI) {
    for (const auto& component : prim.components) {
        if (component.type != "MeshAsset") continue;
        for (const auto& property : component.properties) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            if (property.value.rfind("tovel-store://", 0) != 0) continue;
            const auto item = storeItemsByURI.find(property.value);
            // A value the catalogue doesn't list doesn't end the search; a later property or
            // component may still supply the preview.
            if (item == storeItemsByURI.end()) continue;
            return StoreScenePreview{item->second, prim.entityPath.empty() ? prim.path : prim.entityPath};
        }
    }
    return std::nullopt;
}

// Keeps the first entity's component order. Label, enabled state and property values are also the
// first entity's, so a shared component doesn't show that the others hold different values.
std::vector<UsdComponent> commonInspectorComponents(const std::vector<UsdPrimDetail>& entities) {
    std::vector<UsdComponent> result;
    if (entities.empty()) return result;
    for (const auto& candidate : entities.front().components) {
        if (candidate.type == "Name") continue;
        if (entities.size() == 1) {
            result.push_back(candidate);
            continue;
        }
        std::vector<const UsdComponent*> matched;
        for (std::size_t i = 1; i < entities.size(); ++i) {
            const auto& components = entities[i].components;
            const auto found = std::find_if(components.begin(), components.end(),
                                            [&](const UsdComponent& c) { return c.type == candidate.type; });
            if (found == components.end()) break;
            matched.push_back(&*found);
        }
        // The inner loop stops at the first entity lacking the type, which leaves `matched` short.
        // With three entities it must hold two: if the second entity lacks the type it holds none,
        // and the component is dropped.
        if (matched.size() + 1 != entities.size()) continue;
        UsdComponent common;
        common.type = candidate.type;
        common.label = candidate.label;
        common.enabled = candidate.enabled;
        for (const auto& property : candidate.properties) {
            const bool shared = std::all_of(matched.begin(), matched.end(), [&](const UsdComponent* other) {
                return std::any_of(other->properties.begin(), other->properties.end(), [&](const ComponentProperty& p) {
                    return p.name == property.name && p.kind == property.kind;
                });
            });
            if (shared) common.properties.push_back(property);
        }
        // Added even when no property is shared, so the component type still counts as common.
        result.push_back(std::move(common));
    }
    return result;
}

std::vector<UsdAttribute> commonSelectedAttributes(const StageIndexView& index, const std::string& primaryPath,
                                                   const std::vector<std::string>& paths) {
    std::vector<const UsdPrimDetail*> details;
    for (const auto& path : paths) {
        if (const UsdPrimDetail* detail = index.prim(path)) details.push_back(detail);
    }
    // Paths the index doesn't know are skipped; the primary prim stands in only when none of them
    // was found.
    return commonAttributesOf(details, details.empty() ? index.prim(primaryPath) : nullptr);
}

EditorSelectionSnapshot selectionSnapshot(const StageIndexView& index, const std::string& primaryPath,
                                          const std::vector<std::string>& paths) {
    EditorSelectionSnapshot snapshot;
    if (primaryPath.empty() && paths.empty()) return snapshot;
    const UsdPrimDetail* primary = index.prim(primaryPath);
    std::string primaryEntity;
    if (primary != nullptr) {
        snapshot.prim = *primary;
        snapshot.storePreview = storePreview(*primary, index.storeItemsByURI);
        primaryEntity = std::string(resolvedEntityPath(*primary));
    }
    // One lookup per selected path, each found prim kept for the entities and
    // the attributes below: on a large selection the lookups and copies of
    // the paths are what the snapshot costs.
    const std::vector<std::string> primaryOnly = paths.empty() ? std::vector<std::string>{primaryPath}
                                                               : std::vector<std::string>{};
    // Refers to `paths` to avoid copying a large selection; `primaryOnly` is a named local so that
    // the reference stays valid for the whole function.
    const std::vector<std::string>& selected = paths.empty() ? primaryOnly : paths;
    std::vector<const UsdPrimDetail*> details;
    details.reserve(selected.size());
    std::vector<const UsdPrimDetail*> entities;
    entities.reserve(selected.size());
    std::unordered_set<std::string_view> listed;  // views into the index's prims
    listed.reserve(selected.size());
    snapshot.entityPaths.reserve(selected.size());
    for (const auto& path : selected) {
        const UsdPrimDetail* detail = index.prim(path);
        if (detail == nullptr) continue;
        details.push_back(detail);
        const std::string_view entity = resolvedEntityPath(*detail);
        // Two selected prims of one entity list that entity once, yet both stay in `details`, so
        // the attributes are still compared across both.
        if (entity.empty() || !listed.insert(entity).second) continue;
        snapshot.entityPaths.emplace_back(entity);
        // The second lookup is needed only when the entity is another prim. It may find nothing:
        // the null is dropped below while the path stays, so `entities` can be shorter than
        // `entityPaths` and the two must not be paired by position.
        entities.push_back(entity == detail->path ? detail : index.prim(snapshot.entityPaths.back()));
    }
    // Reached when no selected path led to an entity, for example when all of them are unknown to
    // the index; the primary prim's entity is used instead.
    if (snapshot.entityPaths.empty() && !primaryEntity.empty()) {
        snapshot.entityPaths.push_back(primaryEntity);
        entities.push_back(index.prim(primaryEntity));
    }
    snapshot.entities.reserve(entities.size());
    for (const UsdPrimDetail* entity : entities) {
        if (entity != nullptr) snapshot.entities.push_back(*entity);
    }
    snapshot.entityPath = primaryEntity;
    if (!primaryEntity.empty()) {
        const UsdPrimDetail* entity = index.prim(primaryEntity);
        if (entity != nullptr) snapshot.entity = *entity;
        else if (primary != nullptr) snapshot.entity = *primary;
    }
    snapshot.components = commonInspectorComponents(snapshot.entities);
    // With no `paths`, or none found, the primary prim's attributes are used; otherwise the
    // primary plays no part unless it is among the paths.
    snapshot.attributes = commonAttributesOf(paths.empty() ? std::vector<const UsdPrimDetail*>{} : details,
                                             paths.empty() || details.empty() ? primary : nullptr);
    // Without an entity nothing is offered to add, and the available list stays empty.
    if (!snapshot.entityPaths.empty()) {
        std::unordered_set<std::string> present;
        if (snapshot.entities.size() < 2) {
            for (const auto& component : snapshot.components) present.insert(component.type);
        } else {
            // Several entities need the union of their components, not the common ones: a type
            // that only one of two entities has is missing from `components` but must not be
            // offered, since that entity already has it.
            for (const auto& entity : snapshot.entities) {
                for (const auto& component : entity.components) present.insert(component.type);
            }
        }
        for (const auto& entry : index.catalog) {
            if (present.count(entry.type) == 0) snapshot.availableCatalog.push_back(entry);
        }
    }
    return snapshot;
}

}  // namespace tovel::editor

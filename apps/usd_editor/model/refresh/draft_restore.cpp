/*
 * Rebuilds the property drafts from the stage's prims and puts queued writes back on top. A sync
 * rereads only the touched entities when they are few, and otherwise the whole stage; when asked
 * to preserve, it lays the held drafts over what it read. Each sync ends by noting the prims it
 * read and the entities still differing from them, which the next sync relies on to find what to
 * reread. Queued writes must be restored after a sync, since a sync can replace them.
 */
#include "apps/usd_editor/model/refresh/draft_restore.hpp"

#include <set>
#include <string_view>
#include <unordered_set>

namespace tovel::editor {
namespace {

// Both parts must match: other components on the world entity go into the ordinary drafts.
bool isWorldSetting(const std::string& entityPath, const std::string& componentType) {
    return entityPath == kWorldEntityPath && componentType == kWorldSettingsComponent;
}

// A prim without an entity path has no key to store drafts under. If two prims give the same
// property, the later one wins.
void readDrafts(const UsdPrimDetail& prim, ComponentDrafts& component, WorldDrafts& world) {
    if (prim.entityPath.empty()) return;
    for (const UsdComponent& each : prim.components) {
        for (const ComponentProperty& property : each.properties) {
            if (isWorldSetting(prim.entityPath, each.type)) world[property.name] = property.value;
            else component[prim.entityPath][each.type][property.name] = property.value;
        }
    }
}

// Lays held values (property name -> value) over what the prims gave;
// whether that changed anything (the drafts then differ from the prims').
bool layHeldOver(std::map<std::string, std::string>& given, const std::map<std::string, std::string>& held) {
    bool changed = false;
    for (const auto& [name, value] : held) {
        // try_emplace leaves an existing value alone, so a new name and a differing value both
        // count as changes. Given x=1, holding x=1 changes nothing, while holding x=1 and y=2 adds
        // y and returns true.
        auto [at, inserted] = given.try_emplace(name, value);
        if (!inserted && at->second == value) continue;
        at->second = value;
        changed = true;
    }
    return changed;
}

// The same for every component of one entity.
bool layHeldOver(std::map<std::string, std::map<std::string, std::string>>& given,
                 const std::map<std::string, std::map<std::string, std::string>>& held) {
    bool changed = false;
    for (const auto& [type, properties] : held) {
        // The call stands before the "||" so that it runs even after an earlier change. The empty
        // check keeps given[type] from creating an empty component.
        if (!properties.empty()) changed = layHeldOver(given[type], properties) || changed;
    }
    return changed;
}

}  // namespace

void syncDraftsFromStage(DraftsStore& drafts, const StageInspection& stage, bool preservingExisting) {
    ComponentDrafts component;
    WorldDrafts world;
    if (const PrimList* readFrom = drafts.readFrom()) {
        // Only the entities of prims changed since the last read, and those
        // written since, can differ from what a full read gives.
        std::set<std::string> touched = drafts.writtenSince();
        const auto touch = [&](const UsdPrimDetail& prim) {
            if (!prim.entityPath.empty()) touched.insert(prim.entityPath);
        };
        // Both callbacks fill the same set, since a reported prim means rereading its entity
        // either way.
        PrimList::compare(*readFrom, stage.prims, touch, touch);
        // World settings are tracked apart from entity drafts, yet are read from the world
        // entity's prim, so either sign requires a reread.
        const bool worldTouched = drafts.worldWrittenSince() || touched.contains(kWorldEntityPath);
        // The partial read is used up to a quarter of the prim count: with 100 prims, 25 touched
        // entities qualify and 26 lead to the full read.
        if (touched.size() * 4 <= stage.prims.size()) {
            // Hashed: every prim of the stage is looked up.
            std::unordered_set<std::string_view> reading(touched.begin(), touched.end());
            // The world path may be missing from touched when only world settings were written.
            // The set holds views into touched, which must stay unchanged while it is in use.
            if (worldTouched) reading.insert(kWorldEntityPath);
            for (const UsdPrimDetail& prim : stage.prims) {
                if (!prim.entityPath.empty() && reading.contains(prim.entityPath)) readDrafts(prim, component, world);
            }
            // Kept drafts that differ from what the prims give stay written.
            std::set<std::string> kept;
            bool worldKept = false;
            if (preservingExisting) {
                for (const std::string& entity : touched) {
                    const auto held = drafts.drafts().find(entity);
                    // Testing for emptiness first avoids creating an empty entry through
                    // component[entity].
                    if (held != drafts.drafts().end() && !held->second.empty() &&
                        layHeldOver(component[entity], held->second)) {
                        kept.insert(entity);
                    }
                }
                if (worldTouched) worldKept = layHeldOver(world, drafts.worldDrafts());
            }
            // The touched set goes along because an entity that gave no drafts this time has no
            // entry in component to show it was reread.
            drafts.replaceEntityDrafts(touched, std::move(component), worldTouched, std::move(world));
            drafts.noteReadFrom(stage.prims, std::move(kept), worldKept);
            return;
        }
    }
    for (const UsdPrimDetail& prim : stage.prims) readDrafts(prim, component, world);
    std::set<std::string> kept;
    bool worldKept = false;
    if (preservingExisting) {
        // This covers held entities that no prim names any more; their values count as added, so
        // they are kept as written.
        for (const auto& [entity, types] : drafts.drafts()) {
            if (!types.empty() && layHeldOver(component[entity], types)) kept.insert(entity);
        }
        worldKept = layHeldOver(world, drafts.worldDrafts());
    }
    // Replaced only now, because the overlay above still reads the old drafts from the store.
    drafts.setDrafts(std::move(component));
    drafts.setWorldDrafts(std::move(world));
    drafts.noteReadFrom(stage.prims, std::move(kept), worldKept);
}

void restoreQueuedPropertyDraftsAfterRefresh(DraftsStore& drafts, LivePropertyPreviewStore& previews,
                                             const std::vector<AtomicOperation>& pendingOperations,
                                             const std::map<std::string, ComponentAtomicOperation>& pendingGizmo) {
    // These point into the two arguments, so nothing is copied and both must outlive the loop.
    std::vector<const ComponentAtomicOperation*> writes;
    for (const AtomicOperation& operation : pendingOperations) {
        const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
        if (component != nullptr && component->kind == ComponentOperationKind::set) writes.push_back(component);
    }
    // Gizmo writes come last and win for the same property: a queued 1 followed by a gizmo 3
    // leaves 3.
    for (const auto& [key, operation] : pendingGizmo) writes.push_back(&operation);
    for (const ComponentAtomicOperation* write : writes) {
        if (isWorldSetting(write->entityPath, write->componentType)) {
            drafts.setWorldDraft(write->propertyName, write->value);
        } else {
            drafts.setDraft(write->entityPath, write->componentType, write->propertyName, write->value);
        }
        // The preview gets the same value as the draft, for world settings too, so the two agree
        // after a refresh.
        previews.pendingValues[livePropertyPreviewKey(write->entityPath, write->componentType, write->propertyName)] =
            write->value;
        previews.publishPendingValues();
    }
}

}  // namespace tovel::editor

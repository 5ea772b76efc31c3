// Which paths the material bindings of a stage point at, kept with a report
// so that the next one made from the changes finds the prims whose binding a
// prim coming or going changed. A prim's binding names the material it
// resolves to only while a material stands at the path the binding points
// at; a material added, deleted, moved or retyped there (or taken away with
// a prim above it deactivated) changes the records of the prims bound,
// which the edit itself does not touch, and so does a collection a binding
// uses coming or going with the prim holding it. A binding binds the prim
// holding it and the prims below (a collection binding those of them its
// collection holds), so the subtree of the prim holding it is what is read
// again. Only the prims the report walks are kept: the bindings of the
// others bind no prim it shows.

#include "tools/usd_inspector/inspector/stage_report_base.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"

#include <algorithm>

namespace tovel {

namespace {

// Subtrees as many as this are read again whatever the size of the report.
constexpr std::size_t kFewSubtrees = 64;

// Whether a binding pointing at `target` binds a material: the test the
// binding's resolution makes.
bool binds_a_material(const usd::UsdStageRefPtr& stage, const std::string& target) {
    const usd::SdfPath path(target);
    return !path.IsEmpty() && path.IsPrimPath() && bool(usd::UsdShadeMaterial(stage->GetPrimAtPath(path)));
}

}  // namespace

void add_stage_bindings(StageBindings& bindings, const usd::UsdStageRefPtr& stage, const JsonPrim& record) {
    if (record.binding_targets.empty()) return;
    for (const std::string& target : record.binding_targets) {
        auto [found, fresh] = bindings.targets.try_emplace(target);
        if (fresh) found->second.material = binds_a_material(stage, target);
        found->second.binders.insert(record.path);
    }
    for (const std::string& holder : record.binding_collections) bindings.collections[holder].insert(record.path);
    bindings.binders[record.path] = StageBindings::Binder{record.binding_targets, record.binding_collections};
}

void add_stage_bindings(StageBindings& bindings, StageBindings&& read_again) {
    for (auto& [target, bound] : read_again.targets) {
        auto [found, fresh] = bindings.targets.try_emplace(target, std::move(bound));
        if (!fresh) found->second.binders.merge(bound.binders);
    }
    for (auto& [holder, binders] : read_again.collections) bindings.collections[holder].merge(binders);
    for (auto& [path, binder] : read_again.binders) bindings.binders[path] = std::move(binder);
}

void forget_stage_bindings_within(StageBindings& bindings, const std::set<usd::SdfPath>& tops) {
    // Whether `binders` is left empty once `binder` is out of it.
    const auto without = [](std::set<std::string>& binders, const std::string& binder) {
        binders.erase(binder);
        return binders.empty();
    };
    for (const usd::SdfPath& top : tops) {
        each_at_or_below(bindings.binders, top.GetString(), [&](auto binder) {
            for (const std::string& target : binder->second.targets) {
                const auto found = bindings.targets.find(target);
                if (found != bindings.targets.end() && without(found->second.binders, binder->first)) {
                    bindings.targets.erase(found);
                }
            }
            for (const std::string& holder : binder->second.collections) {
                const auto found = bindings.collections.find(holder);
                if (found != bindings.collections.end() && without(found->second, binder->first)) {
                    bindings.collections.erase(found);
                }
            }
            bindings.binders.erase(binder);
        });
    }
}

bool subtrees_past_a_whole_read(const StageReportBase& base, const ReportChanges& changes) {
    // Each subtree read again costs more than its share of a whole read.
    return base.parts && changes.fresh.size() > std::max<std::size_t>(kFewSubtrees, base.parts->prims.size() / 4);
}

bool widen_to_bound_prims(StageReportBase& base, const usd::UsdStageRefPtr& stage, ReportChanges& changes) {
    StageBindings& bindings = base.bindings;
    // The collections held at or below a subtree read again may hold other
    // prims now (their holder gone, or back): the prims binding through them
    // are read again, once each.
    std::set<std::string> holders_seen;
    for (bool grew = true; grew;) {
        grew = false;
        std::set<usd::SdfPath> bound;
        for (const usd::SdfPath& top : changes.fresh) {
            each_at_or_below(bindings.collections, top.GetString(), [&](auto holder) {
                if (!holders_seen.insert(holder->first).second) return;
                for (const std::string& binder : holder->second) bound.insert(usd::SdfPath(binder));
            });
            each_at_or_below(bindings.targets, top.GetString(), [&](auto target) {
                const bool material = binds_a_material(stage, target->first);
                if (material == target->second.material) return;
                target->second.material = material;
                for (const std::string& binder : target->second.binders) bound.insert(usd::SdfPath(binder));
            });
        }
        for (const usd::SdfPath& prim : bound) {
            // A root prim's subtree is read whole anyway.
            if (prim.GetParentPath().IsAbsoluteRootPath()) return false;
            if (changes.fresh.insert(prim).second) grew = true;
        }
        if (!grew) break;
        widen_to_assets(base, changes);
        if (subtrees_past_a_whole_read(base, changes)) return false;
    }
    return true;
}

}  // namespace tovel

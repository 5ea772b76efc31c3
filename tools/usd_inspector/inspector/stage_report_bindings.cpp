// Which paths the material bindings of a stage point at, kept with a report
// so that the next one made from the changes finds the prims whose binding a
// prim coming or going changed. A prim's binding names the material it
// resolves to only while a material stands at the path the binding points
// at; a material added, deleted, deactivated, moved or retyped there changes
// the records of the prims bound, which the edit itself does not touch. A
// binding binds the prim holding it and the prims below (a collection
// binding those of them its collection holds), so the subtree of the prim
// holding it is what is read again. Only the prims the report walks are
// kept: the bindings of the others bind no prim it shows.

#include "tools/usd_inspector/inspector/stage_report_base.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel {

namespace {

// Whether a binding pointing at `target` binds a material: the test the
// binding's resolution makes.
bool binds_a_material(const usd::UsdStageRefPtr& stage, const std::string& target) {
    const usd::SdfPath path(target);
    return !path.IsEmpty() && path.IsPrimPath() && bool(usd::UsdShadeMaterial(stage->GetPrimAtPath(path)));
}

// Each entry of `map` whose key is `top` or below it, in order; `visit` may
// erase the entry it is given.
template <typename Map, typename Visit>
void each_within(Map& map, const std::string& top, Visit visit) {
    for (auto it = map.lower_bound(top); it != map.end() && it->first.starts_with(top);) {
        auto next = std::next(it);
        if (path_at_or_below(it->first, top)) visit(it);
        it = next;
    }
}

}  // namespace

void add_stage_bindings(StageBindings& bindings, const usd::UsdStageRefPtr& stage, const JsonPrim& record) {
    if (record.binding_targets.empty()) return;
    for (const std::string& target : record.binding_targets) {
        auto [found, fresh] = bindings.targets.try_emplace(target);
        if (fresh) found->second.material = binds_a_material(stage, target);
        found->second.binders.insert(record.path);
    }
    bindings.binders[record.path] = record.binding_targets;
}

void forget_stage_bindings_within(StageBindings& bindings, const std::set<usd::SdfPath>& tops) {
    for (const usd::SdfPath& top : tops) {
        each_within(bindings.binders, top.GetString(), [&](auto binder) {
            for (const std::string& target : binder->second) {
                const auto found = bindings.targets.find(target);
                if (found == bindings.targets.end()) continue;
                found->second.binders.erase(binder->first);
                if (found->second.binders.empty()) bindings.targets.erase(found);
            }
            bindings.binders.erase(binder);
        });
    }
}

bool widen_to_bound_prims(StageReportBase& base, const usd::UsdStageRefPtr& stage, ReportChanges& changes) {
    for (bool grew = true; grew;) {
        grew = false;
        std::set<usd::SdfPath> bound;
        for (const usd::SdfPath& top : changes.fresh) {
            each_within(base.bindings.targets, top.GetString(), [&](auto target) {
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
        if (grew) widen_to_assets(base, changes);
    }
    return true;
}

}  // namespace tovel

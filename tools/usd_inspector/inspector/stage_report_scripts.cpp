/*
 * Two maps are filled and emptied together: one answers which entity paths run a module, the other
 * remembers an entity's modules so that dropping the entity need not search every module.
 */
#include "tools/usd_inspector/inspector/stage_report_scripts.hpp"

#include "engine/core/scene/component_payloads.hpp"

#include <exception>

namespace tovel {

void StageReportScripts::assign(const SourceScene& scene) {
    by_module_.clear();
    by_entity_.clear();
    for (const auto& [id, entity] : scene.entities) add(entity);
}

void StageReportScripts::add(const SourceEntity& entity) {
    for (const SourceComponent& component : entity.components) {
        if (component.type_name != "Script") continue;
        Script script;
        try {
            script = decode_script_payload(component.payload);
        } catch (const std::exception&) {
            continue;  // a record shows no properties of a script it cannot read
        }
        by_module_[script.module].insert(entity.path);
        // An entity with two Script components of one module lists it here twice, while the set
        // above holds the path once.
        by_entity_[entity.path].push_back(script.module);
    }
}

void StageReportScripts::forget(const std::string& entity_path) {
    const auto found = by_entity_.find(entity_path);
    if (found == by_entity_.end()) return;
    for (const std::string& module : found->second) {
        const auto users = by_module_.find(module);
        // A module listed twice may have had its entry erased on the first pass, so a missing
        // entry is normal here.
        if (users == by_module_.end()) continue;
        users->second.erase(entity_path);
        if (users->second.empty()) by_module_.erase(users);
    }
    by_entity_.erase(found);
}

const std::set<std::string>& StageReportScripts::users(const std::string& module) const {
    // The result is a reference, so the empty answer needs storage that outlives the call.
    static const std::set<std::string> kNone;
    const auto found = by_module_.find(module);
    return found == by_module_.end() ? kNone : found->second;
}

}  // namespace tovel

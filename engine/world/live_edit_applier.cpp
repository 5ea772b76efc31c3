/*
 * Applies snapshots and patches to a registry through the entity factory and tracks the revision
 * that the registry has reached. The revision moves only after all changes are in, so a refused or
 * failed patch can be told apart from an applied one. Two free functions read the Transform out of
 * a patch without touching a registry, and let a caller check whether the patch agrees with a
 * value it already holds.
 */
#include "engine/world/live_edit_applier.hpp"

#include <cmath>
#include <exception>

namespace tovel {

void LiveEditApplier::report(const std::string& line) const {
    if (diagnostics) {
        diagnostics(line);
    }
}

void LiveEditApplier::report_undecodable(StableEntityId id, const ComponentRecord& record,
                                         const RuntimeRegistry& registry) const {
    // Asks the registry what became of the record, so it must run after the install. Without a
    // listener the lookup is skipped.
    if (diagnostics && !registry.has_decoded_component(id, record.type_id)) {
        report("live edit: component " + std::to_string(record.type_id.value) + " of entity " + to_string(id) +
               " did not decode; its record is kept without a typed component");
    }
}

void LiveEditApplier::load_snapshot(const CookedSceneSnapshot& snapshot, RuntimeRegistry& registry) {
    registry.clear();
    for (const CookedEntity& entity : snapshot.entities) {
        factory.replace_entity(entity, registry);
    }
    revision = snapshot.revision;
}

bool LiveEditApplier::apply_patch(const LiveEditPatch& patch, RuntimeRegistry& registry) {
    // Only an exact match will do: at revision 5, a patch based on 4 or on 6 is refused before
    // anything changes.
    if (patch.base_revision != revision) {
        return false;
    }
    // Nothing may escape from here: a half-applied patch must reach the caller
    // as a refusal so that it resynchronises, never as an exception that
    // skips its recovery.
    try {
        // The order decides which change wins. Deletions come first, so an entity both deleted and
        // replaced ends up present. Single components come last, so they override the record that
        // a wholesale replacement brought.
        for (StableEntityId id : patch.delete_entities) {
            registry.destroy_entity(id);
        }
        for (const ComponentDeletion& deletion : patch.delete_components) {
            registry.remove_component(deletion.entity_id, deletion.type_id);
        }
        for (const CookedEntity& entity : patch.replace_entities) {
            factory.replace_entity(entity, registry);
            for (const ComponentRecord& record : entity.components) {
                report_undecodable(entity.entity_id, record, registry);
            }
        }
        for (const ComponentReplacement& replacement : patch.replace_components) {
            factory.replace_component(replacement.entity_id, replacement.component, registry);
            report_undecodable(replacement.entity_id, replacement.component, registry);
        }
    } catch (const std::exception& error) {
        report(std::string("live edit: patch to revision ") + std::to_string(patch.revision) +
               " failed part way: " + error.what());
        return false;
    } catch (...) {
        report("live edit: patch to revision " + std::to_string(patch.revision) + " failed part way");
        return false;
    }
    revision = patch.revision;
    return true;
}

}  // namespace tovel

namespace tovel::runtime {

std::optional<Transform> live_edit_patch_transform(const LiveEditPatch& patch, StableEntityId id) {
    constexpr StableComponentTypeId transform_type = component_type_id_of<Transform>();
    // Searched first because apply_patch installs these after whole entities, so they override
    // what the entity carries.
    for (const ComponentReplacement& replacement : patch.replace_components) {
        if (replacement.entity_id == id && replacement.component.type_id == transform_type) {
            return decode_transform_payload(replacement.component.payload);
        }
    }
    for (const CookedEntity& entity : patch.replace_entities) {
        if (entity.entity_id != id) {
            continue;
        }
        for (const ComponentRecord& record : entity.components) {
            if (record.type_id == transform_type) {
                return decode_transform_payload(record.payload);
            }
        }
        // A replaced entity without a Transform settles the question; later entries with the same
        // id are not consulted.
        return std::nullopt;
    }
    return std::nullopt;
}

bool live_edit_patch_confirms_transform(const LiveEditPatch& patch, StableEntityId id, const Transform& transform) {
    const std::optional<Transform> carried = live_edit_patch_transform(patch, id);
    if (!carried) {
        return false;
    }
    // Each number is compared by itself, rotation included: 1.00005 matches 1, 1.0002 does not,
    // and two different spellings of the same turn do not match.
    const auto close = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        for (int i = 0; i < 3; ++i) {
            // Written so that a NaN on either side fails.
            if (!(std::fabs(a[i] - b[i]) <= 1e-4f)) {
                return false;
            }
        }
        return true;
    };
    return close(carried->translation, transform.translation) && close(carried->rotation, transform.rotation) &&
           close(carried->scale, transform.scale);
}

}  // namespace tovel::runtime

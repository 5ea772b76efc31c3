#pragma once

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/world/entity_factory.hpp"
#include "engine/world/runtime_registry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovel {

// Keeps a registry in step with a stream of cooked scene revisions: whole
// snapshots, and live-edit patches that apply only on top of exactly the
// revision the registry holds.
//
// A patch whose base is not the current revision changes nothing and
// returns false; the caller then fetches a snapshot or a patch on the current
// revision. A patch that cannot be applied to the end (a factory throws) also
// returns false: the registry may then hold part of the patch, the revision
// stays where it was, and the caller must resynchronise the same way. A
// component payload that does not decode is no such failure: the registry
// keeps its record without a typed component, and `diagnostics` (when set)
// hears about it.
class LiveEditApplier {
public:
    EntityFactory factory;
    std::uint64_t revision = 0;
    // Receives one line per problem met while applying; may be empty.
    std::function<void(const std::string&)> diagnostics;

    explicit LiveEditApplier(EntityFactory in_factory) : factory(std::move(in_factory)) {}

    // Replaces the registry's whole content.
    void load_snapshot(const CookedSceneSnapshot& snapshot, RuntimeRegistry& registry);
    [[nodiscard]] bool apply_patch(const LiveEditPatch& patch, RuntimeRegistry& registry);

private:
    void report(const std::string& line) const;
    void report_undecodable(StableEntityId id, const ComponentRecord& record, const RuntimeRegistry& registry) const;
};

}  // namespace tovel

namespace tovel::runtime {

// The Transform a patch carries for the entity: its first component
// replacement of type Transform, else the first Transform record of the
// entity's first wholesale replacement. A payload that does not decode throws.
[[nodiscard]] std::optional<Transform> live_edit_patch_transform(const LiveEditPatch& patch, StableEntityId id);

// True when the patch carries a Transform for the entity whose nine values
// each lie within 1e-4 of `transform`'s; a NaN on either side is false.
[[nodiscard]] bool live_edit_patch_confirms_transform(const LiveEditPatch& patch, StableEntityId id,
                                                      const Transform& transform);

}  // namespace tovel::runtime

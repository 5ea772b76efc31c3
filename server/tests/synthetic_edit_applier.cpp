/*
 * Turns a batch of operations straight into a live patch, without opening or editing a stage.
 * Component operations are handled first, then prim operations, and one of an unsupported kind
 * refuses the batch. The layer file, if there is one, is written after all operations have been
 * converted, and only then is the edit marked accepted and counted in `applied`. Undo reports
 * success without touching the snapshot, the layer or the count.
 */
#include "server/tests/synthetic_edit_applier.hpp"

#include "libs/base/atomic_file.hpp"

#include <cstring>

namespace tovel::server::testing {

namespace v1 = protocol::v1;

AppliedEdit SyntheticEditApplier::apply(const SceneScope&, const v1::UsdOperationDiff& batch,
                                        std::optional<CookedSceneSnapshot>& snapshot) {
    AppliedEdit edit;
    LiveEditPatch patch;
    for (const v1::ComponentOperation& operation : batch.component_operations()) {
        if (operation.kind() != v1::ComponentOperation::SET_PROPERTY) {
            return AppliedEdit{false, "did not change the scene", {}, {}, {}};
        }
        ComponentReplacement replacement;
        // Both ids are computed from the names in the operation; the entity is not looked up in
        // the snapshot.
        replacement.entity_id = make_stable_entity_id(operation.entity_path());
        replacement.component.type_id = make_component_type_id(operation.component_type());
        const auto& values = operation.number_values();
        // The payload is the raw bytes of the doubles in the machine's own order: three numbers
        // make 24 bytes.
        replacement.component.payload.resize(static_cast<std::size_t>(values.size()) * sizeof(double));
        // With no values the data pointers may be null, which memcpy does not allow even for a
        // length of zero.
        if (!values.empty()) std::memcpy(replacement.component.payload.data(), values.data(), replacement.component.payload.size());
        patch.replace_components.push_back(std::move(replacement));
        edit.entity_paths.push_back(operation.entity_path());
    }
    for (const v1::PrimOperation& operation : batch.prim_operations()) {
        if (operation.kind() != v1::PrimOperation::ADD) return AppliedEdit{false, "did not change the scene", {}, {}, {}};
        CookedEntity entity;
        entity.entity_path = operation.parent_path() + "/" + operation.prim_name();
        entity.entity_id = make_stable_entity_id(entity.entity_path);
        edit.created_prims.emplace_back(entity.entity_path, entity.entity_id.value);
        edit.entity_paths.push_back(entity.entity_path);
        // The snapshot takes its copy first, because the next line moves the entity away.
        if (snapshot) snapshot->entities.push_back(entity);
        patch.replace_entities.push_back(std::move(entity));
    }
    // Each converted operation adds one path, so no paths means the batch held no operations.
    if (edit.entity_paths.empty()) return AppliedEdit{false, "did not change the scene", {}, {}, {}};
    if (layer_) {
        // The file is rebuilt at full size for each edit, whatever the edit's own size. If the
        // write fails, the edit is neither accepted nor counted.
        const std::vector<std::byte> text(layer_bytes_, std::byte{'#'});
        if (!write_file_atomically(*layer_, text).ok()) return AppliedEdit{false, "could not save the layer", {}, {}, {}};
    }
    edit.accepted = true;
    edit.message = "applied";
    edit.patch = std::move(patch);
    ++applied;
    return edit;
}

AppliedEdit SyntheticEditApplier::undo(const SceneScope&, const v1::UndoRequest&, std::optional<CookedSceneSnapshot>&) {
    // A full snapshot goes out after an undo.
    return AppliedEdit{true, "undone", std::nullopt, {}, {}};
}

}  // namespace tovel::server::testing

#pragma once

// An edit applier for tests and benchmarks of the session machinery, in
// place of the stage store: a component SET_PROPERTY becomes a patch that
// replaces that component, a prim ADD creates an entity; optionally every
// accepted edit is saved durably as a layer file of a fixed size, which is
// what a real save costs.

#include "server/edit_applier.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tovel::server::testing {

class SyntheticEditApplier final : public EditApplier {
public:
    SyntheticEditApplier() = default;
    // Every accepted edit rewrites `layer` (`layer_bytes` long) atomically.
    SyntheticEditApplier(std::filesystem::path layer, std::size_t layer_bytes)
        : layer_(std::move(layer)), layer_bytes_(layer_bytes) {}

    AppliedEdit apply(const SceneScope& scope, const protocol::v1::UsdOperationDiff& batch,
                      std::optional<CookedSceneSnapshot>& snapshot) override;
    AppliedEdit undo(const SceneScope& scope, const protocol::v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>& snapshot) override;

    std::atomic<std::size_t> applied{0};

private:
    std::optional<std::filesystem::path> layer_;
    std::size_t layer_bytes_ = 0;
};

}  // namespace tovel::server::testing

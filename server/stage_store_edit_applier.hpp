#pragma once

// Authoring through the stage store: component operations (world settings
// included) and layer operations are applied to the scene's cached editable
// stage and saved; the scene is cooked with the export pipeline (assets
// embedded). A component batch becomes a patch of the entities it names; a
// layer operation, which can change anything, a whole new snapshot.
//
// Undo and redo restore the edit layer's text from before or after a batch:
// one undo and one redo stack (at most 256 deep) per scope, that is per
// scene, workspace, sending client and named edit layer. Layer operations are
// not recorded (they change the stack, not one layer's text).
//
// Prim, USD property and asset operations are refused with a text that says
// so: the stage store does not offer them yet.

#include "server/edit_applier.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tovel::server {

class StageStoreEditApplier final : public EditApplier {
public:
    static constexpr std::size_t kHistoryDepth = 256;

    StageStoreEditApplier();
    ~StageStoreEditApplier() override;

    std::optional<CookedSceneSnapshot> cook(const SceneScope& scope, std::uint64_t revision) override;
    void reload_from_disk(const SceneScope& scope) override;
    AppliedEdit apply(const SceneScope& scope, const protocol::v1::UsdOperationDiff& batch,
                      std::optional<CookedSceneSnapshot>& snapshot) override;
    AppliedEdit undo(const SceneScope& scope, const protocol::v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>& snapshot) override;
    // The refreshed assets travel as a patch.
    AppliedEdit refresh_asset(const SceneScope& scope, StableAssetId id,
                              std::optional<CookedSceneSnapshot>& snapshot) override;

private:
    struct SceneState;
    // The state of one scene session; calls for one session are serialised
    // by its mutex, so only the map needs a lock.
    SceneState& state_of(const SceneScope& scope);

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<SceneState>> scenes_;
};

}  // namespace tovel::server

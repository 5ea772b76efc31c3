#pragma once

// The end-of-tick application of what scripts queued: spawns, structural
// changes (enablement, parents, groups), transform writes and motion jobs,
// and destroys, in that order. Scripts never change the entity structure
// while modules run, so views and handles stay meaningful for the whole
// tick and effects happen in a fixed order.
//
// Every command whose entity is gone by the time it applies is skipped
// without a diagnostic; the others still apply.

#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_registry.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovel {

// qz * qy * qx of the three angles in degrees, normalised.
[[nodiscard]] Quat quaternion_from_euler_degrees(Vec3 degrees);

// Letters, digits and "_" kept, every other byte "_", "_" before a leading
// digit; an empty text becomes "Spawn".
[[nodiscard]] std::string sanitize_runtime_name(std::string_view text);

// Whether `ancestor` is among the first `depth` parents of `id`; adds the
// parent links it followed to `io_steps` when given.
[[nodiscard]] bool has_ancestor_within(const RuntimeRegistry& registry, StableEntityId id, StableEntityId ancestor,
                                       int depth, std::size_t* io_steps = nullptr);

// The entity's authored display name; a Name record that does not decode
// counts as none.
[[nodiscard]] std::optional<std::string> entity_display_name(const RuntimeRegistry& registry, StableEntityId id);

// Every registered entity, ascending, with `id` among its first 64 ancestors.
[[nodiscard]] std::vector<StableEntityId> descendants_of(const RuntimeRegistry& registry, StableEntityId id);

// The entity's RuntimeTransform (identity without one) with its override's
// flagged parts laid over it; adds an all-clear override when it has none.
RuntimeTransform ensure_transform_override(RuntimeRegistry& registry, StableEntityId id);

// For dynamic bodies only: sets a one-shot position or rotation target on the
// entity's RuntimePhysicsControl.
void apply_dynamic_position_control(RuntimeRegistry& registry, StableEntityId id, Vec3 position);
void apply_dynamic_rotation_control(RuntimeRegistry& registry, StableEntityId id, Quat rotation);

void apply_spawn_commands(RuntimeRegistry& registry, std::vector<LuaSpawnCommand>& commands,
                          std::unordered_set<std::string>& reserved_spawn_paths, LuaEntityMutations& mutations);
void apply_structural_commands(RuntimeRegistry& registry, std::vector<LuaStructuralCommand>& commands,
                               LuaEntityMutations& mutations);
void apply_motion_commands(RuntimeRegistry& registry, std::vector<LuaMotionCommand>& commands,
                           LuaEntityMutations& mutations);
void apply_destroy_commands(RuntimeRegistry& registry, std::vector<LuaDestroyCommand>& commands,
                            LuaEntityMutations& mutations);

}  // namespace tovel

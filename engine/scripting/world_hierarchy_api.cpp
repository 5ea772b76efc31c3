// World methods over the entity hierarchy: navigation, enablement, runtime
// groups, and coarse runtime UI changes.
//
// Navigation and UI changes act at once; parent, enablement and group
// changes are queued as structural commands that the tick applies after
// every module has run. Walks over the registry are charged to the budget
// once their C++ containers are gone (a Lua error unwinds with longjmp).

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"
#include "engine/world/transform_hierarchy.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Longest chain of parent links followed in one walk. It ends the loop in world_root even if the
// links form a ring.
constexpr int kMaxAncestorSteps = 256;
// Counted in bytes, not characters: a name of 128 bytes is accepted and one of 129 is refused.
constexpr std::size_t kMaxGroupNameBytes = 128;
constexpr float kMaxOverlapHalfExtent = 10000.0f;

void push_entity_or_nil(lua_State* state, std::optional<StableEntityId> id) {
    if (id) {
        push_entity(state, *id);
    } else {
        lua_pushnil(state);
    }
}

// An omitted argument and an explicit nil both count as absent; false counts as present.
bool argument_present(lua_State* state, int index) { return !lua_isnoneornil(state, index); }

// Ascending ids below `id`: direct children, or with `recursive` every entity
// with `id` among its first 256 ancestors; `io_visits` counts the work.
std::vector<StableEntityId> children_for(const RuntimeRegistry& registry, StableEntityId id, bool recursive,
                                         bool include_disabled, std::size_t& io_visits) {
    std::vector<StableEntityId> found;
    // Each call scans the whole registry and tests every entity's parent or ancestors, so the cost
    // grows with the registry and not with the number of children found.
    for (StableEntityId candidate : registry.entity_ids()) {
        ++io_visits;
        if (candidate == id) {
            continue;
        }
        // The direct test compares an optional with an id, so an entity without a parent never
        // matches. The recursive test adds its own steps to io_visits.
        const bool below = recursive ? has_ancestor_within(registry, candidate, id, kMaxAncestorSteps, &io_visits)
                                     : registry.parent(candidate) == id;
        if (below && (include_disabled || registry.enabled_in_hierarchy(candidate))) {
            found.push_back(candidate);
        }
    }
    return found;
}

// Resolves the entity at argument 2 and checks that the context can queue a
// structural command for it.
std::optional<StableEntityId> structural_target(lua_State* state, LuaScriptContext* context) {
    // bound_registry also covers a null context, so it must be tested before structural_commands
    // is read.
    if (!bound_registry(context) || !context->structural_commands) {
        return std::nullopt;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    // An integer argument resolves without a lookup, so this is where an unknown id is rejected.
    // Entities spawned this tick pass, although they are not registered yet.
    if (!id || !context_contains_entity(*context, *id)) {
        return std::nullopt;
    }
    return id;
}

// The result tells the script whether the command was queued, not whether it took effect; a full
// queue gives false. The caller must have checked structural_commands, as structural_target does.
int queue_structural(lua_State* state, LuaScriptContext& context, LuaStructuralCommand command) {
    const bool queued = push_capped(*context.structural_commands, std::move(command),
                                    script_limits::kMaxStructuralCommands);
    lua_pushboolean(state, queued);
    return 1;
}

int group_change(lua_State* state, LuaStructuralCommandKind kind) {
    LuaScriptContext* context = world_context(state);
    std::size_t length = 0;
    const char* group = luaL_checklstring(state, 3, &length);
    const std::optional<StableEntityId> id = structural_target(state, context);
    if (!id || length == 0 || length > kMaxGroupNameBytes) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // The command owns a string, so it is built last, when the only Lua call left is
    // lua_pushboolean, which cannot raise an error.
    return queue_structural(state, *context, {kind, *id, StableEntityId{}, std::string(group, length), false});
}

// The UI component T of the entity at argument 2, after the declaration
// check; null when the entity does not resolve or lacks it.
template <class T>
T* ui_component(lua_State* state, LuaScriptContext& context, const char* component) {
    // Checked before the entity is resolved, so an undeclared write raises even for an entity that
    // does not exist. The caller must already have a bound registry, since context.registry is
    // used unchecked below.
    require_write(state, context, component);
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, &context);
    return id ? context.registry->try_get<T>(*id) : nullptr;
}

void mark_ui_changed(LuaScriptContext& context) {
    if (context.ui_changed) {
        *context.ui_changed = true;
    }
}

// `change` stores the flag and returns whether it differed from the old value. The script gets
// nothing without a registry, false without the component, and true otherwise, even when the flag
// already had the requested value.
template <class T, class Change>
int ui_flag_change(lua_State* state, const char* component, Change change) {
    LuaScriptContext* context = world_context(state);
    if (!bound_registry(context)) {
        return 0;
    }
    T* target = ui_component<T>(state, *context, component);
    if (!target) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // A missing third argument reads as false, so a call with just the entity hides or disables
    // it.
    if (change(*target, lua_toboolean(state, 3) != 0)) {
        mark_ui_changed(*context);
    }
    lua_pushboolean(state, 1);
    return 1;
}

}  // namespace

int world_find_path(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushnil(state);
        return 1;
    }
    std::size_t length = 0;
    const char* path = luaL_checklstring(state, 2, &length);
    push_entity_or_nil(state, registry->entity_id_for_path(std::string_view(path, length)));
    return 1;
}

// Returns the first match in registry order, so of several entities with the same name only one is
// found. Arguments are read, and may raise, before the loop creates any strings.
int world_find_name(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushnil(state);
        return 1;
    }
    std::size_t length = 0;
    const char* text = luaL_checklstring(state, 2, &length);
    const std::optional<StableEntityId> root =
        argument_present(state, 3) ? entity_id_argument(state, 3, context) : std::nullopt;
    const bool include_disabled = lua_toboolean(state, 4) != 0;
    const std::string_view wanted(text, length);
    std::optional<StableEntityId> match;
    std::size_t visits = 0;
    {
        for (StableEntityId id : registry->entity_ids()) {
            ++visits;
            // The root itself is a candidate here, unlike in children_for. Without a root the
            // whole registry is searched.
            if (root && id != *root && !has_ancestor_within(*registry, id, *root, kMaxAncestorSteps, &visits)) {
                continue;
            }
            if (!include_disabled && !registry->enabled_in_hierarchy(id)) {
                continue;
            }
            // This string is why the charge waits until after the loop: an error raised while it
            // was alive would skip its destructor.
            const std::optional<std::string> name = entity_display_name(*registry, id);
            if (name && *name == wanted) {
                match = id;
                break;
            }
        }
    }
    charge_visits(state, visits);
    push_entity_or_nil(state, match);
    return 1;
}

int world_find_transform_overlap(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushnil(state);
        return 1;
    }
    require_read_or_write(state, *context, "RuntimeTransform");
    if (!context->descendant_cache) {
        lua_pushnil(state);
        return 1;
    }
    const std::optional<StableEntityId> root = entity_id_argument(state, 2, context);
    // Both vectors are read before the cache is touched, because a non-finite number raises an
    // error. It does so even when the root did not resolve.
    const Vec3 centre = table_vec3(state, 3, {0.0f, 0.0f, 0.0f}).value;
    const Vec3 half_extents = table_vec3(state, 4, {0.0f, 0.0f, 0.0f}).value;
    const bool include_disabled = lua_toboolean(state, 5) != 0;
    if (!root) {
        lua_pushnil(state);
        return 1;
    }
    std::optional<StableEntityId> match;
    std::size_t visits = 0;
    {
        // The cache lives until the hierarchy changes and any integer names a
        // root: past its cap a root's list serves this call only.
        DescendantCache& cache = *context->descendant_cache;
        // Declared outside the branches because `descendants` may point to it until the loop ends.
        std::vector<StableEntityId> uncached;
        const std::vector<StableEntityId>* descendants = nullptr;
        if (const auto cached = cache.find(*root); cached != cache.end()) {
            descendants = &cached->second;
        } else if (cache.size() < script_limits::kMaxDescendantCacheRoots) {
            // The list is built with disabled entities included, so one cached entry serves either
            // value of include_disabled; the loop below filters them. Nothing is inserted after
            // this, so the pointer into the cache stays valid.
            descendants = &cache.emplace(*root, children_for(*registry, *root, true, true, visits)).first->second;
        } else {
            uncached = children_for(*registry, *root, true, true, visits);
            descendants = &uncached;
        }
        for (StableEntityId id : *descendants) {
            ++visits;
            // The list may come from an earlier call, so registration and enablement are tested
            // again for each id.
            if (!registry->contains(id) || (!include_disabled && !registry->enabled_in_hierarchy(id))) {
                continue;
            }
            const std::optional<RuntimeTransform> world = resolved_runtime_world_transform(*registry, id);
            if (!world) {
                continue;
            }
            // Treats each entity as an axis-aligned box whose size is its world scale; rotation is
            // not considered. One axis with a gap is enough to rule out an overlap.
            bool separate = false;
            for (int axis = 0; axis < 3 && !separate; ++axis) {
                // Negative half extents count by their magnitude, and each is capped at 10000.
                // Omitted ones are zero, which tests a point.
                const float half = std::min(std::fabs(half_extents[axis]), kMaxOverlapHalfExtent);
                const float reach = std::fabs(world->scale[axis]) * 0.5f + half;
                // With scale 2 and half extent 0.5 the reach is 1.5: centres 1.5 apart on an axis
                // still touch and count as overlapping, while 1.6 apart are separate.
                separate = std::fabs(world->translation[axis] - centre[axis]) > reach;
            }
            if (!separate) {
                match = id;
                break;
            }
        }
    }
    charge_visits(state, visits);
    push_entity_or_nil(state, match);
    return 1;
}

int world_parent(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    const std::optional<StableEntityId> id = registry ? entity_id_argument(state, 2, context) : std::nullopt;
    push_entity_or_nil(state, id ? registry->parent(*id) : std::nullopt);
    return 1;
}

int world_children(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    const std::optional<StableEntityId> id = registry ? entity_id_argument(state, 2, context) : std::nullopt;
    // An unresolved entity gives an iterator over nothing, so a script's for loop simply runs zero
    // times.
    if (!id) {
        return push_entity_iterator(state, {}) ? 1 : lua_error(state);
    }
    const bool recursive = lua_toboolean(state, 3) != 0;
    const bool include_disabled = lua_toboolean(state, 4) != 0;
    std::size_t visits = 0;
    bool pushed = false;
    {
        // The vector lives only in this block. A failed push is remembered in `pushed` and raised
        // after the block, since lua_error would otherwise jump past the vector's destructor.
        const std::vector<StableEntityId> found = children_for(*registry, *id, recursive, include_disabled, visits);
        pushed = push_entity_iterator(state, found);
    }
    if (!pushed) {
        return lua_error(state);
    }
    charge_visits(state, visits);
    return 1;
}

int world_root(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    const std::optional<StableEntityId> id = registry ? entity_id_argument(state, 2, context) : std::nullopt;
    if (!id) {
        lua_pushnil(state);
        return 1;
    }
    // An entity without a parent is its own root. With 9 under 4 and 4 under 2, starting at 9
    // takes two steps and returns 2. After 256 steps the walk returns the entity reached so far.
    StableEntityId top = *id;
    int steps = 0;
    for (std::optional<StableEntityId> up = registry->parent(top); up && steps < kMaxAncestorSteps;
         up = registry->parent(top)) {
        top = *up;
        ++steps;
    }
    charge_visits(state, static_cast<std::size_t>(steps));
    push_entity(state, top);
    return 1;
}

int world_is_enabled(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    const std::optional<StableEntityId> id = registry ? entity_id_argument(state, 2, context) : std::nullopt;
    if (!id) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // The effective state, which takes the ancestors into account, is the default; a third
    // argument of false, or an explicit nil, asks for the entity's own flag alone.
    const bool effective = lua_gettop(state) < 3 || lua_toboolean(state, 3) != 0;
    lua_pushboolean(state, effective ? registry->enabled_in_hierarchy(*id) : registry->locally_enabled(*id));
    return 1;
}

int world_is_in_group(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    std::size_t length = 0;
    const char* group = luaL_checklstring(state, 3, &length);
    // Reads the applied component, so groups queued for adding or removing this tick do not show
    // yet.
    const RuntimeGroups* groups = id ? registry->try_get<RuntimeGroups>(*id) : nullptr;
    // Binary search needs groups->values sorted in ascending byte order; whatever fills the list
    // must keep it so.
    const bool member = groups && std::binary_search(groups->values.begin(), groups->values.end(),
                                                     std::string_view(group, length),
                                                     [](const auto& a, const auto& b) {
                                                         return std::string_view(a) < std::string_view(b);
                                                     });
    lua_pushboolean(state, member);
    return 1;
}

int world_set_enabled(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = structural_target(state, context);
    if (!id) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // A missing argument means false and so disables the entity. is_enabled keeps its old answer
    // until the queued command is applied.
    const bool enabled = lua_toboolean(state, 3) != 0;
    return queue_structural(state, *context,
                            {LuaStructuralCommandKind::set_enabled, *id, StableEntityId{}, {}, enabled});
}

int world_reparent(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const std::optional<StableEntityId> id = structural_target(state, context);
    if (!id) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const RuntimeRegistry& registry = *context->registry;
    const std::optional<StableEntityId> parent =
        argument_present(state, 3) ? entity_id_argument(state, 3, context) : std::nullopt;
    if (parent) {
        if (!context_contains_entity(*context, *parent) || *parent == *id) {
            lua_pushboolean(state, 0);
            return 1;
        }
        // Refuses a parent that lies below the entity: with 4 under 2 and 9 under 4, moving 2
        // under 9 fails because 2 is an ancestor of 9. The walk follows links in the registry, so
        // it runs only when both entities are registered.
        if (registry.contains(*parent) && registry.contains(*id)) {
            std::size_t steps = 0;
            const bool cycle = *parent == *id || has_ancestor_within(registry, *parent, *id, kMaxAncestorSteps, &steps);
            charge_visits(state, steps);
            if (cycle) {
                lua_pushboolean(state, 0);
                return 1;
            }
        }
    }
    // Omitting the fourth argument counts as true, while an explicit nil counts as false.
    const bool preserve_world = lua_gettop(state) < 4 || lua_toboolean(state, 4) != 0;
    return queue_structural(state, *context,
                            {LuaStructuralCommandKind::reparent, *id, parent.value_or(StableEntityId{}), {},
                             preserve_world});
}

int world_add_to_group(lua_State* state) { return group_change(state, LuaStructuralCommandKind::add_to_group); }

int world_remove_from_group(lua_State* state) {
    return group_change(state, LuaStructuralCommandKind::remove_from_group);
}

int world_ui_set_text(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!bound_registry(context)) {
        return 0;
    }
    require_write(state, *context, "UiText");
    // Up to the first zero byte.
    const char* text = luaL_checkstring(state, 3);
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    UiText* target = id ? context->registry->try_get<UiText>(*id) : nullptr;
    if (!target) {
        lua_pushboolean(state, 0);
        return 1;
    }
    // Equal text is not written and does not mark the UI as changed, yet the script still gets
    // true.
    if (target->text != text) {
        target->text = text;
        mark_ui_changed(*context);
    }
    lua_pushboolean(state, 1);
    return 1;
}

int world_ui_set_visible(lua_State* state) {
    return ui_flag_change<UiLayout>(state, "UiLayout", [](UiLayout& layout, bool visible) {
        // The comparison has to come before the assignment, or no change would ever be reported.
        const bool changed = layout.visible != visible;
        layout.visible = visible;
        return changed;
    });
}

int world_ui_set_enabled(lua_State* state) {
    return ui_flag_change<UiInteraction>(state, "UiInteraction", [](UiInteraction& interaction, bool enabled) {
        const bool changed = interaction.interaction_enabled != enabled;
        interaction.interaction_enabled = enabled;
        return changed;
    });
}

int world_ui_focus(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    RuntimeRegistry* registry = bound_registry(context);
    if (!registry) {
        return 0;
    }
    require_write(state, *context, "UiInteraction");
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    const UiInteraction* interaction = id ? registry->try_get<UiInteraction>(*id) : nullptr;
    // Refused before the loop below runs, so the earlier focus stays where it was.
    if (!interaction || !interaction->interaction_enabled || !interaction->focusable) {
        lua_pushboolean(state, 0);
        return 1;
    }
    std::size_t visits = 0;
    // Clears the flag everywhere first, the target included, so that one entity at most has focus
    // afterwards.
    registry->registry.view<RuntimeUiInteraction>().each([&](RuntimeUiInteraction& runtime) {
        runtime.focused = false;
        ++visits;
    });
    // The dereference relies on try_get having just found a component for this id.
    const ecs::entity entity = *registry->entt_entity(*id);
    RuntimeUiInteraction* runtime = registry->registry.try_get<RuntimeUiInteraction>(entity);
    if (!runtime) {
        // Added only once the loop is over, since adding a component may move the storage being
        // iterated.
        runtime = &registry->registry.emplace<RuntimeUiInteraction>(entity);
    }
    runtime->focused = true;
    charge_visits(state, visits);
    lua_pushboolean(state, 1);
    return 1;
}

}  // namespace tovel

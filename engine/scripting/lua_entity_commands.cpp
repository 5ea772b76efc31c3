#include "engine/scripting/lua_entity_commands.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/world/transform_hierarchy.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tovel {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// Parent walks stop here, so a parent cycle in the data cannot loop forever.
constexpr int kMaxCycleCheckDepth = 256;

int ancestor_count(const RuntimeRegistry& registry, StableEntityId id) {
    int count = 0;
    for (std::optional<StableEntityId> current = registry.parent(id); current && count < kMaxCycleCheckDepth;
         current = registry.parent(*current)) {
        ++count;
    }
    return count;
}

void store_transform(RuntimeRegistry& registry, StableEntityId id, const RuntimeTransform& transform) {
    const std::optional<ecs::entity> entity = registry.entt_entity(id);
    registry.registry.emplace_or_replace<RuntimeTransform>(*entity, transform);
    registry.registry.get<RuntimeTransformOverride>(*entity).transform = transform;
}

RuntimeTransformOverride& override_of(RuntimeRegistry& registry, StableEntityId id) {
    return *registry.try_get<RuntimeTransformOverride>(id);
}

void copy_components(RuntimeRegistry& registry, StableEntityId from, StableEntityId to, bool include_scripts) {
    const std::vector<ComponentRecord>* records = registry.components(from);
    if (!records) {
        return;
    }
    // A copy: set_component may grow the record map and move the list.
    const std::vector<ComponentRecord> copied = *records;
    const StableComponentTypeId script_type = make_component_type_id(Script::type_name);
    for (const ComponentRecord& record : copied) {
        if (record.type_id == script_type && !include_scripts) {
            continue;
        }
        registry.set_component(to, record);
    }
}

void apply_source_overrides(RuntimeRegistry& registry, const LuaSpawnCommand& command, StableEntityId clone) {
    registry.set_parent(clone, command.parent);
    if (!command.name.empty()) {
        registry.set_component(clone, {make_component_type_id(Name::type_name), encode_name_payload(Name{command.name})});
    }
    if (command.has_position || command.has_rotation || command.has_scale) {
        Transform transform;
        try {
            transform = registry.transform(command.source).value_or(Transform{});
        } catch (const std::exception&) {
            transform = Transform{};
        }
        if (command.has_position) {
            transform.translation = command.position;
        }
        if (command.has_rotation) {
            for (int axis = 0; axis < 3; ++axis) {
                transform.rotation[axis] = command.rotation_degrees[axis] * kRadiansPerDegree;
            }
        }
        if (command.has_scale) {
            transform.scale = command.scale;
        }
        registry.set_component(clone, {make_component_type_id(Transform::type_name), encode_transform_payload(transform)});
    }
    if (command.lifetime > 0.0f) {
        registry.registry.emplace_or_replace<RuntimeLifetime>(*registry.entt_entity(clone),
                                                              RuntimeLifetime{command.lifetime});
    }
}

void apply_spawn(RuntimeRegistry& registry, const LuaSpawnCommand& command,
                 std::unordered_set<std::string>& reserved_spawn_paths, LuaEntityMutations& mutations) {
    if (!registry.contains(command.source) || registry.contains(command.entity)) {
        return;
    }
    std::vector<StableEntityId> members{command.source};
    if (command.include_children) {
        const std::vector<StableEntityId> descendants = descendants_of(registry, command.source);
        members.insert(members.end(), descendants.begin(), descendants.end());
    }
    std::unordered_map<StableEntityId, std::pair<StableEntityId, std::string>> clones;
    clones[command.source] = {command.entity, command.path};

    std::unordered_map<StableEntityId, int> depth;
    for (StableEntityId member : members) {
        depth[member] = ancestor_count(registry, member);
    }
    std::stable_sort(members.begin(), members.end(),
                     [&](StableEntityId a, StableEntityId b) { return depth[a] < depth[b]; });

    const std::string source_path = registry.entity_path(command.source).value_or(std::string{});
    for (StableEntityId member : members) {
        if (member == command.source) {
            continue;
        }
        std::string rest = registry.entity_path(member).value_or(std::string{});
        if (!source_path.empty() && rest.starts_with(source_path)) {
            rest.erase(0, source_path.size());
        }
        if (!rest.starts_with('/')) {
            rest = "/" + sanitize_runtime_name(entity_display_name(registry, member).value_or("Child"));
        }
        std::string base = command.path + rest;
        if (base.empty()) {
            base = "/Runtime/Spawn";
        }
        std::string candidate = base;
        for (std::uint64_t suffix = 2;
             registry.contains(make_stable_entity_id(candidate)) || reserved_spawn_paths.contains(candidate);
             ++suffix) {
            candidate = base + "_" + std::to_string(suffix);
        }
        reserved_spawn_paths.insert(candidate);
        clones[member] = {make_stable_entity_id(candidate), candidate};
    }

    for (StableEntityId member : members) {
        const auto& [clone, path] = clones.at(member);
        registry.ensure_entity(clone);
        registry.set_entity_path(clone, path);
        copy_components(registry, member, clone, command.include_scripts);
        registry.registry.emplace_or_replace<RuntimeTag>(*registry.entt_entity(clone));
        if (member == command.source) {
            apply_source_overrides(registry, command, clone);
        } else {
            const std::optional<StableEntityId> parent = registry.parent(member);
            const auto parent_clone = parent ? clones.find(*parent) : clones.end();
            registry.set_parent(clone, parent_clone != clones.end() ? std::optional(parent_clone->second.first)
                                                                    : command.parent);
        }
        mutations.spawned.push_back(clone);
    }
}

void apply_reparent(RuntimeRegistry& registry, const LuaStructuralCommand& command, LuaEntityMutations& mutations) {
    const bool preserve = command.flag;
    const std::optional<RuntimeTransform> world =
        preserve ? resolved_runtime_world_transform(registry, command.entity) : std::nullopt;
    const bool has_parent = command.parent.is_set();
    if (has_parent) {
        if (!registry.contains(command.parent) || command.parent == command.entity ||
            has_ancestor_within(registry, command.parent, command.entity, kMaxCycleCheckDepth)) {
            return;
        }
    }
    const ecs::entity entity = *registry.entt_entity(command.entity);
    if (!registry.registry.try_get<RuntimeParentOverride>(entity)) {
        const std::optional<StableEntityId> authored = registry.parent(command.entity);
        registry.registry.emplace<RuntimeParentOverride>(
            entity, RuntimeParentOverride{authored.value_or(StableEntityId{}), authored.has_value()});
    }
    registry.set_parent(command.entity, has_parent ? std::optional(command.parent) : std::nullopt);
    if (preserve && world) {
        const std::optional<RuntimeTransform> parent_world =
            has_parent ? resolved_runtime_world_transform(registry, command.parent) : std::nullopt;
        const RuntimeTransform local =
            parent_world ? local_runtime_transform_from_world(*parent_world, *world) : *world;
        registry.registry.emplace_or_replace<RuntimeTransformOverride>(
            entity, RuntimeTransformOverride{local, true, true, true});
        registry.registry.emplace_or_replace<RuntimeTransform>(entity, local);
    }
    mutations.restructured.push_back(command.entity);
    mutations.physics_changed.push_back(command.entity);
}

void apply_group_change(RuntimeRegistry& registry, const LuaStructuralCommand& command) {
    const ecs::entity entity = *registry.entt_entity(command.entity);
    if (command.kind == LuaStructuralCommandKind::add_to_group) {
        auto* groups = registry.registry.try_get<RuntimeGroups>(entity);
        if (!groups) {
            groups = &registry.registry.emplace<RuntimeGroups>(entity);
        }
        if (std::find(groups->values.begin(), groups->values.end(), command.group) == groups->values.end()) {
            groups->values.push_back(command.group);
            std::sort(groups->values.begin(), groups->values.end());
        }
        return;
    }
    if (auto* groups = registry.registry.try_get<RuntimeGroups>(entity)) {
        std::erase(groups->values, command.group);
        if (groups->values.empty()) {
            registry.registry.remove<RuntimeGroups>(entity);
        }
    }
}

void position_control_from_world(RuntimeRegistry& registry, StableEntityId id) {
    if (const std::optional<RuntimeTransform> world = resolved_runtime_world_transform(registry, id)) {
        apply_dynamic_position_control(registry, id, world->translation);
    }
}

void rotation_control_from_world(RuntimeRegistry& registry, StableEntityId id) {
    if (const std::optional<RuntimeTransform> world = resolved_runtime_world_transform(registry, id)) {
        apply_dynamic_rotation_control(registry, id, world->rotation);
    }
}

void apply_look_at(RuntimeRegistry& registry, const LuaMotionCommand& command) {
    const std::optional<RuntimeTransform> self = resolved_runtime_world_transform(registry, command.entity);
    const std::optional<RuntimeTransform> target = resolved_runtime_world_transform(registry, command.target);
    if (!self || !target) {
        return;
    }
    RuntimeTransform current = ensure_transform_override(registry, command.entity);
    const Vec3 d{target->translation[0] - self->translation[0], target->translation[1] - self->translation[1],
                 target->translation[2] - self->translation[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 1e-6f) {
        const float yaw = std::atan2(-d[0], -d[2]);
        const float pitch = std::asin(std::clamp(d[1] / length, -1.0f, 1.0f));
        const Quat about_y{std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
        const Quat about_x{std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f};
        Quat rotation = quat_multiply(about_y, about_x);
        if (const std::optional<StableEntityId> parent = registry.parent(command.entity)) {
            if (const std::optional<RuntimeTransform> parent_world = resolved_runtime_world_transform(registry, *parent)) {
                rotation = quat_multiply(quat_conjugate(normalize_quat(parent_world->rotation)), rotation);
            }
        }
        current.rotation = normalize_quat(rotation);
    }
    override_of(registry, command.entity).has_rotation = true;
    store_transform(registry, command.entity, current);
    rotation_control_from_world(registry, command.entity);
}

void apply_motion(RuntimeRegistry& registry, const LuaMotionCommand& command, LuaEntityMutations& mutations) {
    const std::optional<ecs::entity> found = registry.entt_entity(command.entity);
    if (!found) {
        return;
    }
    const ecs::entity entity = *found;
    auto& store = registry.registry;
    const auto kind = static_cast<LuaMotionKind>(command.kind);
    if (command.kind <= static_cast<std::uint32_t>(LuaMotionKind::pulse) && !store.try_get<RuntimeTransform>(entity)) {
        return;
    }
    switch (kind) {
        case LuaMotionKind::set_transform: {
            RuntimeTransform current = ensure_transform_override(registry, command.entity);
            RuntimeTransformOverride& flags = override_of(registry, command.entity);
            if (command.has_position) {
                current.translation = command.position;
                flags.has_translation = true;
            }
            if (command.has_rotation) {
                current.rotation = command.has_quaternion ? normalize_quat(command.rotation)
                                                          : quaternion_from_euler_degrees(command.rotation_degrees);
                flags.has_rotation = true;
            }
            if (command.has_scale) {
                current.scale = command.scale;
                flags.has_scale = true;
            }
            store_transform(registry, command.entity, current);
            if (command.has_position) {
                position_control_from_world(registry, command.entity);
            }
            if (command.has_rotation) {
                rotation_control_from_world(registry, command.entity);
            }
            if (command.has_scale) {
                mutations.rescaled.push_back(command.entity);
            }
            break;
        }
        case LuaMotionKind::translate: {
            RuntimeTransform current = ensure_transform_override(registry, command.entity);
            for (int axis = 0; axis < 3; ++axis) {
                add_if_finite(current.translation[axis], command.vector[axis]);
            }
            override_of(registry, command.entity).has_translation = true;
            store_transform(registry, command.entity, current);
            position_control_from_world(registry, command.entity);
            break;
        }
        case LuaMotionKind::rotate: {
            RuntimeTransform current = ensure_transform_override(registry, command.entity);
            current.rotation =
                normalize_quat(quat_multiply(current.rotation, quaternion_from_euler_degrees(command.vector)));
            override_of(registry, command.entity).has_rotation = true;
            store_transform(registry, command.entity, current);
            rotation_control_from_world(registry, command.entity);
            break;
        }
        case LuaMotionKind::scale_by: {
            RuntimeTransform current = ensure_transform_override(registry, command.entity);
            for (int axis = 0; axis < 3; ++axis) {
                multiply_if_finite(current.scale[axis], command.vector[axis]);
            }
            override_of(registry, command.entity).has_scale = true;
            store_transform(registry, command.entity, current);
            mutations.rescaled.push_back(command.entity);
            break;
        }
        case LuaMotionKind::look_at:
            apply_look_at(registry, command);
            break;
        case LuaMotionKind::tween_transform: {
            const RuntimeTransform current = ensure_transform_override(registry, command.entity);
            RuntimeTransform end = current;
            if (command.has_position) {
                end.translation = command.position;
            }
            if (command.has_rotation) {
                end.rotation = quaternion_from_euler_degrees(command.rotation_degrees);
            }
            if (command.has_scale) {
                end.scale = command.scale;
            }
            store.emplace_or_replace<RuntimeTransformTween>(
                entity, RuntimeTransformTween{current, end, 0.0f, command.third_scalar, command.easing,
                                              command.has_position, command.has_rotation, command.has_scale});
            break;
        }
        case LuaMotionKind::follow:
            store.emplace_or_replace<RuntimeFollowTarget>(
                entity, RuntimeFollowTarget{command.target, command.vector, command.first_scalar, command.first_option,
                                            command.second_option, command.third_option});
            break;
        case LuaMotionKind::spin:
            store.emplace_or_replace<RuntimeSpinMotion>(
                entity, RuntimeSpinMotion{command.vector, command.first_scalar * kRadiansPerDegree});
            break;
        case LuaMotionKind::orbit: {
            const Vec3 centre = command.first_option ? command.vector
                                                     : ensure_transform_override(registry, command.entity).translation;
            store.emplace_or_replace<RuntimeOrbitMotion>(
                entity, RuntimeOrbitMotion{centre, command.axis, command.first_scalar,
                                           command.second_scalar * kRadiansPerDegree,
                                           command.third_scalar * kRadiansPerDegree});
            break;
        }
        case LuaMotionKind::ping_pong:
            store.emplace_or_replace<RuntimePingPongMotion>(
                entity, RuntimePingPongMotion{command.vector, command.first_scalar, command.second_scalar * kTwoPi,
                                              command.third_scalar});
            break;
        case LuaMotionKind::pulse:
            store.emplace_or_replace<RuntimePulseMotion>(
                entity, RuntimePulseMotion{command.first_scalar, command.second_scalar * kTwoPi, command.third_scalar});
            break;
        case LuaMotionKind::stop_motion:
            store.remove<RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion, RuntimeOrbitMotion,
                         RuntimePingPongMotion, RuntimePulseMotion>(entity);
            break;
        case LuaMotionKind::destroy_after:
            store.emplace_or_replace<RuntimeLifetime>(entity, RuntimeLifetime{command.third_scalar});
            break;
        default:
            break;
    }
}

}  // namespace

bool has_ancestor_within(const RuntimeRegistry& registry, StableEntityId id, StableEntityId ancestor, int depth,
                         std::size_t* io_steps) {
    std::optional<StableEntityId> current = registry.parent(id);
    for (int step = 0; step < depth && current; ++step) {
        if (io_steps) {
            ++*io_steps;
        }
        if (*current == ancestor) {
            return true;
        }
        current = registry.parent(*current);
    }
    return false;
}

std::optional<std::string> entity_display_name(const RuntimeRegistry& registry, StableEntityId id) {
    try {
        if (std::optional<Name> name = registry.name(id)) {
            return std::move(name->value);
        }
    } catch (const std::exception&) {
        // An undecodable name counts as none.
    }
    return std::nullopt;
}

Quat quaternion_from_euler_degrees(Vec3 degrees) {
    return normalize_quat(quat_from_euler({degrees[0] * kRadiansPerDegree, degrees[1] * kRadiansPerDegree,
                                           degrees[2] * kRadiansPerDegree}));
}

std::string sanitize_runtime_name(std::string_view text) {
    if (text.empty()) {
        return "Spawn";
    }
    std::string name(text);
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep) {
            c = '_';
        }
    }
    if (name.front() >= '0' && name.front() <= '9') {
        name.insert(name.begin(), '_');
    }
    return name;
}

std::vector<StableEntityId> descendants_of(const RuntimeRegistry& registry, StableEntityId id) {
    // The family down the registry's children index, not a walk up from
    // every entity.
    EntityIdSet family{id};
    expand_with_descendants(registry, family);
    family.erase(id);
    std::vector<StableEntityId> descendants(family.begin(), family.end());
    std::sort(descendants.begin(), descendants.end());
    return descendants;
}

RuntimeTransform ensure_transform_override(RuntimeRegistry& registry, StableEntityId id) {
    const ecs::entity entity = *registry.entt_entity(id);
    const RuntimeTransform* stored = registry.registry.try_get<RuntimeTransform>(entity);
    RuntimeTransform transform = stored ? *stored : RuntimeTransform{};
    if (const auto* existing = registry.registry.try_get<RuntimeTransformOverride>(entity)) {
        if (existing->has_translation) {
            transform.translation = existing->transform.translation;
        }
        if (existing->has_rotation) {
            transform.rotation = existing->transform.rotation;
        }
        if (existing->has_scale) {
            transform.scale = existing->transform.scale;
        }
        return transform;
    }
    registry.registry.emplace<RuntimeTransformOverride>(entity, RuntimeTransformOverride{transform, false, false, false});
    return transform;
}

namespace {

template <class Change>
void change_dynamic_control(RuntimeRegistry& registry, StableEntityId id, Change change) {
    const std::optional<ecs::entity> entity = registry.entt_entity(id);
    if (!entity) {
        return;
    }
    const RigidBody* body = registry.registry.try_get<RigidBody>(*entity);
    if (!body || body->body_type != 1) {
        return;
    }
    const RuntimePhysicsControl* existing = registry.registry.try_get<RuntimePhysicsControl>(*entity);
    RuntimePhysicsControl control = existing ? *existing : RuntimePhysicsControl{};
    change(control);
    registry.registry.emplace_or_replace<RuntimePhysicsControl>(*entity, control);
}

}  // namespace

void apply_dynamic_position_control(RuntimeRegistry& registry, StableEntityId id, Vec3 position) {
    change_dynamic_control(registry, id, [&](RuntimePhysicsControl& control) {
        control.target_position = position;
        control.has_target_position = true;
    });
}

void apply_dynamic_rotation_control(RuntimeRegistry& registry, StableEntityId id, Quat rotation) {
    change_dynamic_control(registry, id, [&](RuntimePhysicsControl& control) {
        control.target_rotation = rotation;
        control.has_target_rotation = true;
    });
}

void apply_spawn_commands(RuntimeRegistry& registry, std::vector<LuaSpawnCommand>& commands,
                          std::unordered_set<std::string>& reserved_spawn_paths, LuaEntityMutations& mutations) {
    for (const LuaSpawnCommand& command : commands) {
        apply_spawn(registry, command, reserved_spawn_paths, mutations);
    }
    commands.clear();
}

void apply_structural_commands(RuntimeRegistry& registry, std::vector<LuaStructuralCommand>& commands,
                               LuaEntityMutations& mutations) {
    for (const LuaStructuralCommand& command : commands) {
        const std::optional<ecs::entity> entity = registry.entt_entity(command.entity);
        if (!entity) {
            continue;
        }
        switch (command.kind) {
            case LuaStructuralCommandKind::set_enabled:
                if (command.flag) {
                    registry.registry.remove<RuntimeDisabled>(*entity);
                } else {
                    registry.registry.emplace_or_replace<RuntimeDisabled>(*entity);
                }
                mutations.restructured.push_back(command.entity);
                mutations.physics_changed.push_back(command.entity);
                break;
            case LuaStructuralCommandKind::reparent:
                apply_reparent(registry, command, mutations);
                break;
            case LuaStructuralCommandKind::add_to_group:
            case LuaStructuralCommandKind::remove_from_group:
                apply_group_change(registry, command);
                break;
        }
    }
    commands.clear();
}

void apply_motion_commands(RuntimeRegistry& registry, std::vector<LuaMotionCommand>& commands,
                           LuaEntityMutations& mutations) {
    for (const LuaMotionCommand& command : commands) {
        apply_motion(registry, command, mutations);
    }
    commands.clear();
}

void apply_destroy_commands(RuntimeRegistry& registry, std::vector<LuaDestroyCommand>& commands,
                            LuaEntityMutations& mutations) {
    std::unordered_set<StableEntityId> doomed;
    for (const LuaDestroyCommand& command : commands) {
        if (!registry.contains(command.entity)) {
            continue;
        }
        doomed.insert(command.entity);
        if (command.recursive) {
            for (StableEntityId descendant : descendants_of(registry, command.entity)) {
                doomed.insert(descendant);
            }
        }
    }
    for (StableEntityId id : doomed) {
        registry.destroy_entity(id);
        mutations.destroyed.push_back(id);
    }
    commands.clear();
}

}  // namespace tovel

/*
 * Classifies prims by type name, schema and `tovel:` flags, and turns kind texts into small
 * numbers. The entity rule combines the other predicates in a fixed order, where an early answer
 * hides the later tests. Nothing is cached, so an answer reflects the stage at the time of the
 * call. The parsers have no failure result: unknown text gets a default number.
 */
#include "pipeline/prim/prim_readers.hpp"

#include "libs/usd/schema/schema_registry.hpp"

namespace tovel {

using usd::UsdPrim;

// The test of `prim` comes first so that an invalid prim answers false without being asked for its
// type.
bool prim_is_a(const UsdPrim& prim, std::string_view schema) {
    return prim && usd::UsdSchemaRegistry::GetInstance().IsA(prim.GetTypeName(), usd::TfToken(std::string(schema)));
}

// The reader takes only a real bool, so a missing flag, or an int flag set to 1, counts as false.
bool is_tovel_entity(const UsdPrim& prim) { return read_usd_bool_attr(prim, "tovel:entity").value_or(false); }

bool is_usd_composition_root(const UsdPrim& prim) {
    return read_usd_bool_attr(prim, "tovel:compositionRoot").value_or(false);
}

bool is_usd_package_root(const UsdPrim& prim) { return read_usd_bool_attr(prim, "tovel:packageRoot").value_or(false); }

bool is_camera_prim(const UsdPrim& prim) {
    const std::string& type = prim.GetTypeName().GetString();
    return type == "Camera" || type == "camera";
}

bool is_light_kind(std::string_view type) {
    return type == "SphereLight" || type == "sphereLight" || type == "DistantLight" || type == "distantLight";
}

// Starts at the parent, so a composition root is not inside itself, only inside another root
// further up.
bool is_inside_usd_composition(const UsdPrim& prim) {
    for (UsdPrim walk = prim.GetParent(); walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        if (is_usd_composition_root(walk)) return true;
    }
    return false;
}

bool is_geometry_prim(const UsdPrim& prim) {
    return prim_is_a(prim, "Mesh") || prim_is_a(prim, "Cube") || prim_is_a(prim, "Sphere") ||
           prim_is_a(prim, "Cylinder") || prim_is_a(prim, "Cone");
}

// Inactive prims are refused before anything else, even when flagged as entities. A prim's own
// flags, light kind or camera type then win over whatever its ancestors say.
bool is_runtime_scene_entity(const UsdPrim& prim) {
    if (!prim || !prim.IsActive()) return false;
    if (is_tovel_entity(prim) || is_usd_composition_root(prim)) return true;
    if (is_light_kind(prim.GetTypeName().GetString()) || is_camera_prim(prim)) return true;
    const bool xformable = prim_is_a(prim, "Xformable");
    for (UsdPrim walk = prim.GetParent(); walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        // Only the nearest entity ancestor decides. A Cube below a plain entity is part of that
        // entity and gives false; below a package root it is an entity itself.
        if (!is_tovel_entity(walk)) continue;
        if (!is_usd_package_root(walk)) return false;
        if (xformable) return true;
        // A prim below a package root that is not Xformable falls through to the later rules; a
        // plain Scope there fails them all unless it is inside a composition and has a payload.
        break;
    }
    const bool inside = is_inside_usd_composition(prim);
    if (inside && xformable) return true;
    if (inside && prim.HasAuthoredPayloads()) return true;
    if (inside) {
        for (const usd::SdfPrimSpec& spec : prim.GetPrimStack()) {
            if (!spec.IsDormant() && spec.HasField(usd::TfToken("payload"))) return true;
        }
    }
    // An Xform at "/World" does not become an entity by its type alone, while an Xform anywhere
    // else does.
    if (prim.GetPath().GetString() != "/World" && prim.GetTypeName().GetString() == "Xform") return true;
    return is_geometry_prim(prim);
}

// The slash in the prefix keeps a sibling such as "/__VornPrototypesX" out of the subtree.
bool is_reusable_prototype_path(std::string_view path) {
    return path == "/__VornPrototypes" || path.starts_with("/__VornPrototypes/");
}

std::uint32_t shape_kind_from_string(std::string_view t) {
    if (t == "sphere" || t == "Sphere") return 1;
    if (t == "cylinder" || t == "Cylinder") return 2;
    if (t == "cone" || t == "Cone") return 3;
    return 0;
}

std::uint32_t light_kind_from_string(std::string_view t) {
    return (t == "distant" || t == "Distant" || t == "distantLight" || t == "DistantLight") ? 1 : 0;
}

// Unknown text gives 1, not 0, so a body is static only when the text says so.
std::uint32_t body_type_from_string(std::string_view t) {
    if (t == "static" || t == "Static") return 0;
    if (t == "kinematic" || t == "Kinematic") return 2;
    return 1;
}

// These numbers differ from the shape kinds: a sphere is 2 here but 1 in shape_kind_from_string.
std::uint32_t collider_from_string(std::string_view t) {
    if (t == "box" || t == "Box") return 1;
    if (t == "sphere" || t == "Sphere") return 2;
    if (t == "cylinder" || t == "Cylinder") return 3;
    if (t == "capsule" || t == "Capsule" || t == "lozenge" || t == "Lozenge") return 4;
    return 0;
}

std::uint32_t axis_from_token(std::string_view t) {
    if (t == "y" || t == "Y" || t == "1") return 1;
    if (t == "z" || t == "Z" || t == "2") return 2;
    return 0;
}

}  // namespace tovel

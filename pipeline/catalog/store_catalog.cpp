/*
 * Holds a fixed list of store entries and turns the material and mesh ones into source assets with
 * an encoded payload. The list is built afresh on each call; the lookup by uri searches such a
 * list, and asset creation starts from that lookup. Materials get their look and meshes their box
 * size in a second step that addresses entries by position, so the order of the list and those
 * positions must change together. Mesh entries carry no geometry, just dimensions from which a box
 * is generated on request.
 */
#include "pipeline/catalog/store_catalog.hpp"

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"

namespace tovel {
namespace {

// Sets the text fields alone; material and dimensions keep their defaults until `store_catalog`
// fills them in for the entries that need them.
StoreCatalogItem item(std::string uri, std::string kind, std::string name, std::string description,
                      std::string source = {}) {
    StoreCatalogItem result;
    result.uri = std::move(uri);
    result.kind = std::move(kind);
    result.name = std::move(name);
    result.description = std::move(description);
    result.source = std::move(source);
    return result;
}

// Reads the row's uri for the material name, so the uri must be set beforehand. The colour is
// given as three channels and made opaque with an alpha of 1.
void set_material(StoreCatalogItem& row, const char* shader_model, std::array<float, 3> color, float roughness) {
    row.material.name = row.uri;
    row.material.shader_model = shader_model;
    row.material.base_color = {color[0], color[1], color[2], 1.0f};
    row.material.roughness = roughness;
}

StoreCatalogItem script(const std::string& slug, std::string name, std::string description) {
    return item("tovel-store://script/" + slug, "script", std::move(name), std::move(description), "example:" + slug);
}

}  // namespace

std::vector<StoreCatalogItem> store_catalog() {
    std::vector<StoreCatalogItem> items{
        item("tovel-store://material/brushed-copper", "material", "Brushed Copper", "Warm satin metal preview material"),
        item("tovel-store://material/moss-ceramic", "material", "Moss Ceramic", "Soft green ceramic preview material"),
        item("tovel-store://material/moon-plastic", "material", "Moon Plastic", "Cool matte plastic preview material"),
        item("tovel-store://texture/studio-grain", "texture", "Studio Grain", "Subtle procedural texture pack"),
        item("tovel-store://texture/neon-trim", "texture", "Neon Trim", "High contrast trim sheet preview"),
        item("tovel-store://audio/soft-impact", "audio", "Soft Impact", "Short UI and physics impact sounds"),
        item("tovel-store://audio/ambient-loop", "audio", "Ambient Loop", "Seamless background ambience preview"),
        item("tovel-store://animation/bouncy-idle", "animation", "Bouncy Idle", "Stylized idle animation sample"),
        script("DrivingController", "Driving Controller", "Lua vehicle-style movement controller"),
        script("FpsController", "FPS Controller", "Lua first-person movement starter"),
        script("CharacterController3D", "3D Character Controller", "Lua third-person character movement with jumping"),
        script("CharacterController2D", "2D Character Controller", "Lua side-scroller movement with jumping"),
        script("TopDownController", "Top-Down Controller", "Lua top-down movement starter"),
        script("PlatformerController", "Platformer Controller", "Lua platformer movement with grounded jumping"),
        script("OrbitCameraFollow", "Orbit Camera Follow", "Lua camera follow behavior"),
        script("ClickMoveController", "Click Move Controller", "Lua point-and-click movement starter"),
        script("PatrolAiController", "Patrol AI Controller", "Lua behavior for simple waypoint patrols"),
        script("InteractTrigger", "Interact Trigger", "Lua interaction trigger starter"),
        script("TouchTiltController", "iPad Touch + Tilt Controller", "Lua touch and tilt movement starter"),
        item("tovel-store://mesh/beveled-crate", "mesh", "Beveled Crate", "Mock store mesh preview"),
        item("tovel-store://mesh/tall-marker", "mesh", "Tall Marker", "Mock vertical mesh preview"),
    };
    // Positions 0 to 2 are the three materials at the head of the list. An entry inserted before
    // or between them would shift these looks onto the wrong rows.
    set_material(items[0], "pbr", {0.92f, 0.48f, 0.24f}, 0.38f);
    set_material(items[1], "lit", {0.26f, 0.58f, 0.38f}, 0.72f);
    set_material(items[2], "pbr", {0.72f, 0.78f, 0.88f}, 0.62f);
    // Eight entries and then eleven scripts come before the meshes, which puts the crate at 19 and
    // the marker at 20. Adding or removing a script moves both, and these two indices must follow.
    items[19].dimensions = {0.82f, 0.62f, 0.82f};
    items[20].dimensions = {0.38f, 1.05f, 0.38f};
    return items;
}

// Makes a box centred on the origin with 24 vertices and 36 indices. Corners are not shared
// between faces because each face needs its own normal for flat shading.
MeshGeometry make_store_box_geometry(const std::array<float, 3>& dimensions) {
    MeshGeometry geometry;
    geometry.bounds_center = {0.0f, 0.0f, 0.0f};
    geometry.bounds_dimensions = dimensions;
    // Half sizes, since the box extends equally to both sides of the origin: a width of 0.82 runs
    // from -0.41 to 0.41.
    const float hx = dimensions[0] / 2;
    const float hy = dimensions[1] / 2;
    const float hz = dimensions[2] / 2;
    using V = std::array<float, 3>;
    // Each face lists its corners counter-clockwise as seen from outside, so the triangles'
    // winding agrees with the stated normal. Keep that order when editing, or a renderer that
    // culls back faces would drop the face.
    const struct {
        V normal;
        V corners[4];
    } faces[] = {
        {{0, 0, 1}, {{-hx, -hy, hz}, {hx, -hy, hz}, {hx, hy, hz}, {-hx, hy, hz}}},
        {{0, 0, -1}, {{hx, -hy, -hz}, {-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}}},
        {{-1, 0, 0}, {{-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {-hx, hy, -hz}}},
        {{1, 0, 0}, {{hx, -hy, hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {hx, hy, hz}}},
        {{0, 1, 0}, {{-hx, hy, hz}, {hx, hy, hz}, {hx, hy, -hz}, {-hx, hy, -hz}}},
        {{0, -1, 0}, {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, -hy, hz}, {-hx, -hy, hz}}},
    };
    for (const auto& face : faces) {
        // Must be read before the four corners are added, as it is the index of the face's first
        // vertex.
        const auto base = static_cast<std::uint32_t>(geometry.vertices.size());
        for (const V& corner : face.corners) {
            MeshVertex vertex{};
            vertex.position = corner;
            vertex.normal = face.normal;
            vertex.color = {1.0f, 1.0f, 1.0f, 1.0f};
            vertex.uv = {0.0f, 0.0f};
            vertex.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
            vertex.joints = {0, 0, 0, 0};
            vertex.weights = {0.0f, 0.0f, 0.0f, 0.0f};
            geometry.vertices.push_back(vertex);
        }
        // Splits the quad along the diagonal from its first to its third corner: the second face
        // has base 4 and gives 4, 5, 6 and 4, 6, 7.
        for (const std::uint32_t index : {base, base + 1, base + 2, base, base + 2, base + 3}) {
            geometry.indices.push_back(index);
        }
    }
    return geometry;
}

// Returns nothing both for an unknown uri and for a listed entry of another kind, such as a script
// or texture, so an empty result does not mean the uri is absent from the store.
std::optional<SourceAsset> store_source_asset(std::string_view uri) {
    std::optional<StoreCatalogItem> found = store_catalog_item(uri);
    if (!found) return std::nullopt;
    SourceAsset asset;
    // Derived from the uri, so repeated calls for one entry give the same id, and renaming the uri
    // gives the asset a new one.
    asset.id = make_stable_asset_id(found->uri);
    asset.name = found->name;
    asset.source = found->uri;
    asset.store_uri = found->uri;
    if (found->kind == "material") {
        asset.kind = AssetKind::material;
        found->material.name = found->uri;
        asset.payload = encode_material_payload(found->material);
    } else if (found->kind == "mesh") {
        asset.kind = AssetKind::mesh;
        // The dimensions come from the catalog entry, so a new mesh entry needs its size set in
        // `store_catalog` to get a box with volume.
        asset.payload = encode_mesh_geometry_payload(make_store_box_geometry(found->dimensions), true);
    } else {
        return std::nullopt;
    }
    return asset;
}

// Compares the full uri exactly, so "brushed-copper" without its prefix finds nothing.
std::optional<StoreCatalogItem> store_catalog_item(std::string_view uri) {
    for (StoreCatalogItem& candidate : store_catalog()) {
        // The loop keeps the temporary list alive until it is left, and nobody else holds that
        // list, so the match can be moved out instead of copied.
        if (candidate.uri == uri) return std::move(candidate);
    }
    return std::nullopt;
}

}  // namespace tovel

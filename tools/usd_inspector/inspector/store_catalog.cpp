/*
 * Builds a fixed list of store items in memory and finds one by comparing URIs in list order. Two
 * small helpers fill the text fields, and the mesh sizes are set afterwards by position in the
 * list. A lookup builds the whole list again, so calls share no state and a returned item belongs
 * to its caller.
 */
#include "tools/usd_inspector/inspector/store_catalog.hpp"

namespace tovel {
namespace {

// Price and dimensions are not set here, so they keep their defaults of 0 and 0.75 per axis;
// source stays empty unless passed.
StoreCatalogItem item(std::string uri, std::string kind, std::string name, std::string description,
                      std::string source = {}) {
    return {std::move(uri), std::move(kind), std::move(name), std::move(description), std::move(source)};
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
    // Counting from 0, eight items and then eleven scripts come first, so the crate is 19 and the
    // marker 20. Adding, removing or moving an item ahead of them shifts these positions and the
    // sizes would land elsewhere; with fewer than 21 items, index 20 is out of range.
    items[19].dimensions = {0.82f, 0.62f, 0.82f};
    items[20].dimensions = {0.38f, 1.05f, 0.38f};
    return items;
}

std::optional<StoreCatalogItem> store_catalog_item(std::string_view uri) {
    for (StoreCatalogItem& candidate : store_catalog()) {
        // The list is a temporary that lives until the loop ends, so the match can be moved out
        // instead of copied.
        if (candidate.uri == uri) return std::move(candidate);
    }
    return std::nullopt;
}

}  // namespace tovel

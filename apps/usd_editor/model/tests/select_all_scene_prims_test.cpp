// What Select All picks: entity paths first, badged entities next, nothing
// from the reserved scopes, each path once in stage order.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"

namespace tovel::editor {
namespace {

UsdPrimDetail prim(std::string path, std::string entityPath = {}, std::vector<std::string> badges = {}) {
    UsdPrimDetail detail;
    detail.path = std::move(path);
    detail.entityPath = std::move(entityPath);
    detail.badges = std::move(badges);
    return detail;
}

TEST(SelectAllScenePrims, EntitiesInStageOrderOutsideTheReservedScopes) {
    const std::vector<UsdPrimDetail> stage = {
        prim("/World"),                                          // no entity: left out
        prim("/World/Crate", "", {"mesh", "entity"}),            // badged: its own path
        prim("/World/Crate/Body", "/World/Crate"),               // its entity, already taken
        prim("/World/Lamp", "/World/LampEntity", {"entity"}),    // the entity path wins
        prim("/_TovelAssets", "", {"entity"}),                   // reserved scopes, each row
        prim("/_TovelAssets/Tree", "", {"entity"}),
        prim("/_TovelAssetsMore", "", {"entity"}),               // only a prefix: kept
        prim("/__VornPrototypes/A", "", {"entity"}),
        prim("/World/TovelAssets/B", "", {"entity"}),
        prim("/World/Thing/TovelComponents", "", {"entity"}),
        prim("/World/Thing/TovelComponents/Light", "", {"entity"}),
        prim("/World/Rock", "/World/TovelAssets/Rock"),          // an entity path in a reserved scope
        prim("/World/Bench", "", {"Entity"}),                    // badges match exactly
        prim("/World/Sun", "", {"entity"}),
    };
    EXPECT_EQ(selectAllScenePrimPaths(stage),
              (std::vector<std::string>{"/World/Crate", "/World/LampEntity", "/_TovelAssetsMore", "/World/Sun"}));
    EXPECT_EQ(selectAllScenePrimPaths({}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tovel::editor

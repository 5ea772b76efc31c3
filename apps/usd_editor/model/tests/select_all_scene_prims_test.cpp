// What Select All picks: entity paths first, badged entities next, nothing
// from the reserved scopes, each path once in stage order.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/selection/first_occurrences.hpp"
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

// The filter's table is sized for the expected count; offered many more
// paths than that it grows and still keeps each first occurrence in order.
TEST(FirstOccurrences, DropEmptiesAndRepeatsPastTheExpectedSize) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> unique;
    };
    std::vector<std::string> many;
    std::vector<std::string> manyUnique;
    for (int i = 0; i < 200; ++i) {
        many.push_back("/World/P" + std::to_string(i % 70));
        if (i < 70) manyUnique.push_back(many.back());
    }
    const std::vector<Case> cases = {
        {{}, {}},
        {{"", ""}, {}},
        {{"/A", "", "/B", "/A", "/B", "/C"}, {"/A", "/B", "/C"}},
        {many, manyUnique},
    };
    for (const Case& c : cases) EXPECT_EQ(firstOccurrences(c.paths), c.unique);

    FirstOccurrenceFilter seen(1);  // far fewer than offered
    int fresh = 0;
    for (const std::string& path : many) fresh += seen.insert(path) ? 1 : 0;
    EXPECT_EQ(fresh, 70);
    EXPECT_TRUE(seen.insert(""));
    EXPECT_FALSE(seen.insert(std::string_view()));  // a default view is the empty path too
}

}  // namespace
}  // namespace tovel::editor

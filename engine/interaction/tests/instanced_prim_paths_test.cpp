/*
 * Checks how a batch of tool changes edits a set of prim paths in place: subtree removal follows
 * whole path segments, while an instanceable change touches a single path.
 */
#include "engine/interaction/instanced_prim_paths.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

using Kind = ToolPrimChange::Kind;

TEST(InstancedPrimPaths, RemovalTakesTheSubtreeButNotASiblingSharingItsPrefix) {
    // The last of these siblings matters for ordering too: '-' sorts before '/', so Tree-1/Leaf
    // stands between Tree and Tree/Leaf, and a removal that stopped at the first stranger would
    // miss the leaves.
    std::set<std::string> paths{"/World/Tree", "/World/Tree/Leaf", "/World/Tree/Leaf/Vein", "/World/Trees",
                                "/World/Tree2", "/World/Tree-1/Leaf", "/World/Rock"};
    apply_tool_prim_changes(paths, {{Kind::removes_subtree, "/World/Tree", false}});
    EXPECT_EQ(paths, (std::set<std::string>{"/World/Trees", "/World/Tree2", "/World/Tree-1/Leaf", "/World/Rock"}));
}

TEST(InstancedPrimPaths, SetInstanceableInsertsOrRemovesOnePathAndEmptyOrOtherChangesAreIgnored) {
    std::set<std::string> paths{"/World/A", "/World/A/B"};
    apply_tool_prim_changes(paths, {
                                       {Kind::sets_instanceable, "/World/C", true},
                                       {Kind::sets_instanceable, "/World/A", false},
                                       {Kind::removes_subtree, "", false},
                                       {Kind::sets_instanceable, "", true},
                                       {Kind::other, "/World/A/B", false},
                                   });
    // A/B outlives A, because clearing the flag is no subtree removal.
    EXPECT_EQ(paths, (std::set<std::string>{"/World/A/B", "/World/C"}));
}

}  // namespace
}  // namespace tovel::runtime

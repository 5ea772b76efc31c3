#include <gtest/gtest.h>

#include "pipeline/prim/prim_name.hpp"

namespace tovel {
namespace {

// The pipeline's names are the shared rule's, with "Asset" where a text is empty.
TEST(AssetPrimName, SharedRuleWithAssetForEmptyText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "Asset"}, {"chair", "chair"}, {"2d-move", "_2d_move"}, {"\xc3\xa9t\xc3\xa9", "__t__"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(asset_prim_name(in), out) << in;
}

}  // namespace
}  // namespace tovel

/*
 * Pins the text form of dragged prim paths in both directions: one path travels as plain text
 * after its prefix, several as a JSON array, and text that is not such a payload decodes to no
 * paths.
 */
#include "apps/usd_editor/hierarchy/prim_drag_payload.hpp"

#include <gtest/gtest.h>

namespace tovel::editor {
namespace {

using Paths = std::vector<std::string>;

TEST(PrimDragPayload, EncodesOneOrMany) {
    EXPECT_EQ(tovelPrimDragPayload({"/World/A"}), "tovel-prim:/World/A");
    EXPECT_EQ(tovelPrimDragPayload({"", "/World/A", "/World/A"}), "tovel-prim:/World/A");
    EXPECT_EQ(tovelPrimDragPayload({}), "tovel-prim:");
    EXPECT_EQ(tovelPrimDragPayload({"/World/A", "/World/B"}), "tovel-prims:[\"/World/A\",\"/World/B\"]");
    // The byte 0xff is not valid UTF-8 and so has no place in a JSON array: the payload falls back
    // to the first path alone.
    EXPECT_EQ(tovelPrimDragPayload({"/A\xff", "/B"}), "tovel-prim:/A\xff");
}

struct DecodeCase {
    const char* name;
    std::string payload;
    Paths paths;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Paths) { EXPECT_EQ(tovelPrimPaths(GetParam().payload), GetParam().paths); }

// One wrong element voids the whole array: "/A" beside 3 gives no paths, while an empty string is
// only skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTable,
    ::testing::Values(DecodeCase{"one", " tovel-prim:/World/A\n", {"/World/A"}},
                      DecodeCase{"many", "tovel-prims:[\"/A\",\"\",\"/B\"]", {"/A", "/B"}},
                      DecodeCase{"empty_array", "tovel-prims:[]", {}},
                      DecodeCase{"malformed", "tovel-prims:[\"/A\"", {}},
                      DecodeCase{"not_strings", "tovel-prims:[\"/A\",3]", {}},
                      DecodeCase{"object", "tovel-prims:{\"a\":1}", {}},
                      DecodeCase{"empty_one", "tovel-prim:", {}},
                      DecodeCase{"other_kind", "tovel-asset:Scenes/Lighting.usda", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovel::editor

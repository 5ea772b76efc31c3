#include <gtest/gtest.h>

#include "pipeline/prim/prim_name.hpp"

namespace tovel {
namespace {

TEST(SanitizePrimName, ValidPrimNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "Asset"},         {"chair", "chair"}, {"My Crate", "My_Crate"}, {"a b.c-d", "a_b_c_d"},
        {"2d-move", "_2d_move"}, {"3d", "_3d"},    {" 3", "_3"},             {"_x", "_x"},
        {"a_b9", "a_b9"},      {"\xc3\xa9t\xc3\xa9", "__t__"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_prim_name(in), out) << in;
}

}  // namespace
}  // namespace tovel

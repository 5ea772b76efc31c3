#include <gtest/gtest.h>

#include "libs/base/prim_name.hpp"

namespace tovel {
namespace {

TEST(SanitizePrimName, BytesOutsideAsciiLettersDigitsAndUnderscoreBecomeOneUnderscoreEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"chair", "chair"},
        {"My Crate", "My_Crate"},
        {"a b.c-d", "a_b_c_d"},
        {"2d-move", "_2d_move"},
        {"3d", "_3d"},
        {" 3", "_3"},
        {"_x", "_x"},
        {"a_b9", "a_b9"},
        {"Hello World!", "Hello_World_"},
        {"9lives", "_9lives"},
        // UTF-8: every byte of a letter outside ASCII is replaced, as the
        // stage store saves it.
        {"B\xc3\xa4ume", "B__ume"},
        {"\xc3\xa9t\xc3\xa9", "__t__"},
        {"Kiste \xc3\xa4", "Kiste___"},
        // An Arabic-Indic digit is not an ASCII digit: no leading '_' added
        // beyond the replacement of its bytes.
        {"\xd9\xa3x", "__x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_prim_name(in), out) << in;
}

}  // namespace
}  // namespace tovel

/*
 * Runs one table of texts through both the returning and the appending form of the JSON escaper.
 */
#include "libs/base/json_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovel {
namespace {

TEST(JsonEscape, EveryControlByteIsEscapedAndEverythingElsePassesThrough) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Newline has a short escape, but tab and carriage return take the four-digit form. The NUL
    // row needs an explicit length, as a plain literal would end before it.
    const Case cases[] = {
        {"plain /World/A", "plain /World/A"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak", "line\\nbreak"},
        {"tab\there", "tab\\u0009here"},
        {"cr\r", "cr\\u000d"},
        {std::string("nul\0", 4), "nul\\u0000"},
        {"\x1f\x1b\x08\x0c", "\\u001f\\u001b\\u0008\\u000c"},
        {" ~\x7f", " ~\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_escape(c.text), c.escaped);
        // Starting from non-empty text shows that appending keeps what was there.
        std::string appended = "prefix:";
        append_json_escaped(appended, c.text);
        EXPECT_EQ(appended, "prefix:" + c.escaped);
    }
}

}  // namespace
}  // namespace tovel

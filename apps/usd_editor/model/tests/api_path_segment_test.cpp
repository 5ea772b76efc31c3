// Ids in request paths: one segment whatever the id holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/usd_editor/model/session/api_path_segment.hpp"

namespace tovel::editor {
namespace {

// Encoding works on UTF-8 bytes, so one accented letter becomes two escapes. An empty id, "." and
// ".." give no segment, since URL resolution treats dot segments as path steps; "..." is an
// ordinary name.
TEST(ApiPathSegment, KeepsUnreservedCharactersAndEncodesEveryOtherByte) {
    struct Case {
        std::string id;
        std::optional<std::string> segment;
    };
    // The explicit length 8 keeps the embedded NUL and what follows it in the id.
    const Case cases[] = {
        {"garden-sample-0001", "garden-sample-0001"},
        {"A.b_c~9", "A.b_c~9"},
        {"a/b", "a%2Fb"},
        {"../etc", "..%2Fetc"},
        {"x?y#z", "x%3Fy%23z"},
        {"100%", "100%25"},
        {"two words", "two%20words"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("nul\0byte", 8), "nul%00byte"},
        {"...", "..."},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(apiPathSegment(c.id), c.segment) << c.id;
}

}  // namespace
}  // namespace tovel::editor

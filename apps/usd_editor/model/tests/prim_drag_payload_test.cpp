// Prim drag payloads both ways and the ancestors the hierarchy expands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/usd_editor/model/drag/prim_drag_payload.hpp"

namespace tovel::editor {
namespace {

using Paths = std::vector<std::string>;

// The name is printed when a row fails; payload is the exact text expected.
struct WriteCase {
    const char* name;
    Paths paths;
    std::string payload;
};

TEST(PrimDragPayload, Writes) {
    // Empty paths and repeats are dropped before the form is chosen. With none or one left the
    // single form is used, so two times "/A" gives no list; from two on it is a JSON array in
    // which slashes are escaped too.
    const std::vector<WriteCase> cases = {
        {"none", {}, "tovel-prim:"},
        {"only empty", {"", ""}, "tovel-prim:"},
        {"one", {"/World/A"}, "tovel-prim:/World/A"},
        {"one and an empty path", {"/A", ""}, "tovel-prim:/A"},
        {"a repeat of one", {"/A", "/A"}, "tovel-prim:/A"},
        {"repeats and empties dropped, first order kept", {"/A", "/A", "", "/B"}, R"(tovel-prims:["\/A","\/B"])"},
        {"order of first occurrence", {"/B", "/A", "/B"}, R"(tovel-prims:["\/B","\/A"])"},
        {"quotes and backslashes escaped", {"/a\"b", "/c\\d"}, R"(tovel-prims:["\/a\"b","\/c\\d"])"},
        {"non-ASCII kept as UTF-8", {"/Gr\u00fcn", "/B"}, "tovel-prims:[\"\\/Gr\u00fcn\",\"\\/B\"]"},
        {"a path without a slash is carried as it is", {"A", "B"}, R"(tovel-prims:["A","B"])"},
        // No JSON text can carry these bytes: the single form of the first path.
        {"invalid UTF-8 falls back to the first path", {"/A", "/B\xff"}, "tovel-prim:/A"},
    };
    for (const auto& c : cases) EXPECT_EQ(tovelPrimDragPayload(c.paths), c.payload) << c.name;
}

// An empty paths list is also the expected result for a payload that is refused, as the reader has
// no separate error.
struct ReadCase {
    const char* name;
    std::string payload;
    Paths paths;
};

TEST(PrimDragPayload, Reads) {
    // A list is taken whole or not at all: one element that is not a string empties the result,
    // even with good paths around it. Empty strings are the exception and are only skipped.
    // Repeats are kept here, although the writer drops them.
    const std::vector<ReadCase> cases = {
        {"single", "tovel-prim:/World/A", {"/World/A"}},
        {"single empty", "tovel-prim:", {}},
        {"single need not start with a slash", "tovel-prim:World", {"World"}},
        {"surrounding white space and a line break", "  tovel-prim:/A\n", {"/A"}},
        {"list with escapes", R"(tovel-prims:["\/A","\/B"])", {"/A", "/B"}},
        {"list without escapes", R"(tovel-prims:["/A","/B"])", {"/A", "/B"}},
        {"list keeps repeats", R"(tovel-prims:["/A","/A"])", {"/A", "/A"}},
        {"list drops empty strings", R"(tovel-prims:["","/A"])", {"/A"}},
        {"list with spaces inside and around", " \t tovel-prims: [ \"/A\" , \"/B\" ]\r\n", {"/A", "/B"}},
        {"a number anywhere empties the list", R"(tovel-prims:["/A",1,"/B"])", {}},
        {"null element", R"(tovel-prims:["/A",null])", {}},
        {"nested array", R"(tovel-prims:[["/A"]])", {}},
        {"not an array", R"(tovel-prims:{"a":"/A"})", {}},
        {"a string, not an array", R"(tovel-prims:"/A")", {}},
        // Never retried as a single path, although "tovel-prim:" is a prefix.
        {"broken JSON", "tovel-prims:/A", {}},
        {"cut-off JSON", R"(tovel-prims:["/A")", {}},
        {"JSON with invalid UTF-8", "tovel-prims:[\"/A\xff\"]", {}},
        {"trailing text after the array", R"(tovel-prims:["/A"] x)", {}},
        {"other kind", "tovel-asset:/A", {}},
        {"plain text", "/World/A", {}},
        {"prefix in another case", "Tovel-Prim:/A", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tovelPrimPaths(c.payload), c.paths) << c.name;
}

TEST(PrimDragPayload, RoundTrips) {
    // Only lists without repeats or empty paths and with valid UTF-8 can come back unchanged,
    // because the writer alters the others. The last list needs JSON escapes for the quote, the
    // backslash and the tab.
    const std::vector<Paths> lists = {
        {}, {"/A"}, {"/World/A", "/World/B"}, {"/w i t h/spaces", "/quote\"d", "/back\\slash", "/tab\there"}};
    for (const auto& paths : lists) EXPECT_EQ(tovelPrimPaths(tovelPrimDragPayload(paths)), paths);
}

// The expected ancestors are a set, so their order does not matter and a shared one counts once.
struct AncestorCase {
    const char* name;
    Paths paths;
    std::unordered_set<std::string> ancestors;
};

TEST(HierarchySelectionAncestors, Table) {
    // Each path gives the prefixes above it, without itself and without the root: /World/Robot/Arm
    // gives /World and /World/Robot. Empty segments are skipped, so doubled slashes lead to the
    // same two. A path that does not start with a slash gives nothing.
    const std::vector<AncestorCase> cases = {
        {"two selections", {"/World/Robot/Arm", "/World/Light"}, {"/World", "/World/Robot"}},
        {"a top-level prim has none", {"/World"}, {}},
        {"the root has none", {"/"}, {}},
        {"no leading slash contributes none", {"World/Robot/Arm"}, {}},
        {"doubled and trailing slashes add nothing", {"//World//Robot/Arm/"}, {"/World", "/World/Robot"}},
        {"shared ancestors once", {"/A/B/C", "/A/B/D"}, {"/A", "/A/B"}},
        {"none", {}, {}},
        {"empty path", {""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(hierarchySelectionAncestorPaths(c.paths), c.ancestors) << c.name;
}

}  // namespace
}  // namespace tovel::editor

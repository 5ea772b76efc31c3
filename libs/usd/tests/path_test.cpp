/*
 * Pins down how SdfPath parses, prints, edits, compares and orders scene paths. Many tests walk a
 * table of rows and name the current row with SCOPED_TRACE, so a failure tells which text broke.
 * Text comes in two ways: FromString gives a result that tests false on bad input and can fill an
 * error string, while the constructor turns bad input into an empty path. The other tests build
 * their inputs and expected paths through that constructor, so a parser fault shows up in them as
 * well. The one state the tests share is a byte counter fed by the replaced global operator new,
 * which the cost test reads before and after a call.
 */
#include "libs/usd/sdf/path.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <new>

#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/text_reader.hpp"

// Bytes handed out by operator new, so a test can bound what one call
// allocates in all.
namespace {
// Only ever grows: the deletes below subtract nothing, so a difference between two readings is the
// total requested in between, not the peak in use. Atomic because the replaced operators serve the
// whole program, whichever thread allocates.
std::atomic<std::size_t> g_allocated{0};
}  // namespace

// The standard array and nothrow-array forms forward to these single-object ones, so containers
// and strings are counted too.
void* operator new(std::size_t size) {
    g_allocated += size;
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must give a real pointer for size zero. Asking for one byte avoids that.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer uses it): every form the
// replaced delete frees must come from malloc, or checked builds see a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocated += size;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
// The size is ignored because free needs only the pointer. Without this form, a sized delete would
// depend on the library's default to reach the replacement above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tovel::usd {
namespace {

// The kind of a path follows its last element: "/Look{v=red}" would be a variant selection, but
// "/Look{v=red}Ball" is a prim path. The flags are not exhaustive, since the root, mapper and
// expression rows set none of the four kinds.
TEST(SdfPath, ParsesValidPathsToCanonicalText) {
    struct Case {
        const char* text;
        const char* canonical;
        bool absolute, prim, property, variant_selection, target;
    };
    const Case cases[] = {
        {"/", "/", true, false, false, false, false},
        {"/World", "/World", true, true, false, false, false},
        {"/World/Car_01", "/World/Car_01", true, true, false, false, false},
        {"Car/Wheel", "Car/Wheel", false, true, false, false, false},
        {"../Sibling", "../Sibling", false, true, false, false, false},
        {"../..", "../..", false, true, false, false, false},
        {".", ".", false, true, false, false, false},
        {"/World.visibility", "/World.visibility", true, false, true, false, false},
        {"/World.primvars:st:indices", "/World.primvars:st:indices", true, false, true, false, false},
        {".size", ".size", false, false, true, false, false},
        {"/Look{shadingVariant=red}", "/Look{shadingVariant=red}", true, false, false, true, false},
        {"/Look{shadingVariant=}", "/Look{shadingVariant=}", true, false, false, true, false},
        {"/Look{v=red}Ball", "/Look{v=red}Ball", true, true, false, false, false},
        {"/Look{a=x}{b=y}Ball.size", "/Look{a=x}{b=y}Ball.size", true, false, true, false, false},
        {"/A.rel[/B]", "/A.rel[/B]", true, false, false, false, true},
        {"/A.rel[/B.attr]", "/A.rel[/B.attr]", true, false, false, false, true},
        {"/A.rel[/B].attr", "/A.rel[/B].attr", true, false, true, false, false},
        {"/A.attr.mapper[/B.c]", "/A.attr.mapper[/B.c]", true, false, false, false, false},
        {"/A.attr.expression", "/A.attr.expression", true, false, false, false, false},
        {"/Grüße/ünïcode", "/Grüße/ünïcode", true, true, false, false, false},
        {"/Look{v=1-2|b}", "/Look{v=1-2|b}", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto path = SdfPath::FromString(c.text, &error);
        // The path is dereferenced below, so a failed parse has to end the test here, with the
        // parser's message.
        ASSERT_TRUE(path) << error;
        EXPECT_EQ(path->GetString(), c.canonical);
        EXPECT_EQ(path->IsAbsolutePath(), c.absolute);
        EXPECT_EQ(path->IsPrimPath(), c.prim);
        EXPECT_EQ(path->IsPropertyPath(), c.property);
        EXPECT_EQ(path->IsPrimVariantSelectionPath(), c.variant_selection);
        EXPECT_EQ(path->IsTargetPath(), c.target);
        // Canonical text parses back to the same path.
        EXPECT_EQ(SdfPath(path->GetString()), *path);
    }
}

// Covers rules that are easy to loosen by accident: ".." may only lead a path ("A/../B" fails), a
// child follows a closing brace with no slash ("/A{v=x}/B" fails), and a mapper needs its target
// in brackets.
TEST(SdfPath, RejectsMalformedPaths) {
    for (const char* text : {"", "//", "/A/", "A//B", "/A.", "/A.b.c", "/1A", "/A B", "/A{}", "/A{=x}", "/A{v=x",
                             "/A.rel[/B", "/A.rel[]", "/.a", "/A/..", "A/../B", "/A{v=x}/B", "/A:b", "/A.b:",
                             "/A.b::c", "/A.rel[/B]x", "/A.attr.mapper", "<A>"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(SdfPath::FromString(text, &error));
        // Failure has to explain itself for every row, the empty text included.
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(SdfPath(text).IsEmpty());
    }
}

TEST(SdfPath, NestedTargetsAreBounded) {
    std::string text = "/A.r";
    // Wraps the text in one more target each time, giving 50 nested brackets in only 4 + 50 * 6 =
    // 304 bytes. The 2000-byte path accepted in the next test shows that length is not what gets
    // this one refused.
    for (int i = 0; i < 50; ++i) text = "/A.r[" + text + "]";
    EXPECT_FALSE(SdfPath::FromString(text));
}

TEST(SdfPath, VeryDeepPathsAreRejected) {
    std::string deep;
    // 5000 elements must fail and 1000 must pass. The cost test below also parses 2000, so a lower
    // depth limit has to stay at or above that.
    for (int i = 0; i < 5000; ++i) deep += "/a";
    EXPECT_FALSE(SdfPath::FromString(deep));
    std::string fine;
    for (int i = 0; i < 1000; ++i) fine += "/a";
    EXPECT_TRUE(SdfPath::FromString(fine));
}

// A deep path of long names costs its length, not its length times its
// depth: each prefix's text is built only when asked for.
TEST(SdfPath, DeepLongPathsCostTheirLength) {
    std::string text;
    // Each element is a slash and 100 letters, so the text is 2000 * 101 = 202,000 bytes.
    for (int i = 0; i < 2000; ++i) text += "/" + std::string(100, char('a' + i % 26));
    const std::size_t size = text.size();
    struct Case {
        const char* what;
        // Returns void because ASSERT_TRUE leaves its function with a plain return. Inside the
        // lambda that ends only this case, not the loop over the cases.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"parsed", [&] {
             auto path = SdfPath::FromString(text);
             ASSERT_TRUE(path);
             EXPECT_EQ(path->GetString(), text);
             // Cutting 101 characters removes the last name and its slash.
             EXPECT_EQ(path->GetParentPath().GetString(), text.substr(0, size - 101));
             EXPECT_TRUE(path->HasPrefix(path->GetParentPath()));
         }},
        {"read as a relationship target", [&] {
             SdfLayerData data;
             SdfReadTextLayer("#usda 1.0\ndef \"A\" { rel r = <" + text + "> }\n", "deep.usda", data);
             EXPECT_EQ(data.size(), 3u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = g_allocated;
        c.run();
        // The bound is 64 * 202,000, about 12.9 million bytes. Storing the text of every prefix
        // would take 101 * (1 + 2 + ... + 2000), about 202 million, so the check separates linear
        // from quadratic cost with plenty of room for node overhead.
        EXPECT_LT(g_allocated - before, 64 * size);
    }
}

// The root's parent is the empty path, but a relative path can climb without end: "A" goes to ".",
// then "..", then "../..". The prim path drops a trailing selection ("/A{v=x}" gives "/A") yet
// keeps one that a child follows ("/A{v=x}B").
TEST(SdfPath, ParentNameAndPrimPath) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
        const char* prim;
    };
    const Case cases[] = {
        {"/A/B", "/A", "B", "/A/B"},
        {"/A", "/", "A", "/A"},
        {"/", "", "", "/"},
        {"/A/B.attr", "/A/B", "attr", "/A/B"},
        {"/A{v=x}B", "/A{v=x}", "B", "/A{v=x}B"},
        {"/A{v=x}", "/A", "x", "/A"},
        {"/A{v=x}.p", "/A{v=x}", "p", "/A"},
        {"/A.rel[/B]", "/A.rel", "", "/A"},
        {"A", ".", "A", "A"},
        {".", "..", "", "."},
        {"..", "../..", "..", ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SdfPath path(c.path);
        // Stops on a row that did not parse, since the checks below would then describe the empty
        // path.
        ASSERT_FALSE(path.IsEmpty());
        EXPECT_EQ(path.GetParentPath().GetString(), c.parent);
        EXPECT_EQ(path.GetName(), c.name);
        EXPECT_EQ(path.GetPrimPath().GetString(), c.prim);
    }
}

TEST(SdfPath, PrefixesAndReplacement) {
    EXPECT_TRUE(SdfPath("/A/B/C").HasPrefix(SdfPath("/A")));
    EXPECT_TRUE(SdfPath("/A/B").HasPrefix(SdfPath("/A/B")));
    EXPECT_TRUE(SdfPath("/A/B.x").HasPrefix(SdfPath("/A/B")));
    EXPECT_TRUE(SdfPath("/A/B").HasPrefix(SdfPath("/")));
    // Prefixes match by whole elements, not characters: "/AB" begins with the text "/A" but is its
    // sibling.
    EXPECT_FALSE(SdfPath("/AB").HasPrefix(SdfPath("/A")));
    EXPECT_FALSE(SdfPath("/A").HasPrefix(SdfPath("/A/B")));
    EXPECT_FALSE(SdfPath("A/B").HasPrefix(SdfPath("/")));
    EXPECT_TRUE(SdfPath("/A{v=x}B").HasPrefix(SdfPath("/A")));

    EXPECT_EQ(SdfPath("/A/B.x").ReplacePrefix(SdfPath("/A"), SdfPath("/Z/Y")), SdfPath("/Z/Y/B.x"));
    // Only the leading part is replaced; the target inside the brackets keeps its old path even
    // though it starts with the same prefix.
    EXPECT_EQ(SdfPath("/A.rel[/A/T]").ReplacePrefix(SdfPath("/A"), SdfPath("/Z")), SdfPath("/Z.rel[/A/T]"));
    // A path without the prefix comes back unchanged, not empty.
    EXPECT_EQ(SdfPath("/Q").ReplacePrefix(SdfPath("/A"), SdfPath("/Z")), SdfPath("/Q"));
    EXPECT_EQ(SdfPath("/A{v=x}B/C").StripAllVariantSelections(), SdfPath("/A/B/C"));
    EXPECT_EQ(SdfPath("/A/B/C").GetCommonPrefix(SdfPath("/A/B/D.x")), SdfPath("/A/B"));
    // One entry for each of the two elements; the root adds none.
    EXPECT_EQ(SdfPath("/A/B").GetPrefixes().size(), 2u);
}

TEST(SdfPath, AbsoluteAndRelativeForms) {
    struct Case {
        const char* relative;
        const char* anchor;
        const char* absolute;
    };
    const Case cases[] = {
        {"B", "/A", "/A/B"},
        {"../B", "/A/X", "/A/B"},
        {"..", "/A/X", "/A"},
        {".prop", "/A", "/A.prop"},
        {"../.prop", "/A/X", "/A.prop"},
        {".", "/A", "/A"},
        {"/Q", "/A", "/Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        // Leading dots consume the anchor's elements first: "../B" at "/A/X" drops X to reach
        // "/A", then adds B for "/A/B". An absolute path ignores the anchor.
        SdfPath absolute = SdfPath(c.relative).MakeAbsolutePath(SdfPath(c.anchor));
        EXPECT_EQ(absolute.GetString(), c.absolute);
        if (std::string(c.relative)[0] != '/') {
            // Relative again, then absolute again: the same path.
            SdfPath relative = absolute.MakeRelativePath(SdfPath(c.anchor));
            // Compares where the relative form leads, not how it is spelled, and prints the
            // spelling on failure.
            EXPECT_EQ(relative.MakeAbsolutePath(SdfPath(c.anchor)), absolute) << relative.GetString();
        }
    }
    // ".." above the root has nowhere to go.
    EXPECT_TRUE(SdfPath("../../..").MakeAbsolutePath(SdfPath("/A")).IsEmpty());
}

// An append that is not allowed yields an empty path, so a chain of appends can be checked once at
// its end.
TEST(SdfPath, AppendingChecksWhatMayFollow) {
    SdfPath prim("/A");
    EXPECT_EQ(prim.AppendChild(TfToken("B")).GetString(), "/A/B");
    EXPECT_EQ(prim.AppendProperty(TfToken("ns:x")).GetString(), "/A.ns:x");
    EXPECT_EQ(prim.AppendVariantSelection("v", "red").AppendChild(TfToken("B")).GetString(), "/A{v=red}B");
    EXPECT_TRUE(prim.AppendChild(TfToken("1bad")).IsEmpty());
    EXPECT_TRUE(prim.AppendProperty(TfToken("x")).AppendChild(TfToken("B")).IsEmpty());
    EXPECT_TRUE(SdfPath::AbsoluteRootPath().AppendProperty(TfToken("x")).IsEmpty());
    EXPECT_TRUE(SdfPath::AbsoluteRootPath().AppendVariantSelection("v", "x").IsEmpty());
    // The text's own punctuation selects the element kind: a brace makes a selection, a dot a
    // property.
    EXPECT_EQ(prim.AppendElementString("{v=x}").GetString(), "/A{v=x}");
    EXPECT_EQ(prim.AppendElementString(".p").GetString(), "/A.p");
    EXPECT_TRUE(prim.IsAbsoluteRootOrPrimPath());
    EXPECT_TRUE(SdfPath::AbsoluteRootPath().IsAbsoluteRootOrPrimPath());
    EXPECT_FALSE(SdfPath("/A.x").IsAbsoluteRootOrPrimPath());
}

TEST(SdfPath, OrdersParentsBeforeChildren) {
    // Each pair in strictly increasing order.
    const std::pair<const char*, const char*> ordered[] = {
        {"/A", "/A/C"},        {"/A", "/A.x"},       {"/A/C", "/B"},      {"/A.x", "/B"},
        {"/A/B", "/A/C"},      {"/A/Z", "/AB"},      {"/A.a", "/A.b"},    {"/A{v=a}", "/A{v=b}"},
        {"/A/B/C", "/A/B/D"},  {"/", "/A"},          {"/Z", "A"},         {"A/B", "A/C"},
        {"/A.r[/X]", "/A.r[/Y]"},
    };
    for (const auto& [low, high] : ordered) {
        SCOPED_TRACE(std::string(low) + " < " + high);
        SdfPath a(low), b(high);
        ASSERT_FALSE(a.IsEmpty());
        ASSERT_FALSE(b.IsEmpty());
        EXPECT_TRUE(a < b);
        EXPECT_FALSE(b < a);
        // Together with the check above, this guards the strict ordering that std::sort requires;
        // a path less than itself would make sorting undefined.
        EXPECT_FALSE(a < a);
    }
    std::vector<SdfPath> paths = {SdfPath("/B"), SdfPath("/A/C"), SdfPath("/A"), SdfPath("/A.x")};
    std::sort(paths.begin(), paths.end());
    // Only the ends are checked, because the table does not settle whether "/A/C" or "/A.x" comes
    // first.
    EXPECT_EQ(paths.front(), SdfPath("/A"));
    EXPECT_EQ(paths.back(), SdfPath("/B"));
}

TEST(SdfPath, EqualPathsShareOneNodeHowEverTheyAreMade) {
    SdfPath parsed("/World/Car.size");
    SdfPath built = SdfPath::AbsoluteRootPath().AppendChild(TfToken("World")).AppendChild(TfToken("Car")).AppendProperty(
        TfToken("size"));
    SdfPath replaced = SdfPath("/Other/Car.size").ReplacePrefix(SdfPath("/Other"), SdfPath("/World"));
    SdfPath made_absolute = SdfPath("Car.size").MakeAbsolutePath(SdfPath("/World"));
    // `parsed` stays alive throughout, so each other route has an existing path to meet. Equal
    // hashes matter for use as keys in hashed containers.
    for (const SdfPath* p : {&built, &replaced, &made_absolute}) {
        EXPECT_EQ(*p, parsed);
        EXPECT_EQ(p->Hash(), parsed.Hash());
    }
    EXPECT_NE(SdfPath("/World/Car"), SdfPath("/World/Car.size"));
    EXPECT_NE(SdfPath("/A{v=x}"), SdfPath("/A{v=y}"));
    EXPECT_NE(SdfPath("/A.r[/X]"), SdfPath("/A.r[/Y]"));
    EXPECT_EQ(SdfPath("/A.r[/X]"), SdfPath("/A.r").AppendTarget(SdfPath("/X")));
}

TEST(SdfPath, NamesFollowTheUnicodeIdentifierRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    // The final "e" of the fourth name is written \x65 because a hex escape takes in every hex
    // digit after it, so \x9fe would be read as one oversized escape.
    const Case cases[] = {
        {"Ball", true},
        {"_hidden", true},
        {"x1", true},
        {"Gr\xc3\xb6\xc3\x9f\x65", true},          // Größe
        {"\xe5\x90\x8d\xe5\x89\x8d", true},          // 名前
        {"cafe\xcc\x81", true},                    // a combining accent continues a name
        {"\xcc\x81x", false},                      // but cannot start one
        {"\xd9\xa3x", false},                      // an Arabic-Indic digit cannot start a name
        {"x\xd9\xa3", true},                       // but may follow
        {"1x", false},
        {"a-b", false},
        {"\xff\xfe", false},                       // not UTF-8
        {"\xc0\x80", false},                       // an overlong NUL
        {"\xed\xa0\x80", false},                  // a surrogate
        {"a\xe2\x80\x8b", false},                 // a zero-width space is no name character
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SdfPath::IsValidIdentifier(c.name), c.valid);
        EXPECT_EQ(!SdfPath::AbsoluteRootPath().AppendChild(TfToken(c.name)).IsEmpty(), c.valid);
        // Works as a test of the name alone because no row holds a slash, dot or brace; "a.b" is
        // no identifier, yet "/World/a.b" is a valid property path. The empty name fails here
        // through the trailing slash, and below through the trailing colon.
        EXPECT_EQ(!SdfPath(std::string("/World/") + c.name).IsEmpty(), c.valid);
        EXPECT_EQ(SdfPath::IsValidNamespacedIdentifier(std::string("ns:") + c.name), c.valid);
    }
}

}  // namespace
}  // namespace tovel::usd

/*
 * Cooks real fonts and damaged copies of them into signed distance field atlases and checks both
 * the result and the error text. The DejaVuSans fixture cooks the whole font once, and its tests
 * compare smaller, patched or extended fonts with that result. Damage is applied by writing into
 * known places of the TrueType tables, or by cutting and flipping bytes throughout a small subset
 * font. Those sweeps run on guarded memory, where a read past the end faults, and accept either a
 * font that can be encoded or one of the four known error texts.
 */
#include "pipeline/cook/font_cook.hpp"

#include "engine/core/font/cooked_font_payload.hpp"
#include "engine/core/tests/test_support.hpp"
#include "pipeline/cook/tests/font_fixtures.hpp"
#include "pipeline/cook/tests/guarded_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tovel {
namespace {

using test::read_font;

// Returns null when the font has no such glyph, so tests that dereference the result directly rely
// on the glyph being present.
const FontGlyph* glyph_of(const CookedFont& font, std::uint32_t code_point) {
    for (const auto& g : font.glyphs) {
        if (g.codepoint == code_point) return &g;
    }
    return nullptr;
}

// The error starts as "stale" to prove that a successful cook clears it. The checks here are not
// fatal: after a failed cook the caller goes on with an empty font and reports its own mismatches
// as well.
CookedFont cook_or_fail(const std::vector<std::byte>& file, std::span<const std::uint32_t> requested = {}) {
    std::string error = "stale";
    auto font = cook_font_bytes(file, requested, &error);
    EXPECT_TRUE(font) << error;
    EXPECT_EQ(error, "");
    return font.value_or(CookedFont{});
}

// Reading and rasterising the whole font is slow, so it is done once for the suite. Both objects
// are shared by the tests and must stay unchanged: a test that damages the file works on its own
// copy.
class DejaVuSans : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file_ = new std::vector<std::byte>(read_font("DejaVuSans.ttf"));
        font_ = new CookedFont(cook_or_fail(*file_));
    }
    static void TearDownTestSuite() {
        delete file_;
        delete font_;
    }
    static std::vector<std::byte>* file_;
    static CookedFont* font_;
};
std::vector<std::byte>* DejaVuSans::file_ = nullptr;
CookedFont* DejaVuSans::font_ = nullptr;

TEST_F(DejaVuSans, CooksLatinOneIntoAnAtlasOfAnAllowedSize) {
    const CookedFont& font = *font_;
    EXPECT_TRUE(font.atlas_width == 512 || font.atlas_width == 1024 || font.atlas_width == 2048);
    EXPECT_EQ(font.atlas_width, font.atlas_height);
    EXPECT_EQ(font.atlas.size(), std::size_t{font.atlas_width} * font.atlas_height);
    EXPECT_EQ(font.pixel_size, 48.0f);
    EXPECT_EQ(font.sdf_on_edge, 0.50196081f);
    EXPECT_EQ(font.sdf_distance_scale, 64.0f);
    EXPECT_GT(font.ascent, 0.0f);
    EXPECT_LT(font.descent, 0.0f);
    // Descent is negative, so the subtraction adds the parts above and below the baseline.
    // Together they fill the 48-pixel size, with a little room for float rounding.
    EXPECT_NEAR(font.ascent - font.descent, 48.0f, 1e-3);
    EXPECT_TRUE(std::is_sorted(font.glyphs.begin(), font.glyphs.end(),
                               [](const FontGlyph& a, const FontGlyph& b) { return a.codepoint < b.codepoint; }));
    ASSERT_NE(glyph_of(font, '?'), nullptr);
    ASSERT_NE(glyph_of(font, 0x20AC), nullptr);  // DejaVu has the euro sign
    // A glyph without an outline still moves the pen but takes no atlas space. Its sizes stay
    // zero, so the padding must not be added to it.
    const FontGlyph* space = glyph_of(font, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->advance, 0.0f);
    EXPECT_EQ(space->width, 0u);
    EXPECT_EQ(space->atlas_width, 0u);
    EXPECT_EQ(space->atlas_x, 0u);
    // Glyph images lie inside the atlas and do not overlap their one-texel gap.
    for (const auto& g : font.glyphs) {
        // The extra 1 is the gap to the right of and below the image, which must fit in the atlas
        // as well.
        EXPECT_LE(g.atlas_x + g.atlas_width + 1, font.atlas_width);
        EXPECT_LE(g.atlas_y + g.atlas_height + 1, font.atlas_height);
    }
    const FontGlyph* a = glyph_of(font, 'A');
    ASSERT_NE(a, nullptr);
    // Padding of six on each side around a capital letter of a 48-pixel font.
    EXPECT_GT(a->height, 40u);
    EXPECT_LT(a->y_offset, 0);
    EXPECT_FALSE(font.kerning_pairs.empty());
    EXPECT_EQ(decode_cooked_font_payload(encode_cooked_font_payload(font)), font);
}

TEST_F(DejaVuSans, RequestedCodePoints) {
    const std::size_t base = font_->glyphs.size();
    struct Case {
        const char* name;
        std::vector<std::uint32_t> requested;
        std::size_t added;
    };
    // Requests are merged with the fixed set: repeats add nothing, and neither do code points
    // without a glyph. 0x110000 is one past the last Unicode code point, so it must be ignored and
    // not treated as an error.
    const Case cases[] = {
        {"already in the fixed set", {'A', 0x2026, 0x20}, 0},
        {"a Cyrillic letter the font has", {0x416}, 1},
        {"code points the font lacks or that are not Unicode", {0x4E00, 0x110000, 0xFFFFFFFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = cook_or_fail(*file_, c.requested);
        EXPECT_EQ(font.glyphs.size(), base + c.added);
    }
    const std::uint32_t zhe = 0x416;
    const auto font = cook_or_fail(*file_, std::span(&zhe, 1));
    const auto it = std::find_if(font.glyphs.begin(), font.glyphs.end(),
                                 [](const FontGlyph& g) { return g.codepoint == 0x416; });
    ASSERT_NE(it, font.glyphs.end());
    // The extra glyph is sorted in, not appended: 0x416 lies between 0xFF, the end of Latin-1, and
    // 0x2013, the next one in the fixed set.
    EXPECT_EQ((it - 1)->codepoint, 0xFFu);
    EXPECT_EQ((it + 1)->codepoint, 0x2013u);
}

TEST_F(DejaVuSans, LargerGlyphSetsGrowTheAtlasUntilItCannot) {
    std::vector<std::uint32_t> greek_and_cyrillic;
    // Requests 448 code points, 0x370 to 0x52F, enough to need a larger atlas than the fixed set
    // alone.
    for (std::uint32_t c = 0x370; c < 0x530; ++c) greek_and_cyrillic.push_back(c);
    const auto bigger = cook_or_fail(*file_, greek_and_cyrillic);
    EXPECT_GT(bigger.atlas_width, font_->atlas_width);
    EXPECT_TRUE(bigger.atlas_width == 1024 || bigger.atlas_width == 2048);

    std::vector<std::uint32_t> everything;
    // Requests 12032 code points. Even with those the font lacks left out, the rest does not fit
    // the largest atlas, and the cook must fail with its own error text instead of dropping
    // glyphs.
    for (std::uint32_t c = 0x100; c < 0x3000; ++c) everything.push_back(c);
    std::string error;
    EXPECT_FALSE(cook_font_bytes(*file_, everything, &error));
    EXPECT_EQ(error, kFontAtlasTooSmall);
}

TEST_F(DejaVuSans, FirstFontOfACollection) {
    // Equality covers the atlas, metrics and kerning, so wrapping the font in a collection may not
    // change anything in the result.
    EXPECT_EQ(cook_or_fail(test::as_collection(*file_)), *font_);
}

TEST_F(DejaVuSans, WithoutKerningTablesThereAreNoPairs) {
    auto file = *file_;
    for (const char* tag : {"kern", "GPOS"}) {
        // Changing the first letter of a tag in the table directory hides that table while its
        // data stays in the file. Both tags are handled, since a font can carry kerning in either,
        // and a tag the font lacks is skipped.
        if (auto entry = test::table_entry(file, tag)) file[*entry] = std::byte{'X'};
    }
    const auto font = cook_or_fail(file);
    EXPECT_TRUE(font.kerning_pairs.empty());
    EXPECT_EQ(font.glyphs, font_->glyphs);
}

TEST_F(DejaVuSans, DamagedStructuresAreRefusedBeforeRasterising) {
    using Patch = void (*)(std::vector<std::byte>&);
    struct Case {
        const char* name;
        Patch patch;
    };
    // Each patch breaks one field that later reads depend on, at its fixed offset in the table. In
    // a directory entry, + 8 is the table's offset. In "hhea", 34 is the number of horizontal
    // metrics; in "maxp", 4 is the glyph count; in "head", 50 is the location format, where only 0
    // and 1 are defined.
    const Case cases[] = {
        {"table count past the file", [](auto& f) { test::put_be16(f, 4, 0xffff); }},
        {"table past the end", [](auto& f) { test::put_be32(f, *test::table_entry(f, "glyf") + 8, 0x7fffff00); }},
        {"no horizontal metrics entries",
         [](auto& f) { test::put_be16(f, test::table_offset(f, "hhea") + 34, 0); }},
        {"more glyphs than the location table holds",
         [](auto& f) { test::put_be16(f, test::table_offset(f, "maxp") + 4, 0xffff); }},
        {"unknown location format", [](auto& f) { test::put_be16(f, test::table_offset(f, "head") + 50, 2); }},
        {"character map subtable past the file",
         [](auto& f) {
             const std::size_t cmap = test::table_offset(f, "cmap");
             // Encoding records start at byte 4 of the table, take 8 bytes each and hold the
             // subtable offset in their second half, hence 8 + 8 * i. All are damaged, so it does
             // not matter which subtable the cook prefers.
             for (std::uint32_t i = 0; i < test::be16(f, cmap + 2); ++i) test::put_be32(f, cmap + 8 + 8 * i, 0x7ffffff0);
         }},
        {"zero line height", [](auto& f) {
             // These are the ascender and the descender. Scaling to 48 pixels needs their
             // difference, which is now zero.
             const std::size_t hhea = test::table_offset(f, "hhea");
             test::put_be16(f, hhea + 4, 0);
             test::put_be16(f, hhea + 6, 0);
         }},
        {"glyph location past the outline table",
         [](auto& f) {
             const std::size_t loca = test::table_offset(f, "loca");
             const bool long_offsets = test::be16(f, test::table_offset(f, "head") + 50) == 1;
             // Glyph 0 ('?' falls back to it only when missing, but 'A' and friends are walked).
             for (std::uint32_t g = 1; g < 60; ++g) {
                 // Long entries take four bytes and hold a byte offset. Short ones take two bytes
                 // and hold half the offset.
                 if (long_offsets) test::put_be32(f, loca + 4 * g, 0x7ffffff0);
                 else test::put_be16(f, loca + 2 * g, 0xfff0);
             }
         }},
        {"outlines without TrueType glyphs", [](auto& f) { f[*test::table_entry(f, "glyf")] = std::byte{'X'}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = *file_;
        c.patch(file);
        std::string error;
        EXPECT_FALSE(cook_font_bytes(file, {}, &error));
        EXPECT_EQ(error, kFontNotSupported);
    }
}

// The failure texts a damaged font may give; anything else, or a crash or a
// sanitizer report, fails.
void expect_cooks_or_fails_cleanly(std::span<const std::byte> bytes) {
    // The copy sits directly against memory that faults, so reading even one byte too many ends
    // the test, with or without a sanitizer.
    const test::GuardedBytes guarded(bytes);
    std::string error;
    const auto font = cook_font_bytes(guarded.span(), {}, &error);
    if (font) {
        EXPECT_EQ(error, "");
        // Damage may leave a font that still cooks. It then has to be consistent enough to be
        // encoded.
        EXPECT_NO_THROW((void)encode_cooked_font_payload(*font));
        return;
    }
    EXPECT_TRUE(error == kFontSourceUnreadable || error == kFontNotSupported || error == kFontNoGlyphs ||
                error == kFontAtlasTooSmall)
        << error;
}

TEST_F(DejaVuSans, SubsetFontSurvivesEveryCutAndFlip) {
    // Real outlines (one composite among them) in a file small enough to damage at every byte.
    const auto small = test::subset_font(*file_, {'A', 'V', '?', 0xC4});
    // The subset must still cook before it is damaged, otherwise the sweeps would only exercise
    // the earliest refusal. The single pair, which starts with 'A', shows that kerning survived,
    // and the equal height of 0xC4 shows that the composite kept its parts.
    const auto cooked = cook_or_fail(small);
    EXPECT_EQ(cooked.glyphs.size(), 4u);
    ASSERT_EQ(cooked.kerning_pairs.size(), 1u);
    EXPECT_EQ(cooked.kerning_pairs[0].first, static_cast<std::uint32_t>('A'));
    EXPECT_EQ(glyph_of(cooked, 0xC4)->height, glyph_of(*font_, 0xC4)->height);
    // Each cook rasterises real glyphs, so each byte is flipped once, with a
    // mask that changes from byte to byte, rather than three times.
    for (std::size_t length = 0; length < small.size(); ++length) {
        // Lengths run from zero to one byte short of the whole file, so the end falls inside every
        // structure once.
        expect_cooks_or_fails_cleanly(test::prefix_of(small, length));
    }
    constexpr std::array<int, 3> kMasks{0x01, 0x80, 0xff};
    for (std::size_t at = 0; at < small.size(); ++at) {
        auto flipped = small;
        // The position picks the mask: byte 3 has its lowest bit flipped (3 % 3 = 0), byte 4 its
        // highest, and byte 5 all of them.
        flipped[at] ^= static_cast<std::byte>(kMasks[at % 3]);
        expect_cooks_or_fails_cleanly(flipped);
    }
}

TEST_F(DejaVuSans, CompositeGlyphsThatLoopOrUsePointMatchingAreRefused) {
    // Subset ids: 0 .notdef, 1 'A', 2 'V', 3 '?', 4 the composite 'Ä', then its components.
    const auto small = test::subset_font(*file_, {'A', 'V', '?', 0xC4});
    // The subset's location table has four-byte entries, so glyph 4 has its entry at 4 * 4 = 16.
    // The next line confirms the place: a negative contour count marks a composite glyph.
    const std::size_t composite = test::table_offset(small, "glyf") + test::be32(small, test::table_offset(small, "loca") + 16);
    ASSERT_LT(static_cast<std::int16_t>(test::be16(small, composite)), 0);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    };
    // A glyph header is 10 bytes long, so the first component's flags are at + 10 and its glyph id
    // at + 12. Id 4 is the composite itself, which would recurse without end if followed. Clearing
    // flag bit 2 turns the component's two arguments from x and y offsets into point numbers.
    const Case cases[] = {
        {"a component that is the glyph itself", composite + 12, 4},
        {"a component past the glyph count", composite + 12, 999},
        {"a component placed by matching points", composite + 10, test::be16(small, composite + 10) & ~2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = small;
        test::put_be16(file, c.at, c.value);
        std::string error;
        EXPECT_FALSE(cook_font_bytes(file, {}, &error));
        EXPECT_EQ(error, kFontNotSupported);
    }
}

// Checks the guard itself, because the sweeps prove nothing about stray reads if the memory does
// not fault. Index 9 is the last valid byte and must stay readable.
TEST(GuardedBytes, AReadPastTheEndFaults) {
    const std::vector<std::byte> bytes(10, std::byte{7});
    const test::GuardedBytes guarded(bytes);
    EXPECT_EQ(guarded.span()[9], std::byte{7});
    // The faulting read runs in a child process, so the test program survives it. Without volatile
    // the compiler could drop the unused read, and nothing would fault.
    EXPECT_DEATH(
        {
            volatile const std::byte* past = guarded.span().data() + guarded.span().size();
            (void)*past;
        },
        "");
}

TEST_F(DejaVuSans, WithoutQuestionMarkGlyphZeroStandsIn) {
    const auto small = test::subset_font(*file_, {'A', 'V'});
    const auto cooked = cook_or_fail(small);
    ASSERT_EQ(cooked.glyphs.size(), 3u);
    EXPECT_EQ(cooked.glyphs[0].codepoint, static_cast<std::uint32_t>('?'));
    EXPECT_GT(cooked.glyphs[0].width, 0u);  // the .notdef box
    EXPECT_EQ(glyph_of(cooked, 0x20AC), nullptr);
}

// Whole real fonts: cuts (each ends inside some table, so the directory
// check refuses it), and on one font flips of the fields every reader starts from.
TEST(FontCook, RealFontsCutAndFlipped) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif-Bold.ttf"}) {
        SCOPED_TRACE(name);
        const auto file = read_font(name);
        ASSERT_FALSE(file.empty());
        // Every length below 4096 is tried, which covers the header and table directory byte by
        // byte. After that the step is 4093, since trying each length of a whole font would take
        // far too long.
        for (std::size_t length = 0; length < file.size(); length += (length < 4096 ? 1 : 4093)) {
            expect_cooks_or_fails_cleanly(test::prefix_of(file, length));
        }
    }
    const auto file = read_font("DejaVuSans.ttf");
    std::vector<std::size_t> positions{4, 5};
    // The directory starts after a 12-byte header with 16 bytes per table, and + 8 is the highest
    // byte of the table's offset. For the first table that is byte 20; flipping it moves the table
    // far away.
    for (std::uint32_t i = 0; i < test::be16(file, 4); ++i) positions.push_back(12 + 16 * i + 8);
    for (const char* tag : {"head", "hhea", "maxp", "cmap", "kern", "GPOS"}) {
        if (!test::table_entry(file, tag)) continue;
        const std::size_t base = test::table_offset(file, tag);
        // One list serves all the tables: 4 and 5 hit the glyph count in "maxp", 34 and 35 the
        // metrics count in "hhea", 50 and 51 the location format in "head". In a shorter table the
        // later offsets land in whatever follows it.
        for (std::size_t at : {2, 3, 4, 5, 8, 9, 34, 35, 50, 51}) positions.push_back(base + at);
    }
    for (std::size_t at : positions) {
        auto flipped = file;
        flipped[at] ^= std::byte{0xff};
        expect_cooks_or_fails_cleanly(flipped);
    }
}

TEST(FontCook, FileFailures) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tovel_font_cook_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "empty.ttf", std::ios::binary).close();
    std::ofstream(dir / "text.ttf", std::ios::binary) << "This is plainly not a font, it is a sentence.\n";
    struct Case {
        const char* name;
        const char* expected;
    };
    std::filesystem::create_directories(dir / "folder.ttf");
    // Empty, missing and folder paths all count as unreadable, while a file with content that is
    // no font gets the other text. This keeps trouble with the file apart from trouble with the
    // format.
    for (const Case c : {Case{"empty.ttf", kFontSourceUnreadable}, Case{"missing.ttf", kFontSourceUnreadable},
                         Case{"folder.ttf", kFontSourceUnreadable}, Case{"text.ttf", kFontNotSupported}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cook_font(dir / c.name, {}, &error));
        EXPECT_EQ(error, c.expected);
    }
    std::string error;
    // The path version must also succeed on a real font, or the failures above could come from a
    // function that always refuses.
    const auto font = cook_font(std::filesystem::path(test::kDejaVuDir) / "DejaVuSansMono.ttf", {}, &error);
    ASSERT_TRUE(font) << error;
    // A monospaced font: every printable ASCII glyph advances the same.
    EXPECT_EQ(glyph_of(*font, 'i')->advance, glyph_of(*font, 'W')->advance);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovel

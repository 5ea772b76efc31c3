/*
 * Checks SdfReadCrateLayer on crate bytes, looking at either the SdfLayerData it fills or the text
 * of the std::runtime_error it throws. Three tests build their inputs in memory: header lays down
 * a fixed 88-byte start, deep_chain_crate adds sections and a table of contents after it, and
 * literal_block and compressed_ints encode section contents without a compressor. The last two
 * tests read corpus files instead. Builders and reader have to agree on the byte layout, so a
 * change to one encoding helper reaches each section that uses it.
 */
#include "libs/usd/sdf/crate_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

// Bytes 0-7 hold the magic, 8-10 the version and 16-23 the table of contents offset in host byte
// order; the rest up to 88 is zero. Whatever a caller appends therefore starts at offset 88.
std::string header(int minor, std::uint64_t toc_offset) {
    std::string bytes = "PXR-USDC";
    bytes += char(0), bytes += char(minor), bytes += char(0);
    bytes.resize(16, '\0');
    bytes.append(reinterpret_cast<const char*>(&toc_offset), 8);
    bytes.resize(88, '\0');
    return bytes;
}

TEST(CrateReader, RejectsDamagedHeadersWithAClearError) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    std::string huge_sections = header(8, 88);
    std::uint64_t count = 1000;
    huge_sections.append(reinterpret_cast<const char*>(&count), 8);
    // An offset of 88 equals the size of a bare header, so it is in range but leaves no bytes for
    // the section count. The count of 1000 in huge_sections can be read, yet not one entry follows
    // it.
    const Case cases[] = {
        {"empty", "", "x.usdc: not a crate file"},
        {"text", "#usda 1.0\n", "x.usdc: not a crate file"},
        {"table of contents past the end", header(8, 1 << 20), "x.usdc: corrupt crate file (offset out of range)"},
        {"table of contents cut short", header(8, 88), "x.usdc: truncated or corrupt crate file (read past the end of a section)"},
        {"too many sections", huge_sections, "x.usdc: corrupt crate file (too many sections)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerData data;
        try {
            SdfReadCrateLayer(c.bytes, "x.usdc", data);
            ADD_FAILURE() << "read without error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// T sets how many bytes are written, so callers name the width the layout needs where the
// argument's own type could differ from it.
template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The reader's LZ4 framing around a block of literals only (a valid block
// that needs no compressor): a zero chunk count, a token whose high nibble
// and extension bytes give the length, then the bytes.
std::string literal_block(const std::string& raw) {
    std::string out(1, '\0');
    std::size_t n = raw.size();
    out += char(std::min<std::size_t>(n, 15) << 4);
    // A high nibble of 15 means that length bytes follow, ended by the first one below 255. For n
    // = 300 the rest is 285, written as 255 then 30; for n = 15 a lone 0 is still needed.
    if (n >= 15) {
        std::size_t rest = n - 15;
        for (; rest >= 255; rest -= 255) out += char(255);
        out += char(rest);
    }
    return out + raw;
}

// Compressed 32-bit integers: most common delta (0), two-bit codes (3 =
// a 32-bit delta follows), the deltas.
std::string compressed_ints(const std::vector<std::int32_t>& values) {
    std::string raw;
    put<std::int32_t>(raw, 0);
    // Four codes fit in a byte, lowest bits first, rounded up to whole bytes. For {0, 1, 2} the
    // deltas are 0, 1, 1, which gives one code byte of 12 + 48 = 60 and two stored deltas.
    std::string codes((values.size() * 2 + 7) / 8, '\0'), deltas;
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t delta = values[i] - previous;
        previous = values[i];
        // Code 0 stands for the common delta, so the zero-filled codes already say this and no
        // delta is stored.
        if (delta == 0) continue;
        codes[i / 4] = char(codes[i / 4] | (3 << (2 * (i % 4))));
        put(deltas, delta);
    }
    std::string block = literal_block(raw + codes + deltas);
    std::string out;
    // The size covers the whole block, chunk count and token included. An empty list still gives a
    // block, as the common delta is written regardless.
    put<std::uint64_t>(out, block.size());
    return out + block;
}

// A crate file whose path table is one chain `depth` prims deep, every prim
// named `name`, with a prim spec at every path.
std::string deep_chain_crate(const std::string& name, int depth) {
    std::vector<std::pair<std::string, std::string>> sections;
    // The NUL ends the token and counts in the uncompressed size written below.
    std::string tokens = name + '\0';
    std::string s;
    put<std::uint64_t>(s, 1), put<std::uint64_t>(s, tokens.size());
    std::string block = literal_block(tokens);
    put<std::uint64_t>(s, block.size());
    sections.emplace_back("TOKENS", s + block);
    s.clear();
    put<std::uint64_t>(s, 0);
    sections.emplace_back("STRINGS", s);
    s.clear();
    put<std::uint64_t>(s, 0);
    s += compressed_ints({});
    block = literal_block("");
    put<std::uint64_t>(s, block.size());
    sections.emplace_back("FIELDS", s + block);
    s.clear();
    // A lone -1 ends the field set at once, so the set at index 0, which each spec names, is
    // empty.
    put<std::uint64_t>(s, 1);
    sections.emplace_back("FIELDSETS", s + compressed_ints({-1}));
    // Each element is token index 0, repeating the one name down the chain. A jump of -1 goes on
    // to a child and -2 ends the chain, so depth 3 gives {-1, -1, -2} and, for the name Prim, the
    // paths /, /Prim and /Prim/Prim. depth must be at least 1, because jumps.back() needs an
    // element.
    std::vector<std::int32_t> indexes, elements(std::size_t(depth), 0), jumps(std::size_t(depth), -1), types;
    for (int i = 0; i < depth; ++i) indexes.push_back(i), types.push_back(i == 0 ? 7 : 6);  // pseudo-root, prims
    jumps.back() = -2;
    s.clear();
    put<std::uint64_t>(s, std::uint64_t(depth)), put<std::uint64_t>(s, std::uint64_t(depth));
    sections.emplace_back("PATHS", s + compressed_ints(indexes) + compressed_ints(elements) + compressed_ints(jumps));
    s.clear();
    put<std::uint64_t>(s, std::uint64_t(depth));
    sections.emplace_back("SPECS", s + compressed_ints(indexes) + compressed_ints(std::vector<std::int32_t>(std::size_t(depth), 0)) +
                                       compressed_ints(types));
    std::string body, toc;
    put<std::uint64_t>(toc, sections.size());
    for (const auto& [section, bytes] : sections) {
        std::string label = section;
        label.resize(16, '\0');
        toc += label;
        // The offset is taken before body grows, since it marks where this section starts; 88
        // accounts for the header in front.
        put<std::int64_t>(toc, std::int64_t(88 + body.size())), put<std::int64_t>(toc, std::int64_t(bytes.size()));
        body += bytes;
    }
    return header(8, 88 + body.size()) + body + toc;
}

TEST(CrateReader, ReadsOnlyTheVersionsWhoseLayoutItKnows) {
    // The same small file under each version: the version alone decides.
    // Below 0.4.0 the structural sections are laid out differently, and a
    // newer minor may change them again; a patch level never does.
    struct Case {
        int major, minor, patch;
        bool reads;
    };
    const Case cases[] = {
        {0, 4, 0, true}, {0, 8, 0, true}, {0, 11, 0, true}, {0, 11, 7, true},
        {0, 0, 1, false}, {0, 1, 0, false}, {0, 2, 0, false}, {0, 3, 0, false}, {0, 3, 9, false},
        {0, 12, 0, false}, {0, 255, 0, false}, {1, 8, 0, false},
    };
    for (const auto& c : cases) {
        std::string version = std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch);
        SCOPED_TRACE(version);
        std::string bytes = deep_chain_crate("Prim", 3);
        bytes[8] = char(c.major), bytes[9] = char(c.minor), bytes[10] = char(c.patch);
        SdfLayerData data;
        try {
            SdfReadCrateLayer(bytes, "v.usdc", data);
            EXPECT_TRUE(c.reads) << "read without error";
            EXPECT_TRUE(data.HasSpec(SdfPath("/Prim/Prim")));
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.reads) << e.what();
            // A supported version that throws has already failed above, so its message is not
            // compared as well.
            if (!c.reads) {
                EXPECT_EQ(std::string(e.what()), "v.usdc: unsupported crate version " + version);
            }
        }
    }
}

TEST(CrateReader, DeepPathChainsAreBoundedByTheFileSize) {
    // A short chain of short names reads; a file of a few kilobytes whose
    // paths spell hundreds of megabytes of text is refused before it is built.
    SdfLayerData small;
    SdfReadCrateLayer(deep_chain_crate("Prim", 50), "small.usdc", small);
    // The pseudo-root is one of the 50, leaving 49 nested prims.
    EXPECT_EQ(small.size(), 50u);
    EXPECT_TRUE(small.HasSpec(SdfPath("/Prim/Prim/Prim")));

    // The path at level k has 101 * k characters, so levels 1 to 1999 add up to about 202 million.
    std::string hostile = deep_chain_crate(std::string(100, 'n'), 2000);
    EXPECT_LT(hostile.size(), 40000u);
    SdfLayerData data;
    try {
        SdfReadCrateLayer(hostile, "deep.usdc", data);
        ADD_FAILURE() << "read without error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "deep.usdc: corrupt crate file (paths too long for the file)");
    }
}

TEST(CrateReader, ReadsTheOldSinglePayloadForm) {
    TOVEL_REQUIRE_CORPUS_FILE("cases/ousd_crate_v07_payload/crate07SinglePayload.usdc");
    std::ifstream in(test::corpus_dir() / "cases/ousd_crate_v07_payload/crate07SinglePayload.usdc", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    SdfLayerData data;
    SdfReadCrateLayer(bytes, "crate07SinglePayload.usdc", data);
    int payloads = 0;
    for (const auto& [path, spec] : data.specs()) {
        const VtValue* value = spec.find(SdfFieldKeys().Payload);
        if (!value) continue;
        // Version 0.7 stored one payload; it reads as an explicit list.
        ASSERT_TRUE(value->IsHolding<SdfPayloadListOp>()) << path.GetString();
        EXPECT_TRUE(value->UncheckedGet<SdfPayloadListOp>().IsExplicit());
        ++payloads;
    }
    // Without this the test would pass if the loop met no payload at all.
    EXPECT_GT(payloads, 0);
}

TEST(CrateReader, CorpusCratesThatDoNotOpenFailNamingTheFile) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& c : test::corpus_cases()) {
        if (c.opens) continue;
        std::ifstream in(c.root(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        // Searching back from position 0 can match only at the start, which makes this a prefix
        // test.
        if (bytes.rfind("PXR-USDC", 0) != 0) continue;
        SCOPED_TRACE(c.name);
        std::string name = c.root().filename().string();
        SdfLayerData data;
        try {
            SdfReadCrateLayer(bytes, name, data);
            ADD_FAILURE() << "read without error";
        } catch (const std::runtime_error& e) {
            // Cases may fail for different reasons, so just the leading file name is compared.
            EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace tovel::usd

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
    const Case cases[] = {
        {"empty", "", "x.usdc: not a crate file"},
        {"text", "#usda 1.0\n", "x.usdc: not a crate file"},
        {"old version", header(3, 88), "x.usdc: unsupported crate version 0.3.0"},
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

TEST(CrateReader, ReadsTheOldSinglePayloadForm) {
    TOVEL_REQUIRE_CORPUS();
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
    EXPECT_GT(payloads, 0);
}

TEST(CrateReader, CorpusCorruptFileFailsNamingTheFile) {
    TOVEL_REQUIRE_CORPUS();
    std::ifstream in(test::corpus_dir() / "cases/ousd_crate_corrupt/corrupt.usd", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    SdfLayerData data;
    try {
        SdfReadCrateLayer(bytes, "corrupt.usd", data);
        ADD_FAILURE() << "read without error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("corrupt.usd: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace tovel::usd

// Every layer of the sample corpus reads, equals the reference writer's text
// of it as data, and survives our own writer.

#include <gtest/gtest.h>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;

TEST(CorpusLayer, EveryRootLayerEqualsTheReferenceTextOfIt) {
    TOVEL_REQUIRE_CORPUS();
    int compared = 0;
    for (const auto& c : test::corpus_cases()) {
        auto expected_file = corpus_dir() / "expected" / (c.name + ".layer.usda");
        if (!std::filesystem::exists(expected_file)) continue;
        SCOPED_TRACE(c.name);
        ++compared;
        auto ours = SdfLayer::FindOrOpen((corpus_dir() / "cases" / c.name / c.root_file).string());
        EXPECT_TRUE(ours) << SdfLayer::OpenError();
        auto reference = SdfLayer::FindOrOpen(expected_file.string());
        EXPECT_TRUE(reference) << SdfLayer::OpenError();
        if (!ours || !reference) continue;
        auto ours_dump = test::dump_layer(ours->GetData());
        auto reference_dump = test::dump_layer(reference->GetData());
        EXPECT_TRUE(ours_dump == reference_dump) << test::dump_difference(reference_dump, ours_dump);

        // Our writer's text reads back to the same data.
        std::string text = ours->ExportToString();
        SdfLayerData reread;
        try {
            SdfReadTextLayer(text, c.name + " (rewritten)", reread);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        auto reread_dump = test::dump_layer(reread);
        EXPECT_TRUE(ours_dump == reread_dump) << test::dump_difference(ours_dump, reread_dump);
    }
    EXPECT_GT(compared, 50);
}

TEST(CorpusLayer, MalformedRootLayersFailWithAnErrorNamingTheFile) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& c : test::corpus_cases()) {
        if (c.notes.find("malformed") == std::string::npos) continue;
        SCOPED_TRACE(c.name);
        auto path = corpus_dir() / "cases" / c.name / c.root_file;
        auto layer = SdfLayer::FindOrOpen(path.string());
        EXPECT_FALSE(layer);
        EXPECT_NE(SdfLayer::OpenError().find(c.root_file), std::string::npos) << SdfLayer::OpenError();
    }
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

// The files the corpus marks malformed; every other layer file must read.
bool is_malformed(const std::filesystem::path& file) {
    std::string text = file.string();
    return text.find("/parse_bad_") != std::string::npos || text.find("/ousd_crate_corrupt/") != std::string::npos;
}

TEST(CorpusLayer, EveryWellFormedLayerFileReadsAndRoundTripsThroughText) {
    TOVEL_REQUIRE_CORPUS();
    int read = 0;
    for (const auto& file : test::corpus_files_with_extension({".usda", ".usdc", ".usd"})) {
        if (is_malformed(file)) continue;
        SCOPED_TRACE(file.string());
        auto layer = SdfLayer::FindOrOpen(file.string());
        ASSERT_TRUE(layer) << SdfLayer::OpenError();
        SdfLayerData reread;
        ASSERT_NO_THROW(SdfReadTextLayer(layer->ExportToString(), file.string(), reread));
        auto before = test::dump_layer(layer->GetData());
        auto after = test::dump_layer(reread);
        EXPECT_TRUE(before == after) << test::dump_difference(before, after);
        ++read;
    }
    EXPECT_GT(read, 100);
}

TEST(CorpusLayer, TextErrorsNameFileLineAndColumn) {
    TOVEL_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        const char* where;
    };
    for (const Case& c : {Case{"parse_bad_file/03_bad_file.usda", "03_bad_file.usda:3:"},
                          Case{"parse_bad_escaped_string/206_bad_escaped_string1.usda", "206_bad_escaped_string1.usda:3:"}}) {
        auto layer = SdfLayer::FindOrOpen((corpus_dir() / "cases" / c.file).string());
        EXPECT_FALSE(layer);
        EXPECT_NE(SdfLayer::OpenError().find(c.where), std::string::npos) << SdfLayer::OpenError();
    }
}

}  // namespace
}  // namespace tovel::usd

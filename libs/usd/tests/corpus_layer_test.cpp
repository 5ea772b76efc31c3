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

// Every layer of the sample corpus reads, equals the reference writer's text
// of it as data, and survives our own writer.

#include <gtest/gtest.h>

#include <regex>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;

// Two checks per case: our reading against the reference's text, then our own text read back
// against our reading. A failed check moves on to the next case, so one run reports them all.
TEST(CorpusLayer, EveryRootLayerEqualsTheReferenceTextOfIt) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& c : test::corpus_cases()) {
        auto expected_file = corpus_dir() / "expected" / (c.name + ".layer.usda");
        SCOPED_TRACE(c.name);
        // Refused cases are checked for how they fail, not compared.
        if (!c.flattened()) continue;
        // A flattened case must have its text, so a missing file fails here instead of skipping.
        if (!std::filesystem::exists(expected_file)) {
            ADD_FAILURE() << "no reference text for a case the reference flattened";
            continue;
        }
        auto ours = SdfLayer::FindOrOpen((corpus_dir() / "cases" / c.name / c.root_file).string());
        EXPECT_TRUE(ours) << SdfLayer::OpenError();
        auto reference = SdfLayer::FindOrOpen(expected_file.string());
        EXPECT_TRUE(reference) << SdfLayer::OpenError();
        // The EXPECTs above do not stop the test, so this keeps a failed open from being
        // dereferenced below.
        if (!ours || !reference) continue;
        // Dumps are sorted and ignore the order of properties and variantChildren, but the order
        // inside other lists, such as primChildren, still counts.
        auto ours_dump = test::dump_layer(ours->GetData());
        auto reference_dump = test::dump_layer(reference->GetData());
        // The reference goes first, so "-" marks lines we lack and "+" lines only we have.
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
        // Here our first reading is the "-" side: those lines were lost or changed by the round
        // trip.
        EXPECT_TRUE(ours_dump == reread_dump) << test::dump_difference(ours_dump, reread_dump);
    }
}

TEST(CorpusLayer, MalformedRootLayersFailWithAnErrorNamingTheFile) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& c : test::corpus_cases()) {
        // Picks cases by a substring of the free-text notes, not by exit code; a manifest row too
        // short to have notes is passed over.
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

// The files of cases the reference refused may be malformed on purpose;
// every other layer file must read.
bool is_malformed(const std::filesystem::path& file) { return test::in_refused_case(file); }

TEST(CorpusLayer, EveryWellFormedLayerFileReadsAndRoundTripsThroughText) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& file : test::corpus_files_with_extension({".usda", ".usdc", ".usd"})) {
        // A file whose folder has no manifest row counts as well formed and must read.
        if (is_malformed(file)) continue;
        SCOPED_TRACE(file.string());
        auto layer = SdfLayer::FindOrOpen(file.string());
        // ASSERT ends the whole test, so files sorted after the first failure go unchecked.
        ASSERT_TRUE(layer) << SdfLayer::OpenError();
        SdfLayerData reread;
        ASSERT_NO_THROW(SdfReadTextLayer(layer->ExportToString(), file.string(), reread));
        auto before = test::dump_layer(layer->GetData());
        auto after = test::dump_layer(reread);
        EXPECT_TRUE(before == after) << test::dump_difference(before, after);
    }
}

TEST(CorpusLayer, TextErrorsNameFileLineAndColumn) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& c : test::corpus_cases()) {
        // A case that opens but does not flatten is left out here, although refused() is true for
        // it.
        if (c.opens || c.root().extension() != ".usda") continue;
        SCOPED_TRACE(c.name);
        auto layer = SdfLayer::FindOrOpen(c.root().string());
        EXPECT_FALSE(layer);
        // "<file>:<line>:<column>: what"
        std::regex where(std::regex_replace(c.root().filename().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         R"(:[0-9]+:[0-9]+: )");
        // The name is escaped, so root.usda matches only a literal dot, as in "root.usda:3:14: ";
        // a search lets a directory come before it.
        EXPECT_TRUE(std::regex_search(SdfLayer::OpenError(), where)) << SdfLayer::OpenError();
    }
}

}  // namespace
}  // namespace tovel::usd

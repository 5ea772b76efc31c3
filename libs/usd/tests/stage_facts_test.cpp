// Every corpus stage, dumped from our stage in the corpus' "usddump-1"
// form, equals the reference's dump (error texts aside).

#include <gtest/gtest.h>

#include <fstream>

#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/tests/usddump.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;
using test::CorpusCase;
using test::json;

class StageFacts : public testing::TestWithParam<CorpusCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StageFacts);

TEST_P(StageFacts, EqualTheReferenceDump) {
    const CorpusCase& c = GetParam();
    auto case_dir = corpus_dir() / "cases" / c.name;
    std::ifstream in(corpus_dir() / "expected" / (c.name + ".json"));
    json want = json::parse(in, nullptr, false);
    ASSERT_FALSE(want.is_discarded()) << c.name << ": the reference dump does not parse";
    auto stage = UsdStage::Open((case_dir / c.root_file).string(), UsdStage::LoadAll);
    ASSERT_TRUE(stage) << c.name << ": " << UsdStage::GetOpenError();
    json got = test::UsdDump(stage, case_dir.string()).Stage(c.root_file);
    for (json* doc : {&want, &got}) {
        // Error texts are not compared; composition errors count by type.
        doc->erase("openErrors");
        doc->erase("queryErrors");
        auto& errors = (*doc)["stage"]["compositionErrors"];
        std::vector<std::string> names = errors.get<std::vector<std::string>>();
        std::sort(names.begin(), names.end());
        errors = names;
    }
    std::vector<std::string> diffs;
    test::json_diff(want, got, c.name, diffs);
    std::string text;
    for (const auto& d : diffs) text += "  " + d + "\n";
    auto gaps = test::corpus_known_gaps();
    test::expect_match_or_known_gap(test::find_known_gap(gaps, c.name, "facts"), c.name, diffs.empty(), text);
}

// Cases the reference flattened are compared; the refused ones are checked
// for how they fail beside the flattening tests.
INSTANTIATE_TEST_SUITE_P(Corpus, StageFacts,
                         testing::ValuesIn(test::corpus_cases_where([](const CorpusCase& c) { return c.flattened(); })),
                         test::corpus_case_param_name);

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

// A string holding bytes that are not UTF-8 is dumped with those bytes as
// "\xHH" text (upper-case hex digits), as the reference's dump writes them,
// and the JSON serialises.
TEST(StageFactsDump, BytesThatAreNotUtf8AreWrittenAsEscapes) {
    test::TempDir dir;
    auto stage = UsdStage::Open(dir.write("root.usda", "#usda 1.0\ndef \"P\" (kind = \"a\\x80\") {\n"
                                                       "    string s = \"x\\x80\\xff\\xec\\xc3\\xa9\"\n}\n"));
    ASSERT_TRUE(stage) << UsdStage::GetOpenError();
    json got = test::UsdDump(stage, dir.path().string()).Stage("root.usda");
    std::string text;
    ASSERT_NO_THROW(text = got.dump());
    const json& prim = got["prims"][0];
    EXPECT_EQ(prim["kind"], "a\\x80");
    auto attr = std::find_if(prim["attributes"].begin(), prim["attributes"].end(),
                             [](const json& a) { return a["name"] == "s"; });
    ASSERT_NE(attr, prim["attributes"].end()) << text;
    // The hex digits are upper-case, as in the reference's facts.
    EXPECT_EQ((*attr)["default"], "x\\x80\\xFF\\xEC\xc3\xa9");
}

}  // namespace
}  // namespace tovel::usd

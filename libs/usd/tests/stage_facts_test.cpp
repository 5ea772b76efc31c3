// Every corpus stage, dumped from our stage in the corpus' "usddump-1"
// form, equals the reference's dump (error texts aside).

#include <gtest/gtest.h>

#include <fstream>

#include "libs/usd/tests/corpus.hpp"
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
    if (!c.opens) {
        // A stage the reference cannot open gives no stage and names its root file;
        // one the reference opens with a failing flatten may go either way, never crash.
        if (c.flatten_exit != 0 && !want.value("openSucceeded", false)) {
            ASSERT_FALSE(stage) << c.name;
            EXPECT_NE(UsdStage::GetOpenError().find(std::filesystem::path(c.root_file).filename().string()),
                      std::string::npos)
                << UsdStage::GetOpenError();
        }
        return;
    }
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

// Cases that open and flatten are compared; cases that do not open are
// checked for how they fail.
INSTANTIATE_TEST_SUITE_P(Corpus, StageFacts,
                         testing::ValuesIn(test::corpus_cases_where(
                             [](const CorpusCase& c) { return !c.opens || c.flatten_exit == 0; })),
                         test::corpus_case_param_name);

}  // namespace
}  // namespace tovel::usd

// Every corpus stage, dumped from our stage in the corpus' "usddump-1"
// form, equals the reference's dump (error texts aside).

#include <gtest/gtest.h>

#include <fstream>

#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/usddump.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;
using test::json;

TEST(StageCorpus, StageFactsEqualTheReferenceDump) {
    TOVEL_REQUIRE_CORPUS();
    int compared = 0, passed = 0;
    std::string failed;
    for (const auto& c : test::corpus_cases()) {
        SCOPED_TRACE(c.name);
        auto case_dir = corpus_dir() / "cases" / c.name;
        std::ifstream in(corpus_dir() / "expected" / (c.name + ".json"));
        json want = json::parse(in, nullptr, false);
        if (want.is_discarded()) {
            ADD_FAILURE() << c.name << ": the reference dump does not parse";
            continue;
        }
        auto stage = UsdStage::Open((case_dir / c.root_file).string(), UsdStage::LoadAll);
        if (!c.opens) {
            // A stage the reference cannot open gives no stage and names its root file;
            // one the reference opens with a failing flatten may go either way, never crash.
            if (c.flatten_exit != 0 && !want.value("openSucceeded", false)) {
                EXPECT_FALSE(stage) << c.name;
                if (!stage) EXPECT_NE(UsdStage::GetOpenError().find(std::filesystem::path(c.root_file).filename().string()),
                                      std::string::npos) << UsdStage::GetOpenError();
            }
            continue;
        }
        if (c.flatten_exit != 0) continue;
        ++compared;
        if (!stage) {
            ADD_FAILURE() << c.name << ": " << UsdStage::GetOpenError();
            failed += " " + c.name;
            continue;
        }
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
        EXPECT_TRUE(diffs.empty()) << c.name << " differs from the reference dump:\n" << text;
        if (diffs.empty()) ++passed;
        else failed += " " + c.name;
    }
    std::cout << "facts: " << passed << " of " << compared << " corpus stages match;"
              << (failed.empty() ? " none differ" : " differing:" + failed) << "\n";
}

}  // namespace
}  // namespace tovel::usd

// Every corpus stage that the reference flattens composes, flattened, to
// the same data as the reference's flattened layer, and our text of it
// reads back to the same data.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(StageCorpus, FlattenedStagesEqualTheReferenceFlattening) {
    TOVEL_REQUIRE_CORPUS();
    int compared = 0, passed = 0;
    std::string failed;
    for (const auto& c : test::corpus_cases()) {
        if (c.flatten_exit != 0) continue;
        SCOPED_TRACE(c.name);
        ++compared;
        auto case_dir = corpus_dir() / "cases" / c.name;
        auto stage = UsdStage::Open((case_dir / c.root_file).string(), UsdStage::LoadAll);
        if (!stage) {
            ADD_FAILURE() << c.name << ": " << UsdStage::GetOpenError();
            continue;
        }
        SdfLayerRefPtr flat = stage->Flatten();

        // The reference's paths name the case folder and its parent by placeholder.
        std::string expected_text = replace_all(read_text(corpus_dir() / "expected" / (c.name + ".flat.usda")),
                                                "<CASE_DIR>/..", case_dir.parent_path().string());
        expected_text = replace_all(expected_text, "<CASE_DIR>", case_dir.string());
        SdfLayerData expected;
        try {
            SdfReadTextLayer(expected_text, c.name + ".flat.usda", expected);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << c.name << ": the reference flattening does not read: " << e.what();
            failed += " " + c.name;
            continue;
        }
        auto ours = test::dump_layer(flat->GetData());
        auto theirs = test::dump_layer(expected);
        bool same = ours == theirs;
        EXPECT_TRUE(same) << c.name << " differs from the reference flattening:\n"
                          << test::dump_difference(theirs, ours, 12);
        if (same) ++passed;
        else failed += " " + c.name;

        // Our text of the flattened layer reads back to the same data.
        SdfLayerData reread;
        try {
            SdfReadTextLayer(flat->ExportToString(), c.name + " (ours)", reread);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << c.name << ": our flattening does not read back: " << e.what();
            continue;
        }
        auto reread_dump = test::dump_layer(reread);
        EXPECT_TRUE(reread_dump == ours) << test::dump_difference(ours, reread_dump, 12);
    }
    std::cout << "flatten: " << passed << " of " << compared << " corpus stages match;"
              << (failed.empty() ? " none differ" : " differing:" + failed) << "\n";
}

}  // namespace
}  // namespace tovel::usd

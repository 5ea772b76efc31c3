// Every corpus stage that the reference flattens composes, flattened, to
// the same data as the reference's flattened layer, and our text of it
// reads back to the same data.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

using test::corpus_dir;
using test::CorpusCase;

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

// A layer's text as its lines, with the layout the two writers may choose
// differently taken out: blank lines and trailing spaces dropped, and a
// triple-quoted string written as one quoted line with escapes.
std::vector<std::string> text_statements(const std::string& text) {
    std::string flat;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 3, "\"\"\"") != 0) {
            flat += text[at++];
            continue;
        }
        std::size_t end = text.find("\"\"\"", at + 3);
        if (end == std::string::npos) end = text.size();
        flat += '"';
        for (std::size_t i = at + 3; i < end; ++i) {
            if (text[i] == '\n') flat += "\\n";
            else if (text[i] == '"') flat += "\\\"";
            else flat += text[i];
        }
        flat += '"';
        at = std::min(end + 3, text.size());
    }
    std::vector<std::string> lines;
    std::stringstream in(flat);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The first lines where two texts part, for a failure message.
std::string text_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    return "  line " + std::to_string(i + 1) + ":\n  - " + (i < a.size() ? a[i].substr(0, 300) : "(end)") +
           "\n  + " + (i < b.size() ? b[i].substr(0, 300) : "(end)") + "\n";
}

class StageFlatten : public testing::TestWithParam<CorpusCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StageFlatten);

TEST_P(StageFlatten, EqualsTheReferenceFlattening) {
    const CorpusCase& c = GetParam();
    auto case_dir = corpus_dir() / "cases" / c.name;
    auto stage = UsdStage::Open((case_dir / c.root_file).string(), UsdStage::LoadAll);
    ASSERT_TRUE(stage) << c.name << ": " << UsdStage::GetOpenError();
    SdfLayerRefPtr flat = stage->Flatten();
    auto ours = test::dump_layer(flat->GetData());
    auto ours_renumbered = test::renumber_prototypes(ours);

    // The reference's paths name the case folder and its parent by placeholder.
    std::string expected_text = replace_all(read_text(corpus_dir() / "expected" / (c.name + ".flat.usda")),
                                            "<CASE_DIR>/..", case_dir.parent_path().string());
    expected_text = replace_all(expected_text, "<CASE_DIR>", case_dir.string());
    bool same = false;
    std::string difference;
    bool expected_reads = true;
    try {
        SdfLayerData expected;
        SdfReadTextLayer(expected_text, c.name + ".flat.usda", expected);
        auto theirs = test::renumber_prototypes(test::dump_layer(expected));
        same = ours_renumbered == theirs;
        difference = test::dump_difference(theirs, ours_renumbered, 12);
    } catch (const std::runtime_error& e) {
        expected_reads = false;
        difference = std::string("the reference flattening does not read (") + e.what() + "), compared as text:\n";
    }

    if (!expected_reads) {
        // The reference wrote a value its own type cannot hold; nothing reads
        // either text back, so ours must at least say the same thing.
        auto theirs = text_statements(expected_text), ours_text = text_statements(flat->ExportToString());
        same = theirs == ours_text;
        difference += text_difference(theirs, ours_text);
    } else {
        // Our text of the flattened layer reads back to the same data.
        try {
            SdfLayerData reread;
            SdfReadTextLayer(flat->ExportToString(), c.name + " (ours)", reread);
            auto reread_dump = test::dump_layer(reread);
            if (reread_dump != ours) {
                same = false;
                difference += "our text reads back differently:\n" + test::dump_difference(ours, reread_dump, 12);
            }
        } catch (const std::runtime_error& e) {
            same = false;
            difference += std::string("our flattening does not read back: ") + e.what();
        }
    }
    // The export, which flattens a prim at a time into its file, writes the
    // same text as the flattened layer.
    test::TempDir dir;
    ASSERT_TRUE(stage->Export(dir.file("flat.usda")));
    EXPECT_EQ(test::TempDir::read(dir.file("flat.usda")), flat->ExportToString()) << c.name;

    auto gaps = test::corpus_known_gaps();
    test::expect_match_or_known_gap(test::find_known_gap(gaps, c.name, "flatten"), c.name, same, difference);
}

// The cases the reference flattens.
INSTANTIATE_TEST_SUITE_P(Corpus, StageFlatten,
                         testing::ValuesIn(test::corpus_cases_where([](const CorpusCase& c) { return c.flattened(); })),
                         test::corpus_case_param_name);

// A case the reference could not flatten is refused with an error that says
// what: the stage does not open (the error names the root file), or it
// opens and its flattening fails. Never a crash, never a quiet success.
class StageRefusal : public testing::TestWithParam<CorpusCase> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StageRefusal);

TEST_P(StageRefusal, IsRefusedWithAClearError) {
    const CorpusCase& c = GetParam();
    auto stage = UsdStage::Open(c.root().string(), UsdStage::LoadAll);
    if (!stage) {
        EXPECT_NE(UsdStage::GetOpenError().find(c.root().filename().string()), std::string::npos)
            << UsdStage::GetOpenError();
        return;
    }
    try {
        SdfLayerRefPtr flat = stage->Flatten();
        std::string text = flat ? flat->ExportToString() : std::string();
        ADD_FAILURE() << c.name << ": opened and flattened (" << text.size()
                      << " bytes) a case the reference refuses";
    } catch (const std::runtime_error& e) {
        EXPECT_STRNE(e.what(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, StageRefusal,
                         testing::ValuesIn(test::corpus_cases_where([](const CorpusCase& c) { return c.refused(); })),
                         test::corpus_case_param_name);

// Two flattenings that differ only in how their prototypes are numbered
// compare equal; any other difference, including which instance uses which
// prototype, still shows.
TEST(StageCorpus, FlatteningsCompareUpToPrototypeNumbers) {
    // Outer holds an instance of Inner; both are used from the root.
    const std::string nested_outer_first = R"(#usda 1.0
over "Flattened_Prototype_1"
{
    def "Inner" (instanceable = true
        add references = </Flattened_Prototype_2>) {}
    def "Plain" { int x = 1 }
}
over "Flattened_Prototype_2"
{
    def "Leaf" { rel r = </Flattened_Prototype_2/Leaf> }
}
def "Set" (instanceable = true
    add references = </Flattened_Prototype_1>) {}
)";
    const std::string nested_inner_first = R"(#usda 1.0
over "Flattened_Prototype_1"
{
    def "Leaf" { rel r = </Flattened_Prototype_1/Leaf> }
}
over "Flattened_Prototype_2"
{
    def "Inner" (instanceable = true
        add references = </Flattened_Prototype_1>) {}
    def "Plain" { int x = 1 }
}
def "Set" (instanceable = true
    add references = </Flattened_Prototype_2>) {}
)";
    // Two instances, each with its own prototype.
    auto two_instances = [](const std::string& a_ref, const std::string& b_ref, const std::string& roots) {
        return "#usda 1.0\n"
               "over \"Flattened_Prototype_1\" { int v = 1 }\n"
               "over \"Flattened_Prototype_2\" { int v = 2 }\n" +
               roots + "def \"A\" (instanceable = true\n add references = </" + a_ref +
               ">) {}\n"
               "def \"B\" (instanceable = true\n add references = </" +
               b_ref + ">) {}\n";
    };
    const std::string extra_root = "def \"C\" {}\n";
    struct Case {
        const char* what;
        std::string a, b;
        bool equal;
    } cases[] = {
        {"nested prototypes numbered either way", nested_outer_first, nested_inner_first, true},
        {"two prototypes numbered either way",
         two_instances("Flattened_Prototype_1", "Flattened_Prototype_2", ""),
         "#usda 1.0\nover \"Flattened_Prototype_1\" { int v = 2 }\nover \"Flattened_Prototype_2\" { int v = 1 }\n"
         "def \"A\" (instanceable = true\n add references = </Flattened_Prototype_2>) {}\n"
         "def \"B\" (instanceable = true\n add references = </Flattened_Prototype_1>) {}\n",
         true},
        {"instances swap prototypes", two_instances("Flattened_Prototype_1", "Flattened_Prototype_2", ""),
         two_instances("Flattened_Prototype_2", "Flattened_Prototype_1", ""), false},
        {"instances share one prototype", two_instances("Flattened_Prototype_1", "Flattened_Prototype_2", ""),
         two_instances("Flattened_Prototype_1", "Flattened_Prototype_1", ""), false},
        {"a prototype holds other data", nested_outer_first,
         replace_all(nested_inner_first, "int x = 1", "int x = 2"), false},
        {"root prims in another order",
         two_instances("Flattened_Prototype_1", "Flattened_Prototype_2", extra_root),
         two_instances("Flattened_Prototype_1", "Flattened_Prototype_2", "") + extra_root, false},
    };
    auto dump = [](const std::string& text) {
        SdfLayerData data;
        SdfReadTextLayer(text, "case.usda", data);
        return test::renumber_prototypes(test::dump_layer(data));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = dump(c.a), b = dump(c.b);
        EXPECT_EQ(a == b, c.equal) << test::dump_difference(a, b);
    }
}

// Each known gap names a case, a comparison (once) and a reason. A case the
// corpus at hand does not hold is let be (the list serves every corpus laid
// out this way); one it holds must be a case the comparisons cover.
TEST(StageCorpus, KnownGapsNameComparedCases) {
    TOVEL_REQUIRE_CORPUS();
    auto cases = test::corpus_cases();
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& gap : test::corpus_known_gaps()) {
        SCOPED_TRACE(gap.name + " " + gap.comparison);
        EXPECT_FALSE(gap.name.empty());
        EXPECT_TRUE(gap.comparison == "flatten" || gap.comparison == "facts");
        EXPECT_FALSE(gap.reason.empty());
        EXPECT_TRUE(seen.insert({gap.name, gap.comparison}).second) << "listed twice";
        auto it = std::find_if(cases.begin(), cases.end(), [&](const CorpusCase& c) { return c.name == gap.name; });
        if (it == cases.end()) continue;
        EXPECT_TRUE(it->flattened()) << "a case the comparisons do not cover";
    }
}

}  // namespace
}  // namespace tovel::usd

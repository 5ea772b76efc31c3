#pragma once

// Finding the sample corpus, and a canonical dump of a layer's data used to
// compare two layers as data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/value_text.hpp"

namespace tovel::usd::test {

// TOVEL_USD_CORPUS in the environment wins over the build's default.
// Mutation tests run a bounded number of rounds; TOVEL_USD_FUZZ_ROUNDS asks
// for a longer run by hand.
inline int fuzz_rounds(int bounded) {
    const char* env = std::getenv("TOVEL_USD_FUZZ_ROUNDS");
    int asked = env ? std::atoi(env) : 0;
    return asked > 0 ? asked : bounded;
}

inline std::filesystem::path corpus_dir() {
    std::filesystem::path dir = TOVEL_USD_CORPUS_DEFAULT;
    if (const char* env = std::getenv("TOVEL_USD_CORPUS"); env && *env) dir = env;
    return std::filesystem::absolute(dir).lexically_normal();
}

// For a test of one named corpus file: skips when that file is absent, so
// the tests run on any folder of the corpus layout.
#define TOVEL_REQUIRE_CORPUS_FILE(relative)                                                     \
    do {                                                                                        \
        if (!std::filesystem::exists(::tovel::usd::test::corpus_dir() / (relative)))            \
            GTEST_SKIP() << "corpus file " << (relative) << " not found";                       \
    } while (0)

#define TOVEL_REQUIRE_CORPUS()                                                                  \
    do {                                                                                        \
        if (!std::filesystem::exists(::tovel::usd::test::corpus_dir() / "manifest.tsv"))        \
            GTEST_SKIP() << "USD corpus not found at " << ::tovel::usd::test::corpus_dir()     \
                         << " (set TOVEL_USD_CORPUS)";                                          \
    } while (0)

struct CorpusCase {
    std::string name;
    std::string root_file;
    bool opens = false;
    int flatten_exit = -1;  // usdcat --flatten's exit code; -1 when the manifest has none
    std::string notes;
    std::string features;

    std::filesystem::path folder() const;
    std::filesystem::path root() const { return folder() / root_file; }
    // The reference flattened the case: its outputs are there to compare with.
    bool flattened() const { return opens && flatten_exit == 0; }
    // The reference could not flatten the case (a malformed or hostile input,
    // even when its stage opened with errors): we must refuse it too.
    bool refused() const { return flatten_exit != 0; }
};

inline std::vector<CorpusCase> corpus_cases() {
    std::vector<CorpusCase> out;
    std::ifstream in(corpus_dir() / "manifest.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 5) continue;
        int flatten_exit = cells.size() > 5 && !cells[5].empty() ? std::atoi(cells[5].c_str()) : -1;
        out.push_back({cells[0], cells[1], cells[4] == "yes", flatten_exit, cells.size() > 7 ? cells[7] : "",
                       cells.size() > 6 ? cells[6] : ""});
    }
    return out;
}

// Parameterised tests print a case by its name.
inline void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.name; }

inline std::filesystem::path CorpusCase::folder() const { return corpus_dir() / "cases" / name; }

// A corpus comparison known to differ from the reference, listed in
// corpus_known_gaps.tsv beside the tests: the case is skipped with its reason,
// and fails once it matches, so the list cannot outlive the gap.
struct CorpusKnownGap {
    std::string name;
    std::string comparison;  // "flatten" or "facts"
    std::string reason;
};

inline std::vector<CorpusKnownGap> corpus_known_gaps() {
    std::vector<CorpusKnownGap> out;
    // TOVEL_USD_KNOWN_GAPS in the environment names another list (the list
    // kept with a held-back corpus).
    const char* env = std::getenv("TOVEL_USD_KNOWN_GAPS");
    std::ifstream in(env && *env ? env : TOVEL_USD_KNOWN_GAPS);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t')) cells.push_back(cell);
        cells.resize(std::max<std::size_t>(cells.size(), 3));
        out.push_back({cells[0], cells[1], cells[2]});
    }
    return out;
}

inline const CorpusKnownGap* find_known_gap(const std::vector<CorpusKnownGap>& gaps, const std::string& name,
                                            const std::string& comparison) {
    for (const auto& gap : gaps)
        if (gap.name == name && gap.comparison == comparison) return &gap;
    return nullptr;
}

// Ends one corpus comparison. A listed case that still differs is skipped with
// its reason; a listed case that matches fails (remove its line); an unlisted
// case that differs fails with `difference`.
inline void expect_match_or_known_gap(const CorpusKnownGap* gap, const std::string& name, bool same,
                                      const std::string& difference) {
    if (gap && same) {
        ADD_FAILURE() << name << " now matches the reference (" << gap->comparison
                      << "): remove its line from corpus_known_gaps.tsv";
    } else if (gap) {
        GTEST_SKIP() << "known gap: " << gap->reason;
    } else {
        EXPECT_TRUE(same) << name << " differs from the reference:\n" << difference;
    }
}

// A test name for a case: GoogleTest allows letters, digits and '_' only.
inline std::string corpus_case_test_name(const std::string& name) {
    std::string out = name;
    for (char& ch : out)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return out;
}

// Parameters and names for tests that run once per manifest case.
template <class Pred>
std::vector<CorpusCase> corpus_cases_where(Pred keep) {
    std::vector<CorpusCase> out;
    for (auto& c : corpus_cases())
        if (keep(c)) out.push_back(c);
    return out;
}

inline std::string corpus_case_param_name(const testing::TestParamInfo<CorpusCase>& info) {
    return corpus_case_test_name(info.param.name);
}

// Whether `file` lies in the folder of a case the reference did not flatten:
// its files may be malformed on purpose, so no test expects them to read.
inline bool in_refused_case(const std::filesystem::path& file) {
    std::string text = file.lexically_normal().string();
    for (const auto& c : corpus_cases()) {
        std::string folder = c.folder().lexically_normal().string() + "/";
        if (!c.flattened() && text.rfind(folder, 0) == 0) return true;
    }
    return false;
}

inline std::vector<std::filesystem::path> corpus_files_with_extension(const std::vector<std::string>& extensions) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir() / "cases")) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// One line per field: "<path> <field> = <type> <value>", sorted, plus one
// line for each prim or property spec, with its type; attribute type names by
// their current spelling. Two layers hold the same data exactly when
// their dumps are equal; text comparison also makes NaN equal to NaN.
inline std::vector<std::string> dump_layer(const SdfLayerData& data) {
    std::vector<std::string> lines;
    for (const auto& [path, spec] : data.specs()) {
        lines.push_back(path.GetString() + " spec " + std::to_string(int(spec.type())));
        for (const auto& [field, value] : spec.fields) {
            std::string text = TfStringify(value);
            if ((field == "properties" || field == "variantChildren") && value.IsHolding<TfTokenVector>()) {
                // Writers may order properties and variants by name; the set is what counts.
                auto names = value.UncheckedGet<TfTokenVector>();
                std::sort(names.begin(), names.end());
                text = TfStringify(VtValue(names));
            }
            if (spec.type() == SdfSpecType::Attribute && field == "typeName" && value.IsHolding<TfToken>()) {
                // An older spelling ("Vec3f[]") is kept as read but written with
                // its current name: both name the same type.
                if (auto type = SdfValueTypeName::Find(value.UncheckedGet<TfToken>().GetString()))
                    text = TfStringify(VtValue(type.GetCanonical().GetAsToken()));
            }
            if (value.IsHolding<VtDictionary>()) {
                // Sub-dictionaries print their value types too.
                text.clear();
                std::function<void(const VtDictionary&)> walk = [&](const VtDictionary& dict) {
                    text += "{";
                    for (const auto& [key, item] : dict) {
                        text += key + ":" + item.GetTypeName() + "=";
                        if (item.IsHolding<VtDictionary>()) walk(item.UncheckedGet<VtDictionary>());
                        else text += TfStringify(item);
                        text += ";";
                    }
                    text += "}";
                };
                walk(value.UncheckedGet<VtDictionary>());
            }
            lines.push_back(path.GetString() + " " + field.GetString() + " = " + value.GetTypeName() + " " + text);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The reference numbers the prototypes of a flattened stage
// ("Flattened_Prototype_N") in whatever order its run created them, which
// differs from run to run; two flattenings hold the same data when they agree
// up to renumbering them. This renumbers a dump_layer result canonically: in
// the order the layer outside the prototypes first names each one (lines in
// their sorted order, which the numbers do not affect), then the order the
// prototypes so numbered name further ones, then any left in their own order.
// The root's prim order lists the prototypes by number, so they are put back
// in number order there. Which instances share a prototype, and what each
// holds, is still compared.
inline std::vector<std::string> renumber_prototypes(std::vector<std::string> lines) {
    static const std::string prefix = "Flattened_Prototype_";
    auto is_name_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    // The prototype names in `line`, each as (position, length), whole names only.
    auto names_in = [&](const std::string& line) {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        for (std::size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
            std::size_t end = at + prefix.size();
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            if (end == at + prefix.size() || (at > 0 && is_name_char(line[at - 1])) ||
                (end < line.size() && is_name_char(line[end])))
                continue;
            out.emplace_back(at, end - at);
        }
        return out;
    };
    // The prototype a line describes, or "" for the rest of the layer.
    auto owner_of = [&](const std::string& line) -> std::string {
        if (line.rfind("/" + prefix, 0) != 0) return "";
        auto names = names_in(line);
        return names.empty() || names.front().first != 1 ? "" : line.substr(1, names.front().second);
    };
    const std::string root_children = "/ primChildren ";

    std::vector<std::string> order;
    auto number_names_in = [&](const std::string& line, const std::string& self) {
        for (auto [at, length] : names_in(line)) {
            std::string name = line.substr(at, length);
            if (name != self && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        }
    };
    for (const auto& line : lines)
        if (owner_of(line).empty() && line.rfind(root_children, 0) != 0) number_names_in(line, "");
    for (std::size_t i = 0; i < order.size(); ++i)
        for (const auto& line : lines)
            if (owner_of(line) == order[i]) number_names_in(line, order[i]);
    std::vector<std::string> rest;
    for (const auto& line : lines)
        if (std::string owner = owner_of(line); !owner.empty() &&
                                                std::find(order.begin(), order.end(), owner) == order.end() &&
                                                std::find(rest.begin(), rest.end(), owner) == rest.end())
            rest.push_back(owner);
    auto number = [](const std::string& name) { return std::stoul(name.substr(prefix.size())); };
    std::sort(rest.begin(), rest.end(), [&](const auto& a, const auto& b) { return number(a) < number(b); });
    order.insert(order.end(), rest.begin(), rest.end());

    auto canonical = [&](const std::string& name) {
        auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? name : prefix + std::to_string(it - order.begin() + 1);
    };
    for (auto& line : lines) {
        auto names = names_in(line);
        std::vector<std::string> renamed;
        for (auto [at, length] : names) renamed.push_back(canonical(line.substr(at, length)));
        if (line.rfind(root_children, 0) == 0)
            std::sort(renamed.begin(), renamed.end(),
                      [&](const auto& a, const auto& b) { return number(a) < number(b); });
        for (std::size_t i = names.size(); i-- > 0;)
            line.replace(names[i].first, names[i].second, renamed[i]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines only in `a` and only in `b`, for a readable failure message.
inline std::string dump_difference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   std::size_t limit = 20) {
    std::vector<std::string> only_a, only_b;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
    std::string out;
    for (std::size_t i = 0; i < only_a.size() && i < limit; ++i) out += "  - " + only_a[i].substr(0, 300) + "\n";
    for (std::size_t i = 0; i < only_b.size() && i < limit; ++i) out += "  + " + only_b[i].substr(0, 300) + "\n";
    return out;
}

}  // namespace tovel::usd::test

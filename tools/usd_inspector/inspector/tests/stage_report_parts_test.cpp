// The changes a client is told between two reports, and the texts a report
// takes over from the one before, over lists that keep their order, gain or
// lose a run of records (short and longer than a look ahead by position),
// move records far, and change them: laid over the old list, the changes
// give the new one, and they carry no more records than changed.

#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tovel {
namespace {

// One record per path; `text` stands in for what the record says, and
// `children` for the node's list of children.
struct Entry {
    std::string path;
    std::string text;
    std::vector<std::string> children;
};

std::vector<Entry> entries(const std::string& prefix, int count, const std::string& text = "a") {
    std::vector<Entry> out;
    for (int i = 0; i < count; ++i) out.push_back({prefix + std::to_string(i), text, {}});
    return out;
}

std::vector<Entry> joined(std::initializer_list<std::vector<Entry>> runs) {
    std::vector<Entry> out;
    for (const std::vector<Entry>& run : runs) out.insert(out.end(), run.begin(), run.end());
    return out;
}

std::string record_text(const Entry& entry) {
    return nlohmann::json{{"path", entry.path}, {"text", entry.text}}.dump();
}

std::string node_opening(const Entry& entry) {
    return R"({"path":")" + entry.path + R"(","text":")" + entry.text + R"(","children":[)";
}

// Every entry a root node of its own and a prim record (the lists the
// functions under test walk; the tree's shape is not theirs to judge).
StageReportParts parts_of(const std::vector<Entry>& list) {
    StageReportParts parts;
    for (const Entry& entry : list) {
        parts.root_paths.push_back(entry.path);
        parts.nodes.push_back({entry.path, std::make_shared<const std::string>(node_opening(entry)),
                               std::make_shared<const std::vector<std::string>>(entry.children)});
        parts.prims.push_back({entry.path, std::make_shared<const std::string>(record_text(entry)), nullptr});
    }
    return parts;
}

struct Applied {
    std::vector<std::string> records;
    std::size_t given = 0;
};

// The prim steps laid over `base`'s records, as a client lays them: steps
// past the old records' end are refused.
Applied apply_steps(const StageReportParts& base, const nlohmann::json& steps) {
    Applied applied;
    std::size_t old = 0;
    for (const nlohmann::json& step : steps) {
        const std::size_t keep = step.at(0).get<std::size_t>();
        const std::size_t drop = step.at(1).get<std::size_t>();
        if (old + keep + drop > base.prims.size()) {
            ADD_FAILURE() << "steps past the old records' end";
            return applied;
        }
        for (std::size_t i = 0; i < keep; ++i) applied.records.push_back(*base.prims[old++].record);
        old += drop;
        for (const nlohmann::json& record : step.at(2)) {
            applied.records.push_back(record.dump());
            ++applied.given;
        }
    }
    for (; old < base.prims.size(); ++old) applied.records.push_back(*base.prims[old].record);
    return applied;
}

// A node whose record changed but whose children did not names them only
// for a client that did not ask for the short form; one whose children
// changed names them either way.
TEST(StageReportParts, ANodeWithItsChildrenAsBeforeIsToldWithoutThemWhenAsked) {
    const std::vector<Entry> before = {{"/W", "a", {"/W/A", "/W/B"}}, {"/X", "a", {"/X/A"}}};
    const std::vector<Entry> now = {{"/W", "b", {"/W/A", "/W/B"}}, {"/X", "a", {"/X/A", "/X/B"}}};
    const StageReportParts base = parts_of(before);
    const StageReportParts after = parts_of(now);
    for (const bool as_held : {true, false}) {
        const nlohmann::json delta = nlohmann::json::parse(stage_report_delta(base, after, as_held));
        std::map<std::string, nlohmann::json> told;
        for (const nlohmann::json& node : delta.at("nodes")) told[node.at("path")] = node;
        ASSERT_EQ(told.size(), 2u) << as_held;
        EXPECT_EQ(told["/W"].at("text"), "b");
        EXPECT_EQ(told["/W"].contains("children"), !as_held);
        EXPECT_EQ(told["/W"].value("childrenAsHeld", false), as_held);
        EXPECT_EQ(told["/X"].at("children"), nlohmann::json::array({"/X/A", "/X/B"})) << as_held;
        EXPECT_FALSE(told["/X"].contains("childrenAsHeld")) << as_held;
    }
}

TEST(StageReportParts, ChangesLaidOverTheOldReportGiveTheNewOneWithOnlyWhatChanged) {
    const std::vector<Entry> before = entries("/W/P", 200);
    std::vector<Entry> changed_texts = before;
    changed_texts[3].text = "b";
    changed_texts[150].text = "b";
    std::vector<Entry> relisted = before;
    relisted[20].children = {"/W/P21", "/W/P22"};
    std::vector<Entry> moved_far = before;
    std::rotate(moved_far.begin() + 10, moved_far.begin() + 11, moved_far.begin() + 180);
    const auto slice = [&](std::size_t from, std::size_t to) {
        return std::vector<Entry>(before.begin() + static_cast<std::ptrdiff_t>(from),
                                  before.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const struct {
        const char* name;
        std::vector<Entry> base;
        std::vector<Entry> now;
        std::size_t given;  // the fewest records the change needs told
        // A record moved far may be told as a new one, and its text then
        // compared again rather than taken over.
        bool moves = false;
    } cases[] = {
        {"the same", before, before, 0},
        {"two texts changed", before, changed_texts, 2},
        {"one added in the middle", before, joined({slice(0, 90), entries("/W/New", 1), slice(90, 200)}), 1},
        {"one added first", before, joined({entries("/W/New", 1), before}), 1},
        {"one added last", before, joined({before, entries("/W/New", 1)}), 1},
        {"a run of forty added", before, joined({slice(0, 90), entries("/W/New", 40), slice(90, 200)}), 40},
        {"a run of three hundred added", before, joined({slice(0, 90), entries("/W/New", 300), slice(90, 200)}),
         300},
        {"one taken away", before, joined({slice(0, 90), slice(91, 200)}), 0},
        {"a run of forty taken away", before, joined({slice(0, 50), slice(90, 200)}), 0},
        {"a run of a hundred and fifty taken away", before, joined({slice(0, 20), slice(170, 200)}), 0},
        {"a node's children listed again", before, relisted, 0},
        {"forty taken away and one added there", before,
         joined({slice(0, 50), entries("/W/New", 1), slice(90, 200)}), 1},
        {"one moved far on", before, moved_far, 1, true},
        {"all new", before, entries("/W/Q", 30), 30},
        {"from nothing", {}, before, 200},
        {"to nothing", before, {}, 0},
    };
    for (const auto& c : cases) {
        const StageReportParts base = parts_of(c.base);
        const StageReportParts now = parts_of(c.now);
        const nlohmann::json delta = nlohmann::json::parse(stage_report_delta(base, now));
        const Applied applied = apply_steps(base, delta.at("primSteps"));
        std::vector<std::string> expected;
        for (const Entry& entry : c.now) expected.push_back(record_text(entry));
        EXPECT_EQ(applied.records, expected) << c.name;
        EXPECT_EQ(applied.given, c.given) << c.name;

        // Every node that is new or differs is told; no node both hold alike.
        std::map<std::string, const Entry*> base_nodes;
        for (const Entry& entry : c.base) base_nodes[entry.path] = &entry;
        std::map<std::string, std::string> told;
        for (const nlohmann::json& node : delta.at("nodes")) told[node.at("path")] = node.at("text");
        for (const Entry& entry : c.now) {
            const auto held = base_nodes.find(entry.path);
            const bool differs = held == base_nodes.end() || node_opening(*held->second) != node_opening(entry) ||
                                 held->second->children != entry.children;
            if (differs || !c.moves) {
                EXPECT_EQ(told.contains(entry.path), differs) << c.name << ": " << entry.path;
            }
        }

        // The new report takes over every text the old one has alike.
        StageReportParts shared = parts_of(c.now);
        share_report_texts(base, shared);
        std::map<std::string, const StageReportPrim*> base_prims;
        for (const StageReportPrim& prim : base.prims) base_prims[prim.path] = &prim;
        for (const StageReportPrim& prim : shared.prims) {
            const auto held = base_prims.find(prim.path);
            if (c.moves || held == base_prims.end() || *held->second->record != *prim.record) continue;
            EXPECT_EQ(prim.record, held->second->record) << c.name << ": " << prim.path;
        }
    }
}

}  // namespace
}  // namespace tovel

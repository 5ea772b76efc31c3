// The client document's prim tables brought over from one state of a prim
// list to the next, against tables built afresh over the later list, along
// random runs of the edits the editor makes to its stage: a prim changed, a
// subtree removed, prims added, some under an entity whose path they share.

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/document/prim_table.hpp"

namespace tovel::editor {
namespace {

using Rows = std::map<std::string, std::tuple<const UsdPrimDetail*, std::uint32_t>>;

// What a lookup of each key answers, and that each key's text is the text of
// the prim it names (so it lives exactly as long as that prim).
Rows rowsOf(const PrimTable& table, bool byEntity) {
    Rows rows;
    for (const auto& [key, hit] : table) {
        const std::string& own = byEntity ? hit.prim->entityPath : hit.prim->path;
        EXPECT_EQ(key.data(), own.data()) << key;
        rows.emplace(std::string(key), std::make_tuple(hit.prim, hit.holders));
    }
    return rows;
}

UsdPrimDetail primAt(const std::string& path, const std::string& entityPath) {
    UsdPrimDetail prim;
    prim.path = path;
    prim.name = path.substr(path.rfind('/') + 1);
    prim.entityPath = entityPath;
    return prim;
}

struct Case {
    const char* name;
    unsigned seed;
    int prims;
    int steps;
};

class PrimTablePatch : public ::testing::TestWithParam<Case> {};

TEST_P(PrimTablePatch, MatchesATableBuiltOverTheLaterList) {
    const Case& c = GetParam();
    std::mt19937 random(c.seed);
    PrimList prims;
    int made = 0;
    const auto fresh = [&] {
        const std::string path = "/World/P" + std::to_string(made++);
        // One prim in three belongs to an entity another prim heads.
        const bool shared = !prims.empty() && random() % 3 == 0;
        return primAt(path, shared ? prims[random() % prims.size()].entityPath : path);
    };
    for (int i = 0; i < c.prims; ++i) prims.push_back(fresh());
    PrimTable byPath = PrimTable::byPath(prims);
    PrimTable byEntity = PrimTable::byEntityPath(prims);
    for (int step = 0; step < c.steps; ++step) {
        const PrimList before = prims;
        const unsigned edits = 1 + random() % 3;
        for (unsigned e = 0; e < edits && !prims.empty(); ++e) {
            const std::size_t at = random() % prims.size();
            switch (random() % 5) {
                case 0: {
                    UsdAttribute size;
                    size.name = "size";
                    size.value = std::to_string(step);
                    prims.edit(at).attributes.push_back(size);
                    break;
                }
                case 1: {
                    const std::string entity = prims[random() % prims.size()].path;
                    prims.edit(at).entityPath = entity;
                    break;
                }
                case 2: prims.edit(at).entityPath.clear(); break;
                case 3: {
                    const std::string gone = prims[at].entityPath;
                    prims.eraseIf([&](const UsdPrimDetail& prim) { return prim.entityPath == gone; });
                    break;
                }
                default: prims.push_back(fresh()); break;
            }
        }
        if (prims.empty()) prims.push_back(fresh());
        const PrimListChange change = PrimListChange::between(before, prims);
        byPath = PrimTable::byPathPatched(byPath, change, prims);
        byEntity = PrimTable::byEntityPathPatched(byEntity, change, prims);
        ASSERT_EQ(rowsOf(byPath, false), rowsOf(PrimTable::byPath(prims), false)) << "step " << step;
        ASSERT_EQ(rowsOf(byEntity, true), rowsOf(PrimTable::byEntityPath(prims), true)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, PrimTablePatch,
                         ::testing::Values(Case{"Few", 1, 4, 400}, Case{"Hundreds", 2, 300, 400},
                                           Case{"Thousands", 3, 3000, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimList, ACopySharesItsPrimsUntilOneIsChanged) {
    PrimList prims{primAt("/World/A", "/World/A"), primAt("/World/B", "/World/B")};
    const PrimList copy = prims;
    EXPECT_EQ(&copy[0], &prims[0]);
    prims.edit(0).name = "Renamed";
    EXPECT_EQ(copy[0].name, "A");
    EXPECT_EQ(prims[0].name, "Renamed");
    EXPECT_NE(&copy[0], &prims[0]);
    EXPECT_EQ(&copy[1], &prims[1]);
    EXPECT_NE(copy, prims);
    prims.edit(0).name = "A";
    EXPECT_EQ(copy, prims);
}

TEST(PrimList, ComparingTwoStatesNamesWhatWentAndWhatCame) {
    PrimList prims{primAt("/A", "/A"), primAt("/B", "/B"), primAt("/C", "/C"), primAt("/D", "/D")};
    const PrimList before = prims;
    prims.edit(1).name = "changed";
    prims.eraseIf([](const UsdPrimDetail& prim) { return prim.path == "/C"; });
    prims.push_back(primAt("/E", "/E"));
    std::vector<std::string> removed;
    std::vector<std::string> added;
    PrimList::compare(
        before, prims, [&](const UsdPrimDetail& prim) { removed.push_back(prim.path + " " + prim.name); },
        [&](const UsdPrimDetail& prim) { added.push_back(prim.path + " " + prim.name); });
    EXPECT_EQ(removed, (std::vector<std::string>{"/B B", "/C C"}));
    EXPECT_EQ(added, (std::vector<std::string>{"/B changed", "/E E"}));
}

// The same change given to one prim in two copies of a list (the store and
// the builder each giving a created prim its identity), then prims added:
// the walk names that one prim and the added ones, not everything after it.
TEST(PrimList, ComparingAfterTheSameChangeInTwoCopiesNamesOnlyWhatDiffers) {
    PrimList store{primAt("/A", "/A"), primAt("/B", "/B"), primAt("/C", "/C"), primAt("/D", "/D"), primAt("/E", "/E")};
    const PrimList published = store;  // the document both copies come from
    PrimList built = published;
    store.edit(2).entityId = 9;
    built.edit(2).entityId = 9;  // made after the store's copy
    store.push_back(primAt("/F", "/F"));
    std::vector<std::string> removed;
    std::vector<std::string> added;
    PrimList::compare(
        built, store, [&](const UsdPrimDetail& prim) { removed.push_back(prim.path); },
        [&](const UsdPrimDetail& prim) { added.push_back(prim.path); });
    EXPECT_EQ(removed, (std::vector<std::string>{"/C"}));
    EXPECT_EQ(added, (std::vector<std::string>{"/C", "/F"}));
}

}  // namespace
}  // namespace tovel::editor

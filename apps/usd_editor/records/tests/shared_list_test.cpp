// The shared list against a plain vector doing the same, on lists long
// enough to span several chunks: each change, wherever it falls against the
// chunks' bounds, gives the list the vector's elements, leaves a copy taken
// before it as it was, and is reported by compare as exactly what changed.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/records/shared_list.hpp"

namespace tovel::editor {
namespace {

// Applies each change in a table to a shared list and to a plain vector, then compares the two,
// the copy taken beforehand and the report of what changed. Further tests compare record addresses
// to see what two lists share, and check searches by path against a full walk. Item is the
// smallest element that can do this: an int with equality.
struct Item {
    int value = 0;
    bool operator==(const Item&) const = default;
};
using List = SharedList<Item>;
// Taken from the list itself, so the positions below keep falling on chunk bounds if the size
// changes. It is signed so that the index arithmetic mixes with int values such as -1.
constexpr int kChunk = static_cast<int>(List::kChunkSize);

std::vector<int> valuesOf(const List& list) {
    std::vector<int> values;
    for (const Item& item : list) values.push_back(item.value);
    return values;
}

// Read three ways: iteration, indexing, and backwards.
void expectHolds(const List& list, const std::vector<int>& expected, const std::string& step) {
    // A wrong size stops this helper before it indexes past the end of either side; the calling
    // test carries on.
    ASSERT_EQ(list.size(), expected.size()) << step;
    EXPECT_EQ(valuesOf(list), expected) << step;
    // Samples every 37th index, since the iteration above has already compared each element.
    for (std::size_t i = 0; i < expected.size(); i += 37) EXPECT_EQ(list[i].value, expected[i]) << step << " " << i;
    std::vector<int> backwards;
    for (auto it = list.rbegin(); it != list.rend(); ++it) backwards.push_back(it->value);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected) << step;
    if (!expected.empty()) {
        EXPECT_EQ(list.front().value, expected.front()) << step;
        EXPECT_EQ(list.back().value, expected.back()) << step;
        // Jumps straight to the middle and measures the way back, which exercises iterator
        // arithmetic across chunks, not just single steps.
        const auto middle = list.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2);
        EXPECT_EQ(middle->value, expected[expected.size() / 2]) << step;
        EXPECT_EQ(middle - list.begin(), static_cast<std::ptrdiff_t>(expected.size() / 2)) << step;
    }
}

// One row of the table. The name serves both as the failure message and, with its punctuation
// replaced, as the test's name, so it must stay unique. The apply function has to do the same
// thing to the list and to the vector.
struct Change {
    const char* name;
    std::function<void(List&, std::vector<int>&)> apply;
    // What compare must report: the values gone and the values come.
    std::vector<int> removed;
    // Both lists are in list order. An edited element counts as one gone and one come: editing
    // position 5 to -1 gives 5 in removed and -1 in added.
    std::vector<int> added;
};

// Values 0 .. count-1, each its own record.
List listOf(int count, std::vector<int>& model) {
    // In the starting list a value equals its index, which is why the table can write the values
    // it expects removed as positions.
    List list;
    model.clear();
    for (int i = 0; i < count; ++i) {
        list.push_back(Item{i});
        model.push_back(i);
    }
    return list;
}

void editAt(List& list, std::vector<int>& model, int at, int value) {
    // The edit call hands back a writable reference, and the new value is assigned through it.
    list.edit(static_cast<std::size_t>(at)).value = value;
    model[static_cast<std::size_t>(at)] = value;
}

void insertAt(List& list, std::vector<int>& model, int at, int value) {
    list.insert(static_cast<std::size_t>(at), Item{value});
    model.insert(model.begin() + at, value);
}

void eraseRange(List& list, std::vector<int>& model, int first, int last) {
    // The range is half open: 10 to 20 removes the ten elements 10 through 19.
    list.erase(list.begin() + first, list.begin() + last);
    model.erase(model.begin() + first, model.begin() + last);
}

const std::vector<Change>& changes() {
    // Built on the first call and kept, so it is ready when the suite is instantiated during
    // static initialisation, and references to its rows stay valid. The positions assume a
    // starting list of 3 * kChunk + 10 elements, whose last index is 3 * kChunk + 9.
    static const std::vector<Change> table = {
        {"edit the first of a chunk", [](List& l, std::vector<int>& m) { editAt(l, m, kChunk, -1); }, {kChunk}, {-1}},
        {"edit the last of a chunk", [](List& l, std::vector<int>& m) { editAt(l, m, kChunk - 1, -1); }, {kChunk - 1}, {-1}},
        {"edit the very last", [](List& l, std::vector<int>& m) { editAt(l, m, 3 * kChunk + 9, -1); }, {3 * kChunk + 9}, {-1}},
        {"edit in two chunks",
         [](List& l, std::vector<int>& m) {
             editAt(l, m, 5, -1);
             // An edit moves nothing, so this position still names the element it named before the
             // first edit.
             editAt(l, m, 2 * kChunk + 5, -2);
         },
         {5, 2 * kChunk + 5},
         {-1, -2}},
        {"insert at the front", [](List& l, std::vector<int>& m) { insertAt(l, m, 0, -1); }, {}, {-1}},
        {"insert on a chunk's bound", [](List& l, std::vector<int>& m) { insertAt(l, m, kChunk, -1); }, {}, {-1}},
        {"insert past the limit of one chunk",
         [](List& l, std::vector<int>& m) {
             // Puts kChunk + 2 elements at one position, more than a full chunk holds, just after
             // the second chunk's start.
             for (int i = 0; i <= kChunk + 1; ++i) insertAt(l, m, kChunk + 3, -1 - i);
         },
         {},
         [] {
             std::vector<int> added;
             // Each insert lands in front of the one before it, so the list reads from the last
             // inserted, -(kChunk + 2), up to -1.
             for (int i = kChunk + 1; i >= 0; --i) added.push_back(-1 - i);
             return added;
         }()},
        {"push at the end",
         [](List& l, std::vector<int>& m) {
             l.push_back(Item{-1});
             m.push_back(-1);
         },
         {},
         {-1}},
        {"erase within a chunk", [](List& l, std::vector<int>& m) { eraseRange(l, m, 10, 20); },
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}},
        {"erase across a bound", [](List& l, std::vector<int>& m) { eraseRange(l, m, kChunk - 2, kChunk + 2); },
         {kChunk - 2, kChunk - 1, kChunk, kChunk + 1}, {}},
        {"erase whole chunks",
         [](List& l, std::vector<int>& m) { eraseRange(l, m, kChunk - 1, 3 * kChunk + 1); },
         [] {
             std::vector<int> removed;
             // The erased run takes the last element before the first bound, the two full chunks
             // after it and one element beyond: 2 * kChunk + 2 values.
             for (int i = kChunk - 1; i < 3 * kChunk + 1; ++i) removed.push_back(i);
             return removed;
         }(),
         {}},
        {"pop the last",
         [](List& l, std::vector<int>& m) {
             l.pop_back();
             m.pop_back();
         },
         {3 * kChunk + 9},
         {}},
        {"erase where a test holds, emptying a chunk",
         [](List& l, std::vector<int>& m) {
             // Matches all kChunk values of the second chunk and a single one in the first, hence
             // the expected count of kChunk + 1.
             const auto gone = [](int value) { return (value >= kChunk && value < 2 * kChunk) || value == 7; };
             EXPECT_EQ(l.eraseIf([&](const Item& item) { return gone(item.value); }),
                       static_cast<std::size_t>(kChunk + 1));
             std::erase_if(m, gone);
         },
         [] {
             // 7 comes first because the report follows the list's order.
             std::vector<int> removed{7};
             for (int i = kChunk; i < 2 * kChunk; ++i) removed.push_back(i);
             return removed;
         }(),
         {}},
    };
    return table;
}

class SharedListChange : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SharedListChange, HoldsWhatAVectorHoldsKeepsTheCopyAndReportsTheChange) {
    const Change& change = changes()[GetParam()];
    std::vector<int> model;
    List list = listOf(3 * kChunk + 10, model);
    const std::vector<int> before = model;
    // Taken before the change, this copy serves twice: it must still hold the old values
    // afterwards, and it is the older side of the comparison.
    const List copy = list;
    change.apply(list, model);
    expectHolds(list, model, change.name);
    expectHolds(copy, before, std::string(change.name) + " (copy)");
    std::vector<int> removed;
    std::vector<int> added;
    // The first callback receives records found only in the older list, the second those found
    // only in the newer one. Swapping the lists would swap removed and added.
    List::compare(copy, list, [&](const Item& item) { removed.push_back(item.value); },
                  [&](const Item& item) { added.push_back(item.value); });
    EXPECT_EQ(removed, change.removed) << change.name;
    EXPECT_EQ(added, change.added) << change.name;
    EXPECT_EQ(copy == list, change.removed.empty() && change.added.empty()) << change.name;
}

// The parameters are indices into the table, so a new row becomes a new test with nothing to add
// here.
INSTANTIATE_TEST_SUITE_P(AcrossChunks, SharedListChange, ::testing::Range<std::size_t>(0, changes().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = changes()[info.param].name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "insert on a chunk's bound" becomes
                             // "insert_on_a_chunk_s_bound". The cast matters because isalnum is
                             // undefined for negative char values.
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// A copy shares the records: an element edited in the copy is the copy's
// own, and the list it came from still holds the record it had.
TEST(SharedList, AnEditedCopyNeverChangesTheListItCameFrom) {
    std::vector<int> model;
    const List list = listOf(2 * kChunk + 1, model);
    // The address stands for the record's identity; comparing values could not tell a shared
    // record from an equal one.
    const Item* shared = &list[kChunk + 1];
    List copy = list;
    EXPECT_EQ(&copy[kChunk + 1], shared);
    copy.edit(kChunk + 1).value = -1;
    EXPECT_NE(&copy[kChunk + 1], shared);
    EXPECT_EQ(&list[kChunk + 1], shared);
    EXPECT_EQ(list[kChunk + 1].value, kChunk + 1);
    // The records beside it stay shared.
    EXPECT_EQ(&copy[kChunk], &list[kChunk]);
    EXPECT_EQ(&copy[0], &list[0]);
}

// Records taken over from another list, one by one, are passed over by a
// walk against it like records both have held all along.
TEST(SharedList, RecordsSharedFromAnotherListAreNotReportedAsChanged) {
    std::vector<int> model;
    const List base = listOf(kChunk + 20, model);
    List rebuilt;
    for (std::size_t i = 0; i < base.size(); ++i) {
        // Element 30 alone gets a record of its own; the others are the base list's records, so
        // the comparison must report one value gone and one come.
        if (i == 30) {
            rebuilt.push_back(Item{-1});
        } else {
            rebuilt.push_back_shared(base, i);
        }
    }
    List shared;
    for (int i = 0; i < static_cast<int>(base.size()); ++i) shared.push_back(Item{i});
    // The list was first filled with equal but separate records; each is now swapped for the base
    // list's record at the same index.
    for (std::size_t i = 0; i < base.size(); ++i) shared.share(i, base, i);
    std::vector<int> removed;
    std::vector<int> added;
    List::compare(base, rebuilt, [&](const Item& item) { removed.push_back(item.value); },
                  [&](const Item& item) { added.push_back(item.value); });
    EXPECT_EQ(removed, std::vector<int>{30});
    EXPECT_EQ(added, std::vector<int>{-1});
    removed.clear();
    added.clear();
    List::compare(base, shared, [&](const Item& item) { removed.push_back(item.value); },
                  [&](const Item& item) { added.push_back(item.value); });
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(added.empty());
}

struct Pathed {
    std::string path;
    bool operator==(const Pathed&) const = default;
};
using PathList = SharedList<Pathed>;

std::string pathOf(int i) {
    std::string number = std::to_string(i);
    // Pads to four digits so that text order agrees with number order: 7 gives /P/0007, which
    // sorts before /P/0130. The number must lie in 0 to 9999, since a fifth digit would wrap the
    // unsigned subtraction and ask for an enormous string.
    return "/P/" + std::string(4 - number.size(), '0') + number;
}

// What a walk of every element finds between the two texts.
std::vector<std::size_t> walkWithin(const PathList& list, std::string_view least, std::string_view greatest) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Both ends are included, so the freshly built list yields five indices for kChunk + 5 to
        // kChunk + 9.
        if (list[i].path >= least && list[i].path <= greatest) found.push_back(i);
    }
    return found;
}

// A search by paths answers what a walk of every element answers after
// each kind of change, on the list changed and on a copy taken before it,
// though both were searched (and their chunks' spans found) before the
// change.
TEST(SharedList, ASearchByPathsFindsWhatAWalkFindsAfterEveryChange) {
    PathList list;
    for (int i = 0; i < 3 * kChunk + 10; ++i) list.push_back(Pathed{pathOf(i)});
    const std::string least = pathOf(kChunk + 5);
    const std::string greatest = pathOf(kChunk + 9);
    const auto within = [&](PathList& searched) {
        // The bounds narrow the search, and the predicate repeats them as the exact test on an
        // element.
        return searched.indicesWithin(least, greatest, [&](const Pathed& each) {
            return each.path >= least && each.path <= greatest;
        });
    };
    const std::vector<std::function<void(PathList&)>> changes = {
        // Into the range from a chunk far from it, edited in place.
        [](PathList& l) { l.edit(3 * kChunk).path = pathOf(kChunk + 7); },
        [](PathList& l) { l.edit(kChunk + 6).path = "/Q"; },
        [](PathList& l) { l.insert(2, Pathed{pathOf(kChunk + 8)}); },
        [](PathList& l) {
            // These paths sort before all the /P/ ones and lie outside the range. There are kChunk
            // + 2 of them, enough to overfill a chunk ahead of the matches.
            for (int i = 0; i <= kChunk + 1; ++i) l.insert(10, Pathed{"/A" + std::to_string(i)});
        },
        [](PathList& l) { l.erase(l.begin() + kChunk - 3, l.begin() + 2 * kChunk + 3); },
        [](PathList& l) { l.eraseIf([](const Pathed& each) { return each.path < "/P/0100"; }); },
        [](PathList& l) { l.push_back(Pathed{pathOf(kChunk + 5)}); },
    };
    for (std::size_t step = 0; step < changes.size(); ++step) {
        // The steps build on each other: each starts from the list the last one left. Searching
        // here and again on the copy means both have answered once before the change arrives.
        within(list);
        PathList copy = list;
        within(copy);
        // A second copy that is never searched; it supplies the expected answer for the searched
        // one.
        const PathList before = list;
        changes[step](list);
        EXPECT_EQ(within(list), walkWithin(list, least, greatest)) << step;
        EXPECT_EQ(within(copy), walkWithin(before, least, greatest)) << step;
        EXPECT_EQ(copy, before) << step;
    }
    // Counted before the erase. The last step pushed a path equal to the lower bound, so there is
    // at least one element to remove.
    const std::size_t count = walkWithin(list, least, greatest).size();
    EXPECT_EQ(list.eraseWithin(least, greatest, [&](const Pathed& each) {
        return each.path >= least && each.path <= greatest;
    }), count);
    EXPECT_TRUE(walkWithin(list, least, greatest).empty());
}

}  // namespace
}  // namespace tovel::editor

// How VtValue and VtArray hold what they hold: values of every size class
// (inline in the value, or in one shared heap block) survive copy, move and
// assignment into values of the other class, and arrays stay shared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/dictionary.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {
namespace {

// Two distinct values of each type, from one byte inline to large heap
// values.
template <class T>
struct Samples;
template <>
struct Samples<bool> {
    static bool a() { return true; }
    static bool b() { return false; }
};
template <>
struct Samples<int> {
    static int a() { return -7; }
    static int b() { return 1 << 30; }
};
template <>
struct Samples<double> {
    static double a() { return 0.25; }
    static double b() { return -1e300; }
};
template <>
struct Samples<TfToken> {
    static TfToken a() { return TfToken("storage_test_a"); }
    static TfToken b() { return TfToken("storage_test_b"); }
};
template <>
struct Samples<SdfPath> {
    static SdfPath a() { return SdfPath("/Storage/A"); }
    static SdfPath b() { return SdfPath("/Storage/B.attr"); }
};
template <>
struct Samples<VtArray<float>> {
    static VtArray<float> a() { return {1, 2, 3}; }
    static VtArray<float> b() { return {}; }
};
template <>
struct Samples<GfVec2d> {
    static GfVec2d a() { return {1, 2}; }
    static GfVec2d b() { return {-3, 4}; }
};
template <>
struct Samples<GfVec3d> {
    static GfVec3d a() { return {1, 2, 3}; }
    static GfVec3d b() { return {4, 5, 6}; }
};
template <>
struct Samples<std::string> {
    static std::string a() { return "a string long enough to live outside any small-string buffer"; }
    static std::string b() { return ""; }
};
template <>
struct Samples<GfMatrix4d> {
    static GfMatrix4d a() { return GfMatrix4d(1.0); }
    static GfMatrix4d b() { return GfMatrix4d(2.0); }
};
template <>
struct Samples<VtDictionary> {
    static VtDictionary a() { return {{"x", VtValue(1)}, {"y", VtValue(std::string("two"))}}; }
    static VtDictionary b() { return {}; }
};

template <class T>
class ValueStorage : public ::testing::Test {};
using StoredTypes = ::testing::Types<bool, int, double, TfToken, SdfPath, VtArray<float>, GfVec2d, GfVec3d,
                                     std::string, GfMatrix4d, VtDictionary>;
TYPED_TEST_SUITE(ValueStorage, StoredTypes);

TYPED_TEST(ValueStorage, CopiesMovesAndAssignmentsKeepTheValue) {
    using T = TypeParam;
    const T a = Samples<T>::a(), b = Samples<T>::b();
    VtValue value(a);
    ASSERT_TRUE(value.IsHolding<T>());
    EXPECT_TRUE(value.Get<T>() == a);

    VtValue copy(value);
    EXPECT_TRUE(copy.Get<T>() == a);
    EXPECT_EQ(copy, value);
    VtValue moved(std::move(copy));
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(moved.Get<T>() == a);

    // Over a value of another size class: a small inline one and a heap one.
    for (const VtValue& start : {VtValue(3.0f), VtValue(TfToken("inline held")), VtValue(GfVec4d(1, 2, 3, 4)), VtValue()}) {
        VtValue other = start, target = other;
        target = value;
        EXPECT_TRUE(target.Get<T>() == a);
        target = VtValue(b);
        EXPECT_TRUE(target.Get<T>() == b);
        target = std::move(other);
        EXPECT_EQ(target, start);
        EXPECT_TRUE(value.Get<T>() == a);  // the source of the first copy is untouched
    }

    VtValue& self = value;
    value = self;
    EXPECT_TRUE(value.Get<T>() == a);
    value = std::move(self);
    EXPECT_TRUE(value.Get<T>() == a);

    EXPECT_FALSE(VtValue(a) == VtValue(b));
    EXPECT_FALSE(VtValue(a) == VtValue());
}

TYPED_TEST(ValueStorage, RemoveLeavesOtherCopiesWhole) {
    using T = TypeParam;
    const T a = Samples<T>::a();
    VtValue value(a);
    VtValue shared = value;
    T out = value.template Remove<T>();
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(out == a);
    EXPECT_TRUE(shared.Get<T>() == a);
    // The last holder gives its object up.
    T last = shared.template Remove<T>();
    EXPECT_TRUE(last == a);
    EXPECT_TRUE(shared.IsEmpty());
    // Asking for another type empties the value and gives a default.
    VtValue other(a);
    EXPECT_TRUE(other.template Remove<char>() == char());
    EXPECT_TRUE(other.IsEmpty());
}

TEST(ValueStorage, ArraysAreSharedByCopiesAndCopiedOnWrite) {
    const VtArray<int> items{1, 2, 3};  // const: reading it must not unshare it
    VtValue value(items);
    VtValue copy = value;
    EXPECT_TRUE(copy.Get<VtArray<int>>().IsIdentical(items));
    EXPECT_TRUE(value.Get<VtArray<int>>().IsIdentical(copy.Get<VtArray<int>>()));

    VtArray<int> changed = copy.Get<VtArray<int>>();
    changed[0] = 9;  // makes its own buffer
    EXPECT_FALSE(changed.IsIdentical(items));
    EXPECT_EQ(value.Get<VtArray<int>>()[0], 1);
    EXPECT_EQ(items[0], 1);

    // Removing from a value whose array is shared elsewhere hands out
    // the shared buffer; growing it then copies.
    VtArray<int> removed = copy.Remove<VtArray<int>>();
    EXPECT_TRUE(removed.IsIdentical(items));
    removed.push_back(4);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(removed.size(), 4u);

    // An array alone in its buffer is written in place.
    VtArray<int> own{5};
    const int* before = own.cdata();
    own[0] = 6;
    EXPECT_EQ(own.cdata(), before);

    VtArray<int> a{1}, b{2, 3};
    a.swap(b);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 1u);
    // Self-assignment, reached through an alias as it is in real code, keeps the contents.
    const VtArray<int>& alias = a;
    a = alias;
    EXPECT_EQ(a.size(), 2u);
    a = std::move(b);
    EXPECT_EQ(a.size(), 1u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a, VtArray<int>());
}

TEST(ValueStorage, CopiesOnManyThreadsShareOneValue) {
    // Counted blocks are shared across threads; the sanitized build checks
    // that their counts and frees are sound.
    const VtValue dict(VtDictionary{{"k", VtValue(std::string("v"))}});
    const VtValue array(VtArray<double>(1000, 0.5));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                VtValue a = dict, b = array;
                VtArray<double> copy = b.Get<VtArray<double>>();
                if (i % 100 == 0) copy[0] = double(i);  // a private buffer for this thread
                ASSERT_EQ(a.Get<VtDictionary>().size(), 1u);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(array.Get<VtArray<double>>()[0], 0.5);
}

std::vector<std::string> keys_of(const VtDictionary& dict) {
    std::vector<std::string> out;
    for (const auto& [key, value] : dict) out.push_back(key);
    return out;
}

TEST(ValueStorage, DictionariesKeepKeyOrderWhateverTheInsertionOrder) {
    // Byte order, as a std::map<std::string> orders: upper case before lower,
    // a prefix before its extensions, bytes above 0x7f last.
    const std::vector<std::string> sorted = {"", "A", "Z", "a", "ab", "abc", "b", "\xc3\xa9"};
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {4, 0, 7, 2, 5, 1, 6, 3}};
    for (const auto& order : orders) {
        VtDictionary by_index, by_emplace;
        std::vector<VtDictionary::value_type> collected;
        for (int i : order) {
            by_index[sorted[i]] = VtValue(i);
            by_emplace.emplace(sorted[i], VtValue(i));
            collected.emplace_back(sorted[i], VtValue(i));
        }
        const VtDictionary built(collected);
        for (const VtDictionary* dict : std::initializer_list<const VtDictionary*>{&by_index, &by_emplace, &built}) {
            EXPECT_EQ(keys_of(*dict), sorted);
            for (int i = 0; i < int(sorted.size()); ++i) {
                ASSERT_NE(dict->find(sorted[i]), dict->end()) << i;
                EXPECT_EQ(dict->find(sorted[i])->second.Get<int>(), i);
                EXPECT_EQ(dict->at(sorted[i]).Get<int>(), i);
            }
            EXPECT_EQ(dict->find("abcd"), dict->end());
            EXPECT_EQ(dict->count("B"), 0u);
            EXPECT_THROW(dict->at("missing"), std::out_of_range);
        }
        EXPECT_EQ(by_index, built);
    }
}

TEST(ValueStorage, DictionaryUpdatesFollowMapRules) {
    VtDictionary dict{{"b", VtValue(1)}, {"a", VtValue(2)}, {"b", VtValue(3)}};  // the last "b" stays
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dict.at("b").Get<int>(), 3);

    auto [kept, added] = dict.emplace("a", VtValue(9));  // emplace never overwrites
    EXPECT_FALSE(added);
    EXPECT_EQ(kept->second.Get<int>(), 2);
    EXPECT_TRUE(dict.insert({"c", VtValue(4)}).second);
    EXPECT_FALSE(dict.insert_or_assign("c", VtValue(5)).second);
    EXPECT_EQ(dict.at("c").Get<int>(), 5);
    EXPECT_TRUE(dict["d"].IsEmpty());  // operator[] adds an empty value
    EXPECT_EQ(dict.size(), 4u);

    EXPECT_EQ(dict.erase("d"), 1u);
    EXPECT_EQ(dict.erase("d"), 0u);
    auto next = dict.erase(dict.find("a"));
    EXPECT_EQ(next->first, "b");
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"b", "c"}));

    // Copies share entries until one of them changes.
    const VtDictionary before = dict;
    dict["b"] = VtValue(std::string("changed"));
    for (auto& [key, value] : dict) value = VtValue(key + "!");
    EXPECT_EQ(before.at("b").Get<int>(), 3);
    EXPECT_EQ(before.at("c").Get<int>(), 5);
    EXPECT_EQ(dict.at("b").Get<std::string>(), "b!");
    EXPECT_FALSE(before == dict);

    // Nested dictionaries compare by content, inside values too.
    VtValue outer(VtDictionary{{"inner", VtValue(before)}});
    VtValue same(VtDictionary{{"inner", VtValue(VtDictionary{{"c", VtValue(5)}, {"b", VtValue(3)}})}});
    EXPECT_EQ(outer, same);
    dict.clear();
    EXPECT_TRUE(dict.empty());
    EXPECT_EQ(dict.begin(), dict.end());

    // An emptied dictionary still shared by a copy: writable access makes it
    // its own (an empty block), and adding to that must make room.
    VtDictionary emptied{{"x", VtValue(1)}};
    emptied.erase("x");
    const VtDictionary sharer = emptied;
    EXPECT_EQ(emptied.erase("missing"), 0u);
    emptied["y"] = VtValue(2);
    emptied["a"] = VtValue(3);
    EXPECT_EQ(keys_of(emptied), (std::vector<std::string>{"a", "y"}));
    EXPECT_TRUE(sharer.empty());
}

TEST(ValueStorage, DictionaryEditsMatchAMapWhetherSharedOrNot) {
    // Random inserts and erases at every position, with the block sometimes
    // shared by a snapshot and sometimes emptied, against a std::map; every
    // snapshot must keep what it saw.
    std::map<std::string, int> model;
    VtDictionary dict;
    std::vector<std::pair<VtDictionary, std::map<std::string, int>>> snapshots;
    std::uint64_t state = 12345;
    auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull, int(state >> 33); };
    for (int step = 0; step < 4000; ++step) {
        const std::string key = "k" + std::to_string(next() % 40);
        switch (next() % 6) {
            case 0:
            case 1:
                dict[key] = VtValue(step);
                model[key] = step;
                break;
            case 2:
                EXPECT_EQ(dict.emplace(key, VtValue(step)).second, model.emplace(key, step).second);
                break;
            case 3:
                EXPECT_EQ(dict.erase(key), model.erase(key)) << key;
                break;
            case 4:
                if (snapshots.size() < 50) snapshots.emplace_back(dict, model);
                break;
            case 5:
                if (next() % 20 == 0) {
                    while (!dict.empty()) dict.erase(dict.begin());  // leaves an empty block behind
                    model.clear();
                }
                break;
        }
        ASSERT_EQ(dict.size(), model.size()) << step;
    }
    auto same = [](const VtDictionary& d, const std::map<std::string, int>& m) {
        if (d.size() != m.size()) return false;
        auto it = m.begin();
        for (const auto& [key, value] : d) {
            if (key != it->first || value.Get<int>() != it->second) return false;
            ++it;
        }
        return true;
    };
    EXPECT_TRUE(same(dict, model));
    for (const auto& [copy, seen] : snapshots) EXPECT_TRUE(same(copy, seen));
}

// Every change to a dictionary whose entries another copy shares leaves
// that copy as it was, whether the change fits the block's spare room or
// needs a larger one; keys long enough to live on the heap show a moved-
// from or doubly freed entry under the sanitizers.
TEST(ValueStorage, DictionaryEditsNeverReachACopy) {
    auto key = [](char c) { return std::string(40, c); };
    struct Edit {
        const char* what;
        std::function<void(VtDictionary&)> apply;
    };
    const Edit edits[] = {
        {"insert first", [&](VtDictionary& d) { d[key('a')] = VtValue(0); }},
        {"insert between", [&](VtDictionary& d) { d.emplace(key('d'), VtValue(0)); }},
        {"insert last", [&](VtDictionary& d) { d.insert_or_assign(key('z'), VtValue(0)); }},
        {"assign existing", [&](VtDictionary& d) { d[key('c')] = VtValue(-1); }},
        {"erase first", [&](VtDictionary& d) { d.erase(d.find(key('b'))); }},
        {"erase last", [&](VtDictionary& d) { d.erase(d.find(keys_of(d).back())); }},
        {"erase by key", [&](VtDictionary& d) { d.erase(key('c')); }},
        {"write through iteration", [&](VtDictionary& d) { d.begin()->second = VtValue(-1); }},
        {"clear", [&](VtDictionary& d) { d.clear(); }},
    };
    // Grown one key at a time, 5 and 7 keys leave spare room in the block.
    for (int count : {1, 3, 5, 7}) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.what) + " of " + std::to_string(count));
            VtDictionary source;
            const char keys[] = "bcefghi";
            for (int i = 0; i < count; ++i) source[key(keys[i])] = VtValue(i);
            // Spare room in the block: the edit must still not write into it.
            VtDictionary copy = source;
            const std::vector<std::string> before_keys = keys_of(source);
            const VtDictionary snapshot(std::vector<VtDictionary::value_type>(source.cbegin(), source.cend()));
            edit.apply(copy);
            EXPECT_EQ(keys_of(source), before_keys);
            EXPECT_EQ(source, snapshot);
            // And the other way round.
            VtDictionary second = source;
            edit.apply(source);
            EXPECT_EQ(second, snapshot);
            EXPECT_EQ(source, copy);
        }
    }
}

TEST(ValueStorage, ManyKeysInAnyOrderBuildOnce) {
    // A reader meets keys in file order: building from the collected
    // entries sorts once, whatever that order.
    std::vector<VtDictionary::value_type> entries;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        int k = int((std::uint64_t(i) * 2654435761u) % count);  // a permutation of 0..count-1
        entries.emplace_back("k" + std::to_string(k), VtValue(k));
    }
    const VtDictionary dict(std::move(entries));
    ASSERT_EQ(dict.size(), std::size_t(count));
    EXPECT_EQ(dict.at("k12345").Get<int>(), 12345);
    EXPECT_TRUE(std::is_sorted(dict.begin(), dict.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

// A value whose copy fails: storing it must leave a keyed container as it
// was, not holding the key with an empty value (an empty time sample reads
// as a block).
struct CopyFails {
    CopyFails() = default;
    CopyFails(CopyFails&&) noexcept = default;
    CopyFails(const CopyFails&) { throw std::runtime_error("copy refused"); }
    bool operator==(const CopyFails&) const = default;
};

template <class Container>
void expect_failed_store_changes_nothing(Container& container, typename Container::key_type fresh,
                                         typename Container::key_type present) {
    const Container before = container;
    const CopyFails value;
    EXPECT_THROW(container.insert_or_assign(fresh, value), std::runtime_error);
    EXPECT_THROW(container.insert_or_assign(present, value), std::runtime_error);
    EXPECT_THROW(container.emplace(fresh, value), std::runtime_error);
    EXPECT_EQ(container.size(), before.size());
    EXPECT_FALSE(container.contains(fresh));
    EXPECT_TRUE(container == before);
}

TEST(ValueStorage, AFailedValueCopyLeavesDictionariesAndSamplesAsTheyWere) {
    VtDictionary dict{{"a", VtValue(1)}, {"c", VtValue(3)}};
    expect_failed_store_changes_nothing(dict, std::string("b"), std::string("c"));
    SdfTimeSampleMap samples{{1.0, VtValue(1)}, {3.0, VtValue(3)}};
    expect_failed_store_changes_nothing(samples, 2.0, 3.0);
}

}  // namespace
}  // namespace tovel::usd

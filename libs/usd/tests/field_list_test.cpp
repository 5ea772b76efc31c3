// Field lists share their block between copies: every way of changing a
// list gives it a block of its own first, so an edit never reaches a list
// that shared it, whichever side is edited and whether the list has a name
// index or not; copies of one list may be made and edited on many threads.
// Identity (what lets a reader share lists) is exact: same type and bits or
// the same heap block, never mere equality.

#include "libs/usd/sdf/layer_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "libs/usd/sdf/field_list_sharer.hpp"
#include "libs/usd/sdf/field_names.hpp"
#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {
namespace {

TfToken field(int i) { return TfToken("field" + std::to_string(i)); }

SdfFieldList make_list(int count, unsigned tag) {
    SdfFieldList list;
    list.set_tag(tag);
    for (int i = 0; i < count; ++i) {
        if (i % 2) list.append(field(i), VtValue(std::string("text") + std::to_string(i)));
        else list.append(field(i), VtValue(i));
    }
    return list;
}

// What a list holds, as text: names, values and the tag.
std::string describe(const SdfFieldList& list) {
    std::string out = "tag " + std::to_string(list.tag()) + ":";
    for (const auto& [name, value] : list) {
        out += " " + name.GetString() + "=";
        out += value.IsHolding<int>() ? std::to_string(value.UncheckedGet<int>()) : value.Get<std::string>();
    }
    return out;
}

TEST(SdfFieldList, EditsNeverReachASharer) {
    struct Edit {
        const char* what;
        std::function<void(SdfFieldList&)> apply;
        bool keeps_block;  // the tag is the list's own, not the block's
    };
    const Edit edits[] = {
        {"append", [](SdfFieldList& l) { l.append(TfToken("added"), VtValue(7)); }, false},
        {"erase first", [](SdfFieldList& l) { EXPECT_TRUE(l.erase(field(0))); }, false},
        {"erase last", [](SdfFieldList& l) { EXPECT_TRUE(l.erase(field(int(l.size()) - 1))); }, false},
        {"clear", [](SdfFieldList& l) { l.clear(); }, false},
        {"assign through find", [](SdfFieldList& l) { *l.find(field(0)) = VtValue(-5); }, false},
        {"retag", [](SdfFieldList& l) { l.set_tag(9); }, true},
        {"assign a copy", [](SdfFieldList& l) { l = make_list(2, 3); }, false},
    };
    // Both sides of the name index's threshold, and a list whose capacity
    // has slack (so an append would fit in place).
    for (int count : {1, 4, int(SdfFieldList::kIndexFrom), int(SdfFieldList::kIndexFrom) + 5}) {
        for (const Edit& edit : edits) {
            for (bool edit_source : {false, true}) {
                SCOPED_TRACE(std::string(edit.what) + " count " + std::to_string(count) +
                             (edit_source ? " on the source" : " on the copy"));
                SdfFieldList source = make_list(count, 6);
                SdfFieldList copy = source;
                ASSERT_TRUE(copy.SharesFieldsWith(source));
                const std::string before = describe(source);
                SdfFieldList& edited = edit_source ? source : copy;
                const SdfFieldList& kept = edit_source ? copy : source;
                edit.apply(edited);
                EXPECT_EQ(describe(kept), before);
                EXPECT_NE(describe(edited), before);
                EXPECT_EQ(edited.SharesFieldsWith(kept), edit.keeps_block);
                // The kept side still finds every field (through its index too).
                for (int i = 0; i < count; ++i) EXPECT_TRUE(kept.find(field(i))) << i;
                // Both stay editable afterwards.
                edited.append(TfToken("later"), VtValue(1));
                EXPECT_TRUE(edited.find(TfToken("later")));
                EXPECT_EQ(describe(kept), before);
            }
        }
    }
}

// A read-only lookup changes nothing; a lookup for a missing field through
// the non-const find does not unshare either.
TEST(SdfFieldList, LookupsKeepSharing) {
    SdfFieldList source = make_list(20, 1);
    SdfFieldList copy = source;
    EXPECT_TRUE(std::as_const(copy).find(field(3)));
    EXPECT_FALSE(copy.find(TfToken("absent")));
    EXPECT_FALSE(copy.erase(TfToken("absent")));
    EXPECT_TRUE(copy.SharesFieldsWith(source));
}

// The layer's edits go through the same paths: Set, Set of an empty value,
// Erase, GetMutable and retyping one description of a copied layer leave the
// source layer as it was.
TEST(SdfFieldList, LayerCopiesShareUntilEdited) {
    SdfLayerData data;
    const SdfPath path("/P");
    data.CreateSpec(path, SdfSpecType::Prim);
    for (int i = 0; i < 5; ++i) data.Set(path, field(i), VtValue(i));
    struct Edit {
        const char* what;
        std::function<void(SdfLayerData&)> apply;
    };
    const Edit edits[] = {
        {"set existing", [&](SdfLayerData& d) { d.Set(path, field(1), VtValue(100)); }},
        {"set new", [&](SdfLayerData& d) { d.Set(path, TfToken("new"), VtValue(100)); }},
        {"set empty", [&](SdfLayerData& d) { d.Set(path, field(1), VtValue()); }},
        {"erase", [&](SdfLayerData& d) { d.Erase(path, field(4)); }},
        {"get mutable", [&](SdfLayerData& d) { *d.GetMutable(path, field(2)) = VtValue(100); }},
        {"retype", [&](SdfLayerData& d) { d.CreateSpec(path, SdfSpecType::Variant); }},
        {"erase the description", [&](SdfLayerData& d) { d.EraseSpec(path); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // A value the source handed out stays where it is through the
        // copy's edits and its end.
        const VtValue* held = data.Get(path, field(3));
        {
            SdfLayerData copy = data;
            ASSERT_TRUE(copy.GetSpec(path)->fields.SharesFieldsWith(data.GetSpec(path)->fields));
            edit.apply(copy);
        }
        EXPECT_EQ(data.Get(path, field(3)), held);
        EXPECT_EQ(held->Get<int>(), 3);
        EXPECT_EQ(data.GetSpecType(path), SdfSpecType::Prim);
        ASSERT_EQ(data.ListFields(path).size(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(data.GetAs<int>(path, field(i), -1), i) << i;
    }
}

// Two layers copied from one are edited on two threads at once (and the
// source read on others): each ends with its own edits only, and every
// block is freed once (the sanitized build checks the frees).
TEST(SdfFieldList, CopiesEditedOnManyThreads) {
    SdfLayerData source;
    std::vector<SdfPath> paths;
    for (int p = 0; p < 200; ++p) {
        paths.emplace_back("/P" + std::to_string(p));
        source.CreateSpec(paths.back(), SdfSpecType::Prim);
        for (int i = 0; i < 1 + p % 20; ++i) source.Set(paths.back(), field(i), VtValue(i));
    }
    constexpr int kThreads = 8;
    std::vector<SdfLayerData> copies(kThreads);
    std::vector<int> read_errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            if (t % 2) {
                for (int round = 0; round < 20; ++round)
                    for (const SdfPath& path : paths)
                        if (source.GetAs<int>(path, field(0), -1) != 0) ++read_errors[t];
                return;
            }
            for (int round = 0; round < 10; ++round) {
                SdfLayerData copy = source;
                for (const SdfPath& path : paths) {
                    copy.Set(path, field(0), VtValue(t * 1000 + round));
                    copy.Erase(path, field(1));
                }
                copies[t] = std::move(copy);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(read_errors[t], 0) << t;
        if (t % 2) continue;
        for (const SdfPath& path : paths) {
            EXPECT_EQ(copies[t].GetAs<int>(path, field(0)), t * 1000 + 9);
            EXPECT_FALSE(copies[t].HasField(path, field(1)));
        }
    }
    for (const SdfPath& path : paths) {
        EXPECT_EQ(source.GetAs<int>(path, field(0), -1), 0);
        EXPECT_EQ(source.HasField(path, field(1)), source.ListFields(path).size() > 1);
    }
}

double nan_with_payload(std::uint64_t payload) {
    std::uint64_t bits = 0x7ff8000000000000ull | payload;
    double out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// Identity of values and of the lists holding them, and the sharer that
// relies on it: only identical lists share a block.
TEST(SdfFieldList, OnlyIdenticalListsShare) {
    const VtValue text = VtValue(std::string("same"));
    const VtArray<float> array = {1.0f, 2.0f};
    struct Case {
        const char* what;
        VtValue a, b;
        bool identical;
    };
    const Case cases[] = {
        {"same int", VtValue(3), VtValue(3), true},
        {"int and int64", VtValue(3), VtValue(std::int64_t(3)), false},
        {"float and double", VtValue(1.0f), VtValue(1.0), false},
        {"zero and negative zero", VtValue(0.0), VtValue(-0.0), false},
        {"float zero and negative zero", VtValue(0.0f), VtValue(-0.0f), false},
        {"same NaN", VtValue(nan_with_payload(1)), VtValue(nan_with_payload(1)), true},
        {"NaN payloads", VtValue(nan_with_payload(1)), VtValue(nan_with_payload(2)), false},
        {"bools", VtValue(true), VtValue(true), true},
        {"bool and int", VtValue(true), VtValue(1), false},
        {"equal tokens", VtValue(TfToken("a")), VtValue(TfToken("a")), true},
        {"tokens", VtValue(TfToken("a")), VtValue(TfToken("b")), false},
        {"copies of one string", text, text, true},
        {"equal strings made apart", VtValue(std::string("same")), VtValue(std::string("same")), false},
        {"copies of one array", VtValue(array), VtValue(array), true},
        {"equal arrays made apart", VtValue(VtArray<float>{1.0f, 2.0f}), VtValue(VtArray<float>{1.0f, 2.0f}), false},
        {"empty and a value", VtValue(), VtValue(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.IsIdenticalTo(c.b), c.identical);
        EXPECT_EQ(c.b.IsIdenticalTo(c.a), c.identical);
        if (c.identical) {
            EXPECT_EQ(c.a.IdentityHash(), c.b.IdentityHash());
        }

        // Lists that differ only in this value; offered to a sharer in turn.
        SdfFieldList first, second;
        for (SdfFieldList* list : {&first, &second}) list->append(TfToken("typeName"), VtValue(TfToken("double")));
        if (!c.a.IsEmpty()) first.append(TfToken("default"), c.a);
        if (!c.b.IsEmpty()) second.append(TfToken("default"), c.b);
        second.set_tag(5);
        EXPECT_EQ(first.IsIdenticalTo(second), c.identical);
        SdfFieldListSharer sharer;
        sharer.Share(first);
        sharer.Share(second);
        EXPECT_EQ(second.SharesFieldsWith(first), c.identical);
        EXPECT_EQ(second.tag(), 5u);  // the tag stays the list's own
        const VtValue* held = second.find(TfToken("default"));
        if (c.b.IsEmpty()) EXPECT_FALSE(held);
        else EXPECT_TRUE(held && held->IsIdenticalTo(c.b));
    }
    // The same names in another order are another list.
    SdfFieldList ab, ba;
    ab.append(field(0), VtValue(1)), ab.append(field(1), VtValue(2));
    ba.append(field(1), VtValue(2)), ba.append(field(0), VtValue(1));
    EXPECT_FALSE(ab.IsIdenticalTo(ba));
}

// A value of a type without state (a value block, what "None" reads as)
// has no bits of its own: whatever bytes its storage held before, every
// such value is identical to every other, and lists differing only in
// which one they hold share. Values are built over storage filled with
// unlike bytes, as a field block fresh from the allocator may be.
TEST(SdfFieldList, ValuesWithoutStateAreAlwaysIdentical) {
    struct Made {
        alignas(VtValue) unsigned char bytes[sizeof(VtValue)];
        VtValue* value;
        explicit Made(unsigned char fill) {
            std::memset(bytes, fill, sizeof bytes);
            value = new (bytes) VtValue(SdfValueBlock());
        }
        ~Made() { value->~VtValue(); }
    };
    const Made a(0x00), b(0xa5), c(0xff);
    for (const Made* other : {&b, &c}) {
        EXPECT_TRUE(a.value->IsIdenticalTo(*other->value));
        EXPECT_EQ(a.value->IdentityHash(), other->value->IdentityHash());
    }
    EXPECT_FALSE(a.value->IsIdenticalTo(VtValue(0)));

    SdfFieldList first, second;
    first.append(SdfFieldKeys().Default, *a.value);
    second.append(SdfFieldKeys().Default, *c.value);
    SdfFieldListSharer sharer;
    sharer.Share(first);
    sharer.Share(second);
    EXPECT_TRUE(second.SharesFieldsWith(first));
}

// Names layers use all the time are kept as small ids; any other name
// turns the list to full tokens. Either way the list shows the same names
// in the same order through every change, also when the change comes to a
// list sharing its block.
TEST(SdfFieldList, NamesWithAndWithoutIdsMix) {
    const TfToken type_name = SdfFieldKeys().TypeName, fallback = SdfFieldKeys().Default;
    const TfToken custom_a("customMetadataA"), custom_b("customMetadataB");
    ASSERT_NE(SdfFieldNameIds::Find(type_name), SdfFieldNameIds::kNone);
    ASSERT_EQ(SdfFieldNameIds::Find(custom_a), SdfFieldNameIds::kNone);
    struct Case {
        const char* what;
        std::vector<TfToken> names;
    };
    std::vector<TfToken> many_known, many_mixed;
    const SdfFieldKeysType& keys = SdfFieldKeys();
    for (const TfToken* key : {&keys.Active, &keys.ApiSchemas, &keys.AssetInfo, &keys.Comment, &keys.Custom,
                               &keys.CustomData, &keys.Default, &keys.DisplayGroup, &keys.DisplayName,
                               &keys.Documentation, &keys.Hidden, &keys.Instanceable, &keys.Kind, &keys.Payload,
                               &keys.References, &keys.Specifier, &keys.TypeName, &keys.Variability,
                               &keys.TimeSamples, &keys.TargetPaths})
        many_known.push_back(*key);
    many_mixed = many_known;
    many_mixed.insert(many_mixed.begin() + 7, custom_a);
    const Case cases[] = {
        {"ids only", {type_name, fallback}},
        {"a name without an id first", {custom_a, type_name, fallback}},
        {"a name without an id last", {type_name, fallback, custom_a}},
        {"only names without ids", {custom_a, custom_b}},
        {"ids past the index", many_known},
        {"mixed past the index", many_mixed},
    };
    for (const Case& c : cases) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shared ? ", shared while built" : ""));
            SdfFieldList list;
            list.set_tag(3);
            std::vector<SdfFieldList> sharers;
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                if (shared) sharers.push_back(list);
                list.append(c.names[i], VtValue(int(i)));
                expected.push_back(c.names[i].GetString());
            }
            std::vector<std::string> names;
            for (const auto& [name, value] : list) names.push_back(name.GetString());
            EXPECT_EQ(names, expected);
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                const VtValue* value = list.find(c.names[i]);
                ASSERT_TRUE(value) << i;
                EXPECT_EQ(value->Get<int>(), int(i));
            }
            EXPECT_FALSE(list.find(TfToken("absentName")));
            EXPECT_FALSE(std::as_const(list).find(keys.Relocates));
            // Every earlier state is intact.
            for (std::size_t n = 0; n < sharers.size(); ++n) {
                ASSERT_EQ(sharers[n].size(), n);
                for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sharers[n][i].first, c.names[i]);
            }
            // Erasing from the front keeps the rest in order.
            while (!list.empty()) {
                TfToken first = list[0].first;
                EXPECT_TRUE(list.erase(first));
                expected.erase(expected.begin());
                names.clear();
                for (const auto& [name, value] : list) names.push_back(name.GetString());
                EXPECT_EQ(names, expected);
            }
            EXPECT_EQ(list.tag(), 3u);
        }
    }
}

// Input chooses field names: a description with a great many names no table
// knows costs no square, and the names go with their last user.
TEST(SdfFieldList, ManyNamesWithoutIdsAreFreedWithTheList) {
    {
        // The well-known names live for the whole process: make them before
        // counting (this test may run first, or alone).
        SdfFieldList warm;
        warm.append(SdfFieldKeys().TypeName, VtValue(1));
    }
    const std::size_t before = TfToken::InternedCount();
    {
        SdfFieldList list;
        for (int i = 0; i < 50000; ++i) list.append(TfToken("unknownField" + std::to_string(i)), VtValue(i));
        SdfFieldList copy = list;
        copy.append(SdfFieldKeys().TypeName, VtValue(TfToken("int")));
        EXPECT_EQ(list.find(TfToken("unknownField31337"))->Get<int>(), 31337);
        EXPECT_EQ(copy.size(), 50001u);
        EXPECT_FALSE(list.find(SdfFieldKeys().TypeName));
        EXPECT_GE(TfToken::InternedCount(), before + 50000);
    }
    EXPECT_EQ(TfToken::InternedCount(), before);
}

}  // namespace
}  // namespace tovel::usd

// The spec store under layers: specs found by path through edits that move
// entries around, fields kept in authored order through set, erase and
// set again (with and without the name index), and copies that share
// nothing with their source.

#include "libs/usd/sdf/layer_data.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tovel::usd {
namespace {

TfToken field(int i) { return TfToken("field" + std::to_string(i)); }

std::vector<std::string> field_names(const SdfLayerData& data, const SdfPath& path) {
    std::vector<std::string> out;
    for (const TfToken& name : data.ListFields(path)) out.push_back(name.GetString());
    return out;
}

// Field order follows first authoring; setting an existing field keeps its
// place, erasing removes it, and setting it again puts it last. Counts on
// both sides of the name index's threshold.
TEST(SdfLayerData, FieldOrderFollowsAuthoring) {
    for (int count : {3, int(SdfFieldList::kIndexFrom), int(SdfFieldList::kIndexFrom) + 1, 40}) {
        SdfLayerData data;
        const SdfPath path("/P");
        data.CreateSpec(path, SdfSpecType::Prim);
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            data.Set(path, field(i), VtValue(i));
            expected.push_back(field(i).GetString());
        }
        data.Set(path, field(0), VtValue(std::string("again")));  // keeps its place
        EXPECT_EQ(field_names(data, path), expected) << count;

        // Erase the middle (by an empty value too), then set it again.
        int middle = count / 2;
        data.Erase(path, field(middle));
        data.Set(path, field(count - 1), VtValue());
        expected.erase(expected.begin() + count - 1);
        expected.erase(expected.begin() + middle);
        EXPECT_EQ(field_names(data, path), expected) << count;
        EXPECT_FALSE(data.HasField(path, field(middle)));
        data.Set(path, field(middle), VtValue(-1));
        expected.push_back(field(middle).GetString());
        EXPECT_EQ(field_names(data, path), expected) << count;

        for (int i = 0; i < count - 1; ++i) {
            const VtValue* value = data.Get(path, field(i));
            ASSERT_TRUE(value) << count << " " << i;
            if (i == 0) EXPECT_EQ(value->UncheckedGet<std::string>(), "again");
            else EXPECT_EQ(value->UncheckedGet<int>(), i == middle ? -1 : i) << count << " " << i;
        }
        // Erasing every field leaves an empty spec that still exists.
        for (int i = 0; i < count; ++i) data.Erase(path, field(i));
        EXPECT_TRUE(data.HasSpec(path));
        EXPECT_TRUE(data.GetSpec(path)->fields.empty());
        data.Set(path, field(7), VtValue(7));
        EXPECT_EQ(field_names(data, path), std::vector<std::string>{"field7"});
    }
}

// Random creates, erases, retypes and field sets against a plain map: every
// spec stays findable as erasing moves entries and index slots about, and
// the store holds exactly the specs the map does.
TEST(SdfLayerData, SpecsStayFindableThroughEdits) {
    std::vector<SdfPath> pool;
    for (int i = 0; i < 3000; ++i) pool.emplace_back("/P" + std::to_string(i % 300) + (i < 300 ? "" : "/C" + std::to_string(i)));
    pool.push_back(SdfPath::AbsoluteRootPath());
    std::mt19937 random(17);
    SdfLayerData data;
    std::map<SdfPath, std::pair<SdfSpecType, int>> model;
    for (int step = 0; step < 40000; ++step) {
        const SdfPath& path = pool[random() % pool.size()];
        switch (random() % 4) {
            case 0:
            case 1: {
                SdfSpecType type = random() % 2 ? SdfSpecType::Prim : SdfSpecType::Attribute;
                bool existed = model.count(path) != 0;
                data.CreateSpec(path, type);
                model[path].first = type;
                if (!existed) model[path].second = -1;
                break;
            }
            case 2:
                data.EraseSpec(path);
                model.erase(path);
                break;
            case 3:
                data.Set(path, field(0), VtValue(step));
                if (auto it = model.find(path); it != model.end()) it->second.second = step;
                break;
        }
        if (step % 4000 != 3999) continue;
        ASSERT_EQ(data.size(), model.size()) << step;
        for (const SdfPath& p : pool) {
            auto it = model.find(p);
            ASSERT_EQ(data.HasSpec(p), it != model.end()) << p.GetString() << " at " << step;
            if (it == model.end()) continue;
            EXPECT_EQ(data.GetSpecType(p), it->second.first) << p.GetString();
            const VtValue* value = data.Get(p, field(0));
            EXPECT_EQ(value ? value->UncheckedGet<int>() : -1, it->second.second) << p.GetString();
        }
        std::map<SdfPath, SdfSpecType> listed;
        for (const auto& [p, spec] : data.specs()) EXPECT_TRUE(listed.emplace(p, spec.type()).second) << p.GetString();
        EXPECT_EQ(listed.size(), model.size());
    }
    data.clear();
    EXPECT_EQ(data.size(), 0u);
    EXPECT_FALSE(data.HasSpec(pool.front()));
    data.CreateSpec(pool.front(), SdfSpecType::Prim);
    EXPECT_TRUE(data.HasSpec(pool.front()));
}

// A copy holds its own specs and fields; a moved-from store is empty and
// usable.
TEST(SdfLayerData, CopiesShareNothing) {
    SdfLayerData data;
    for (int i = 0; i < 2500; ++i) {
        SdfPath path("/P" + std::to_string(i));
        data.CreateSpec(path, SdfSpecType::Prim);
        for (int f = 0; f < i % 20; ++f) data.Set(path, field(f), VtValue(i * 100 + f));
    }
    SdfLayerData copy = data;
    const SdfPath changed("/P19");
    copy.Set(changed, field(3), VtValue(std::string("copy")));
    copy.Erase(changed, field(0));
    copy.EraseSpec(SdfPath("/P7"));
    copy.CreateSpec(SdfPath("/New"), SdfSpecType::Prim);
    EXPECT_EQ(data.GetAs<int>(changed, field(3)), 1903);
    EXPECT_EQ(data.GetAs<int>(changed, field(0)), 1900);
    EXPECT_TRUE(data.HasSpec(SdfPath("/P7")));
    EXPECT_FALSE(data.HasSpec(SdfPath("/New")));
    EXPECT_EQ(copy.GetAs<std::string>(changed, field(3)), "copy");
    EXPECT_EQ(field_names(copy, changed).front(), "field1");
    for (int i = 0; i < 2500; i += 7) {
        SdfPath path("/P" + std::to_string(i));
        if (path == changed || i == 7) continue;
        EXPECT_EQ(field_names(copy, path), field_names(data, path)) << i;
    }

    SdfLayerData moved = std::move(copy);
    EXPECT_EQ(moved.size(), 2500u);
    EXPECT_EQ(copy.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from store is empty
    EXPECT_FALSE(copy.HasSpec(changed));
    copy.CreateSpec(changed, SdfSpecType::Prim);
    copy.Set(changed, field(1), VtValue(1));
    EXPECT_EQ(field_names(copy, changed), std::vector<std::string>{"field1"});
    copy = moved;
    EXPECT_EQ(copy.GetAs<std::string>(changed, field(3)), "copy");
}

// The spec type shares a word with the field list: every type keeps its
// value while the fields grow past the name index, shrink to none, and the
// spec is copied, moved and retyped.
TEST(SdfLayerData, SpecTypesSurviveFieldChanges) {
    const SdfSpecType types[] = {SdfSpecType::Unknown,   SdfSpecType::Attribute,    SdfSpecType::Connection,
                                 SdfSpecType::Expression, SdfSpecType::Mapper,       SdfSpecType::MapperArg,
                                 SdfSpecType::Prim,       SdfSpecType::PseudoRoot,   SdfSpecType::Relationship,
                                 SdfSpecType::RelationshipTarget, SdfSpecType::Variant, SdfSpecType::VariantSet};
    SdfLayerData data;
    for (SdfSpecType type : types) {
        SCOPED_TRACE(int(type));
        const SdfPath path("/T" + std::to_string(int(type)));
        data.CreateSpec(path, type);
        EXPECT_EQ(data.GetSpecType(path), type);
        for (int f = 0; f < 40; ++f) data.Set(path, field(f), VtValue(f));
        EXPECT_EQ(data.GetSpecType(path), type);
        EXPECT_EQ(data.GetAs<int>(path, field(39)), 39);
        for (int f = 0; f < 40; ++f) data.Erase(path, field(f));
        EXPECT_TRUE(data.ListFields(path).empty());
        EXPECT_EQ(data.GetSpecType(path), type);
        data.Set(path, field(0), VtValue(std::string("again")));

        SdfSpecData copy = *data.GetSpec(path);
        EXPECT_EQ(copy.type(), type);
        SdfSpecData moved = std::move(copy);
        EXPECT_EQ(moved.type(), type);
        EXPECT_EQ(moved.find(field(0))->Get<std::string>(), "again");
        copy = moved;
        EXPECT_EQ(copy.type(), type);
        copy.set_type(SdfSpecType::Prim);
        EXPECT_EQ(moved.type(), type);  // the copy's type is its own
        EXPECT_EQ(copy.find(field(0))->Get<std::string>(), "again");
    }
    // Retyping keeps the fields.
    const SdfPath retyped("/T" + std::to_string(int(SdfSpecType::Attribute)));
    data.CreateSpec(retyped, SdfSpecType::Relationship);
    EXPECT_EQ(data.GetSpecType(retyped), SdfSpecType::Relationship);
    EXPECT_EQ(data.GetAs<std::string>(retyped, field(0)), "again");
    EXPECT_EQ(data.GetSpecType(SdfPath("/T" + std::to_string(int(SdfSpecType::VariantSet)))), SdfSpecType::VariantSet);
}

}  // namespace
}  // namespace tovel::usd

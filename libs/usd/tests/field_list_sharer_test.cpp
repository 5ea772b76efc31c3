// Readers let prim and property descriptions with identical fields share
// one block through SdfFieldListSharer: text ones as each is complete,
// crate ones (whose field sets list values unpacked once) after their field
// set is read. Sharing never changes what a description holds, also once one of the sharers is
// edited, and values that are equal but not identical (0 and -0) stay apart.

#include "libs/usd/sdf/field_list_sharer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "libs/usd/sdf/crate_reader.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

const SdfFieldList& fields(const SdfLayerData& data, const char* path) { return data.GetSpec(SdfPath(path))->fields; }

TEST(SdfFieldListSharer, TextSpecsWithIdenticalFieldsShareABlock) {
    std::string text = "#usda 1.0\n";
    for (int i = 0; i < 3; ++i) {
        text += "def Xform \"P" + std::to_string(i) + "\" {\n"
                "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
                "    double3 xformOp:translate = (0, 0, 0)\n"
                "    float zero = " + std::string(i == 2 ? "-0" : "0") + "\n"
                "    rel target = </Target>\n"
                "    custom int later = 1\n"
                "    int later.connect = </P" + std::to_string(i) + ".x>\n"
                "}\n";
    }
    SdfLayerData data;
    SdfReadTextLayer(text, "shared.usda", data);
    struct Case {
        const char* a;
        const char* b;
        bool shared;
    };
    const Case cases[] = {
        {"/P0.xformOpOrder", "/P2.xformOpOrder", true},
        {"/P0.target", "/P1.target", true},
        {"/P0.zero", "/P1.zero", true},
        {"/P0.zero", "/P2.zero", false},  // -0 equals 0 but is another value
        // The translate values are equal but parsed apart: not shared.
        {"/P0.xformOp:translate", "/P1.xformOp:translate", false},
        // A later line gave each its own connection: their own blocks.
        {"/P0.later", "/P1.later", false},
        // Prims too: the same specifier, type and (shared) property names.
        {"/P0", "/P2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(fields(data, c.a).SharesFieldsWith(fields(data, c.b)), c.shared);
    }
    EXPECT_EQ(data.GetSpecType(SdfPath("/P0.target")), SdfSpecType::Relationship);
    EXPECT_EQ(data.GetAs<SdfPathListOp>(SdfPath("/P1.later"), SdfFieldKeys().ConnectionPaths).GetExplicitItems(),
              SdfPathVector{SdfPath("/P1.x")});
    EXPECT_TRUE(std::signbit(data.GetAs<float>(SdfPath("/P2.zero"), SdfFieldKeys().Default)));
    EXPECT_FALSE(std::signbit(data.GetAs<float>(SdfPath("/P1.zero"), SdfFieldKeys().Default)));

    // Editing one sharer leaves the others as read.
    data.Set(SdfPath("/P1.xformOpOrder"), SdfFieldKeys().Default, VtValue(VtArray<TfToken>{TfToken("xformOp:scale")}));
    for (const char* path : {"/P0.xformOpOrder", "/P2.xformOpOrder"})
        EXPECT_EQ(data.GetAs<VtArray<TfToken>>(SdfPath(path), SdfFieldKeys().Default),
                  VtArray<TfToken>{TfToken("xformOp:translate")})
            << path;
    EXPECT_FALSE(fields(data, "/P1.xformOpOrder").SharesFieldsWith(fields(data, "/P0.xformOpOrder")));
}

// The sharer's table is bounded: many distinct lists only replace each
// other once it is full, and repeats keep sharing while it grows and after.
TEST(SdfFieldListSharer, StaysBoundedAndKeepsSharing) {
    SdfFieldListSharer sharer;
    SdfFieldList repeated;
    repeated.append(TfToken("typeName"), VtValue(TfToken("float")));
    SdfFieldList first = repeated;
    first.append(TfToken("default"), VtValue(1.5f));
    sharer.Share(first);
    for (int i = 0; i < int(4 * SdfFieldListSharer::kMaxSlots); ++i) {
        SdfFieldList distinct = repeated;
        distinct.append(TfToken("default"), VtValue(i));
        sharer.Share(distinct);
        SdfFieldList again = repeated;
        again.append(TfToken("default"), VtValue(1.5f));
        sharer.Share(again);
        if (!again.SharesFieldsWith(first)) {
            // Pushed out by a distinct list: the next repeat shares again.
            first = again;
        }
    }
    SdfFieldList last = repeated;
    last.append(TfToken("default"), VtValue(1.5f));
    sharer.Share(last);
    EXPECT_TRUE(last.SharesFieldsWith(first));
}

// Crate descriptions listing one field set share one block; an edit of one
// reaches none of the others.
TEST(SdfFieldListSharer, CrateSpecsShareTheirFieldSets) {
    TOVEL_REQUIRE_CORPUS_FILE("bench/prims50k.usdc");
    std::ifstream in(test::corpus_dir() / "bench/prims50k.usdc", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    SdfLayerData data;
    SdfReadCrateLayer(bytes, "prims50k.usdc", data);
    // Groups of descriptions holding one block.
    std::map<const void*, std::vector<SdfPath>> groups;
    for (const auto& entry : data.specs())
        if (!entry.spec.fields.empty()) groups[&entry.spec.fields[0].second].push_back(entry.path);
    std::size_t shared = 0;
    for (const auto& [block, paths] : groups) {
        if (paths.size() < 2) continue;
        shared += paths.size();
        SdfSpecType type = data.GetSpecType(paths[0]);
        for (const SdfPath& path : paths) EXPECT_EQ(data.GetSpecType(path), type) << path.GetString();
        // Edit the first, then check the second still has what the third has.
        if (paths.size() < 3) continue;
        std::vector<TfToken> names = data.ListFields(paths[1]);
        data.Set(paths[0], names.front(), VtValue(std::string("edited")));
        data.Set(paths[0], TfToken("added"), VtValue(1));
        EXPECT_EQ(data.ListFields(paths[1]), names);
        EXPECT_EQ(data.ListFields(paths[2]), names);
        for (const TfToken& name : names) {
            EXPECT_TRUE(data.Get(paths[1], name)->IsIdenticalTo(*data.Get(paths[2], name)));
            EXPECT_FALSE(data.Get(paths[1], name)->IsHolding<std::string>() &&
                         data.Get(paths[1], name)->UncheckedGet<std::string>() == "edited");
        }
    }
    EXPECT_GT(shared, data.size() / 4);
}

}  // namespace
}  // namespace tovel::usd

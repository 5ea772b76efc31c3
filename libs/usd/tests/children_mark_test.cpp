// A mark reads back a children list as it was, whatever the layer did to it
// since, and never holds the layer's list while only children are added.

#include "libs/usd/sdf/children_mark.hpp"

#include "libs/usd/sdf/layer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tovel::usd {
namespace {

const TfToken& prim_children() { return SdfChildrenKeys().PrimChildren; }

// /World with children A, B, C, each with a child Kid.
SdfLayerRefPtr world_with_children() {
    SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("marks.usda");
    EXPECT_TRUE(layer->CreateSpec(SdfPath("/World"), SdfSpecType::Prim));
    for (const char* name : {"A", "B", "C"}) {
        const SdfPath child = SdfPath("/World").AppendChild(TfToken(name));
        EXPECT_TRUE(layer->CreateSpec(child, SdfSpecType::Prim));
        EXPECT_TRUE(layer->CreateSpec(child.AppendChild(TfToken("Kid")), SdfSpecType::Prim));
    }
    return layer;
}

std::vector<std::string> names(std::span<const TfToken> list) {
    std::vector<std::string> out;
    for (const TfToken& name : list) out.push_back(name.GetString());
    return out;
}

const VtValue* list_now(const SdfLayerRefPtr& layer, const char* path, const TfToken& field = prim_children()) {
    return layer->GetData().Get(SdfPath(path), field);
}

struct LaterChange {
    const char* name;
    std::function<void(SdfLayer&)> change;
    bool changed_otherwise;
};

class SdfChildrenMarkTest : public ::testing::TestWithParam<LaterChange> {};

TEST_P(SdfChildrenMarkTest, ReadsTheListBackAsMarked) {
    const SdfLayerRefPtr layer = world_with_children();
    const SdfChildrenMark world(layer, SdfPath("/World"), prim_children());
    const SdfChildrenMark kid(layer, SdfPath("/World/B"), prim_children());
    GetParam().change(*layer);
    EXPECT_EQ(world.changed_otherwise(), GetParam().changed_otherwise);
    EXPECT_EQ(names(world.names_then(list_now(layer, "/World"))), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(names(kid.names_then(list_now(layer, "/World/B"))), (std::vector<std::string>{"Kid"}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SdfChildrenMarkTest,
    ::testing::Values(
        LaterChange{"Nothing", [](SdfLayer&) {}, false},
        LaterChange{"ChildrenAdded",
                    [](SdfLayer& layer) {
                        layer.CreateSpec(SdfPath("/World/D"), SdfSpecType::Prim);
                        layer.CreateSpec(SdfPath("/World/E"), SdfSpecType::Prim);
                    },
                    false},
        LaterChange{"AddedThenOneRemoved",
                    [](SdfLayer& layer) {
                        layer.CreateSpec(SdfPath("/World/D"), SdfSpecType::Prim);
                        layer.DeleteSpec(SdfPath("/World/A"));
                        layer.CreateSpec(SdfPath("/World/A"), SdfSpecType::Prim);
                    },
                    true},
        LaterChange{"ListSet",
                    [](SdfLayer& layer) {
                        layer.SetField(SdfPath("/World"), SdfChildrenKeys().PrimChildren,
                                       VtValue(TfTokenVector{TfToken("C"), TfToken("A"), TfToken("B")}));
                    },
                    true},
        LaterChange{"ParentRemoved", [](SdfLayer& layer) { layer.DeleteSpec(SdfPath("/World")); }, true},
        LaterChange{"ContentReplaced", [](SdfLayer& layer) { layer.Clear(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The point of a mark: the layer's list stays its own, so adding a child
// grows it in place instead of copying it (a copy would move its names).
TEST(SdfChildrenMark, LeavesTheListToGrowInPlace) {
    const SdfLayerRefPtr layer = world_with_children();
    TfTokenVector roomy{TfToken("A"), TfToken("B"), TfToken("C")};
    roomy.reserve(16);
    layer->SetField(SdfPath("/World"), prim_children(), VtValue(std::move(roomy)));
    const TfToken* names_at = list_now(layer, "/World")->UncheckedGet<TfTokenVector>().data();
    const SdfChildrenMark mark(layer, SdfPath("/World"), prim_children());
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/D"), SdfSpecType::Prim));
    EXPECT_EQ(list_now(layer, "/World")->UncheckedGet<TfTokenVector>().data(), names_at);
    EXPECT_EQ(names(mark.names_then(list_now(layer, "/World"))), (std::vector<std::string>{"A", "B", "C"}));
}

// A list that was not there reads back empty, and a mark dropped before its
// layer (or after it) leaves nothing behind.
TEST(SdfChildrenMark, AMissingListAndAGoneLayer) {
    SdfLayerRefPtr layer = world_with_children();
    SdfChildrenMark mark(layer, SdfPath("/World/A/Kid"), prim_children());
    EXPECT_FALSE(mark.had_list());
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/A/Kid/Toy"), SdfSpecType::Prim));
    EXPECT_TRUE(mark.names_then(list_now(layer, "/World/A/Kid")).empty());
    SdfChildrenMark moved = std::move(mark);
    layer.reset();
    EXPECT_FALSE(moved.changed_otherwise());
}

// A layer that several stages compose (a sublayer two scenes share) is read
// by each scene's edits at once, and each marks the lists it reads: marks
// taken and dropped on one layer from several threads at once leave the
// layer's own bookkeeping whole, and a later mark is handed the list.
TEST(SdfChildrenMark, MarksTakenOnOneLayerFromSeveralThreadsAtOnce) {
    const SdfLayerRefPtr layer = world_with_children();
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&layer] {
            for (int i = 0; i < 4000; ++i) {
                const SdfChildrenMark world(layer, SdfPath("/World"), prim_children());
                const SdfChildrenMark kid(layer, SdfPath("/World/B"), prim_children());
                EXPECT_EQ(world.size(), 3u);
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    const SdfChildrenMark world(layer, SdfPath("/World"), prim_children());
    ASSERT_TRUE(layer->DeleteSpec(SdfPath("/World/A")));
    EXPECT_TRUE(world.changed_otherwise());
    EXPECT_EQ(names(world.names_then(list_now(layer, "/World"))), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace tovel::usd

#include "libs/usd/sdf/layer_edit_watch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/spec.hpp"

namespace tovel::usd {
namespace {

const char* kWorld = R"(#usda 1.0
def Xform "World"
{
    double size = 1
    def Sphere "Ball"
    {
        double radius = 2
    }
    def Xform "Shelf"
    {
        def Cube "Box" {}
    }
}
)";

SdfLayerRefPtr world_layer() {
    SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("watch.usda");
    EXPECT_TRUE(layer->ImportFromString(kWorld));
    return layer;
}

std::set<SdfPath> paths(std::initializer_list<const char*> texts) {
    std::set<SdfPath> out;
    for (const char* text : texts) out.insert(SdfPath(text));
    return out;
}

// Each kind of write notes the spec it wrote and, where a children list
// changed, the parent; a write that changes nothing (the same value again,
// an erase of a field not there) and every read note nothing.
TEST(SdfLayerEditWatch, NotesTheSpecsEachWriteTouched) {
    const SdfLayerRefPtr layer = world_layer();
    const TfToken radius("radius");
    struct Case {
        const char* name;
        std::function<void()> write;
        std::set<SdfPath> noted;
    };
    const std::vector<Case> cases = {
        {"field set", [&] { layer->SetField(SdfPath("/World/Ball.radius"), TfToken("default"), VtValue(3.0)); },
         paths({"/World/Ball.radius"})},
        {"same value again", [&] { layer->SetField(SdfPath("/World/Ball.radius"), TfToken("default"), VtValue(3.0)); },
         {}},
        {"field erased", [&] { layer->EraseField(SdfPath("/World/Ball.radius"), TfToken("default")); },
         paths({"/World/Ball.radius"})},
        {"absent field erased", [&] { layer->EraseField(SdfPath("/World/Ball.radius"), TfToken("default")); }, {}},
        {"spec made", [&] { layer->CreateSpec(SdfPath("/World/Shelf/Jar"), SdfSpecType::Prim); },
         paths({"/World/Shelf", "/World/Shelf/Jar"})},
        {"subtree deleted", [&] { layer->DeleteSpec(SdfPath("/World/Shelf")); }, paths({"/World", "/World/Shelf"})},
        {"reads", [&] {
             (void)layer->GetField(SdfPath("/World"), TfToken("typeName"));
             std::string text;
             (void)layer->ExportToString(&text);
         },
         {}},
    };
    for (const Case& c : cases) {
        SdfLayerEditWatch watch;
        c.write();
        const SdfLayerEditWatch::Edits* edits = watch.edits_of(layer.get());
        if (c.noted.empty()) {
            EXPECT_EQ(edits, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(edits, nullptr) << c.name;
        EXPECT_EQ(edits->paths, c.noted) << c.name;
        EXPECT_FALSE(edits->whole) << c.name;
    }
}

// Content replaced at once is noted whole; a nested watch sees only its own
// span, the outer one everything; another thread's edits are its own.
TEST(SdfLayerEditWatch, WholeReplacementsNestingAndThreads) {
    const SdfLayerRefPtr layer = world_layer();
    const SdfLayerRefPtr other = world_layer();
    SdfLayerEditWatch outer;
    layer->SetField(SdfPath("/World"), TfToken("kind"), VtValue(TfToken("group")));
    {
        SdfLayerEditWatch inner;
        ASSERT_TRUE(layer->ImportFromString(kWorld));
        ASSERT_NE(inner.edits_of(layer.get()), nullptr);
        EXPECT_TRUE(inner.edits_of(layer.get())->whole);
        EXPECT_TRUE(inner.edits_of(layer.get())->paths.empty());
    }
    std::thread([&] { other->SetField(SdfPath("/World"), TfToken("kind"), VtValue(TfToken("group"))); }).join();
    other->Clear();
    const SdfLayerEditWatch::Edits* edits = outer.edits_of(layer.get());
    ASSERT_NE(edits, nullptr);
    EXPECT_TRUE(edits->whole);
    EXPECT_EQ(edits->paths, paths({"/World"}));
    ASSERT_NE(outer.edits_of(other.get()), nullptr);
    EXPECT_TRUE(outer.edits_of(other.get())->whole);
    EXPECT_TRUE(outer.edits_of(other.get())->paths.empty()) << "the other thread's set is not this watch's";
}

}  // namespace
}  // namespace tovel::usd

#include "libs/usd/sdf/edit_journal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/spec.hpp"

namespace tovel::usd {
namespace {

const char* kWorld = R"(#usda 1.0
def Xform "World"
{
    def Sphere "Ball"
    {
        double radius = 2
    }
}
)";

std::vector<SdfEditedPath> edited_since(const SdfLayerRefPtr& layer, std::uint64_t since) {
    std::vector<SdfEditedPath> edits;
    EXPECT_TRUE(layer->GetEditedPathsSince(since, &edits));
    return edits;
}

std::vector<SdfEditedPath> by_path(std::vector<SdfEditedPath> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const SdfEditedPath& a, const SdfEditedPath& b) { return a.path < b.path; });
    return edits;
}

// A reader that built from the layer at one count gets the paths each edit
// after it touched, a children list told apart from the path's own fields, and
// nothing for reads or writes that change nothing.
TEST(SdfEditJournal, AReaderGetsThePathsTheEditsAfterItsCountTouched) {
    const SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("journal.usda");
    ASSERT_TRUE(layer->ImportFromString(kWorld));
    const std::uint64_t unread = layer->GetEditCount();
    layer->SetField(SdfPath("/World/Ball.radius"), TfToken("default"), VtValue(5.0));
    EXPECT_EQ(layer->GetEditCount(), unread) << "a layer no stage composes from keeps no journal";
    layer->MarkComposedFrom();
    const std::uint64_t read_at = layer->GetEditCount();
    EXPECT_TRUE(edited_since(layer, read_at).empty());

    layer->SetField(SdfPath("/World/Ball.radius"), TfToken("default"), VtValue(3.0));
    layer->SetField(SdfPath("/World/Ball.radius"), TfToken("default"), VtValue(3.0));
    (void)layer->GetField(SdfPath("/World/Ball.radius"), TfToken("default"));
    const std::uint64_t after_value = layer->GetEditCount();
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/World/Jar"), SdfSpecType::Prim));
    ASSERT_TRUE(layer->DeleteSpec(SdfPath("/World/Ball")));

    const std::vector<SdfEditedPath> all = {
        {SdfPath("/World/Ball.radius"), false}, {SdfPath("/World/Jar"), false}, {SdfPath("/World"), true},
        {SdfPath("/World/Ball"), false},        {SdfPath("/World"), true},
    };
    EXPECT_EQ(edited_since(layer, read_at), all);
    EXPECT_EQ(edited_since(layer, after_value), std::vector<SdfEditedPath>(all.begin() + 1, all.end()));
    EXPECT_TRUE(edited_since(layer, layer->GetEditCount()).empty());
    EXPECT_FALSE(layer->GetEditedPathsSince(layer->GetEditCount() + 1, nullptr)) << "a count never reached";
}

// Content replaced at once (a new text, a reload, a merge) tells a reader
// where it differs, as the edits making it would have: a value at its
// property, each prim or property that came, a subtree that went at its top
// only, a parent whose children alone changed as a children list; the same
// content again tells nothing.
TEST(SdfEditJournal, ContentReplacedTellsWhereItDiffers) {
    const SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("journal.usda");
    layer->MarkComposedFrom();
    ASSERT_TRUE(layer->ImportFromString(kWorld));
    const std::uint64_t before = layer->GetEditCount();
    ASSERT_TRUE(layer->ImportFromString(kWorld));
    EXPECT_TRUE(edited_since(layer, before).empty()) << "the same text again";

    ASSERT_TRUE(layer->ImportFromString(R"(#usda 1.0
def Xform "World"
{
    def Sphere "Ball"
    {
        double radius = 3
    }
    def Xform "Jar"
    {
        def Cube "Lid"
        {
            double size = 1
        }
    }
}
def Xform "Sky" (
    kind = "group"
)
{
}
)"));
    const std::uint64_t grown = layer->GetEditCount();
    const std::vector<SdfEditedPath> edits = by_path(edited_since(layer, before));
    const std::vector<SdfEditedPath> told = by_path({
        {SdfPath("/"), true}, {SdfPath("/Sky"), false}, {SdfPath("/World"), true},
        {SdfPath("/World/Ball.radius"), false}, {SdfPath("/World/Jar"), false},
    });
    std::vector<SdfEditedPath> came = told;
    came.insert(came.end(), {{SdfPath("/World/Jar/Lid"), false}, {SdfPath("/World/Jar/Lid.size"), false}});
    EXPECT_EQ(edits, by_path(came));

    ASSERT_TRUE(layer->ImportFromString(kWorld));
    EXPECT_EQ(by_path(edited_since(layer, grown)), told) << "the same places, gone again";
}

// Content that differs in more places than a reader would read one by one,
// and edits older than the record keeps, leave a reader from before them to
// read the layer again whole.
TEST(SdfEditJournal, ContentReplacedMuchOrForgottenIsReadWhole) {
    const SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("journal.usda");
    layer->MarkComposedFrom();
    ASSERT_TRUE(layer->ImportFromString(kWorld));
    const std::uint64_t before = layer->GetEditCount();
    std::string many = "#usda 1.0\n";
    for (int i = 0; i < 5000; ++i) many += "def \"P" + std::to_string(i) + "\"\n{\n}\n";
    ASSERT_TRUE(layer->ImportFromString(many));
    EXPECT_FALSE(layer->GetEditedPathsSince(before, nullptr));
    EXPECT_TRUE(layer->GetEditedPathsSince(layer->GetEditCount(), nullptr));

    SdfEditJournal journal(4);
    for (int i = 0; i < 4; ++i) journal.note(SdfPath("/A" + std::to_string(i)));
    std::vector<SdfEditedPath> edits;
    ASSERT_TRUE(journal.edited_since(0, &edits));
    EXPECT_EQ(edits.size(), 4u);
    journal.note(SdfPath("/A4"));
    EXPECT_FALSE(journal.edited_since(0, nullptr)) << "the oldest edits were let go";
    edits.clear();
    ASSERT_TRUE(journal.edited_since(2, &edits));
    EXPECT_EQ(edits, (std::vector<SdfEditedPath>{{SdfPath("/A2")}, {SdfPath("/A3")}, {SdfPath("/A4")}}));
}

}  // namespace
}  // namespace tovel::usd

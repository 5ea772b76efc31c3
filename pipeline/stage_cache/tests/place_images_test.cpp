#include "pipeline/stage_cache/place_images.hpp"

#include "libs/usd/sdf/schema.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovel {
namespace {

using usd::SdfPath;
using usd::TfToken;

usd::SdfLayerRefPtr layer_of(const std::string& text) {
    usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("place_images_test.usda");
    EXPECT_TRUE(layer->ImportFromString(text));
    return layer;
}

usd::SdfSpecData spec_at(const usd::SdfLayerRefPtr& layer, const char* path) {
    return *layer->GetData().GetSpec(SdfPath(path));
}

void add_prim(const usd::SdfLayerRefPtr& layer, const char* path) {
    ASSERT_TRUE(layer->CreateSpec(SdfPath(path), usd::SdfSpecType::Prim));
    layer->SetField(SdfPath(path), usd::SdfFieldKeys().Specifier, usd::VtValue(usd::SdfSpecifier::Def));
}

constexpr const char* kParent = "#usda 1.0\n\ndef Xform \"P\"\n{\n    def Xform \"a\"\n    {\n    }\n\n"
                                "    def Xform \"b\"\n    {\n    }\n}\n";

// `records` laid in turn onto kParent, the layer as the edits found it, and
// onto `left`, what they left (a save that got through before a kill): both
// give `left`.
void expect_replays_give(const std::vector<std::string>& records, const std::string& left) {
    for (const std::string& start : {std::string(kParent), left}) {
        SCOPED_TRACE(start == left ? "onto what the edits left" : "onto the layer as it was");
        const usd::SdfLayerRefPtr replayed = layer_of(start);
        for (const std::string& one : records) ASSERT_TRUE(apply_place_image_record(replayed, one));
        EXPECT_EQ(replayed->ExportToString(), left);
    }
}

// Two edits under one prim: its children put in another order (a record
// that carries the list), then a child made (one whose list follows from
// making it). Replayed onto the layer as it was they give what the edits
// left; replayed onto what the edits left (a save that got through before
// a kill) they leave it as it is, the made child still listed.
TEST(PlaceImages, RecordsLaidOverWhatTheyLeftLeaveItAsItIs) {
    const usd::SdfLayerRefPtr layer = layer_of(kParent);
    const usd::SdfSpecData before_order = spec_at(layer, "/P");
    layer->SetField(SdfPath("/P"), usd::SdfChildrenKeys().PrimChildren,
                    usd::VtValue(usd::TfTokenVector{TfToken("b"), TfToken("a")}));
    const std::optional<std::string> reorder =
        place_image_record(layer, {{RecordedPlace::Kind::Spec, SdfPath("/P"), &before_order}});
    ASSERT_TRUE(reorder);
    ASSERT_NE(reorder->find("C /P primChildren b a\n"), std::string::npos) << *reorder;

    const usd::SdfSpecData before_add = spec_at(layer, "/P");
    add_prim(layer, "/P/d");
    const std::optional<std::string> add =
        place_image_record(layer, {{RecordedPlace::Kind::Subtree, SdfPath("/P/d"), nullptr},
                                   {RecordedPlace::Kind::Spec, SdfPath("/P"), &before_add}});
    ASSERT_TRUE(add);
    const std::string left = layer->ExportToString();

    expect_replays_give({*reorder, *add}, left);
}

// A value set on an attribute the layer holds, recorded as that spec alone
// (as a merge down records what it writes): the record reads back, and laid
// onto the layer as it was it sets that value and nothing else.
TEST(PlaceImages, AnAttributesValueRecordedAloneReadsBackAndLaysTheValue) {
    const char* text = "#usda 1.0\n\ndef Xform \"P\"\n{\n    custom float3 tovel:color = (0, 0, 1)\n"
                       "    uniform token u = \"x\"\n}\n";
    const usd::SdfLayerRefPtr layer = layer_of(text);
    const usd::SdfSpecData before = spec_at(layer, "/P.tovel:color");
    layer->SetField(SdfPath("/P.tovel:color"), usd::SdfFieldKeys().Default, usd::VtValue(usd::GfVec3f(1, 0, 0)));
    const std::optional<std::string> record =
        place_image_record(layer, {{RecordedPlace::Kind::Spec, SdfPath("/P.tovel:color"), &before}});
    ASSERT_TRUE(record);
    const usd::SdfLayerRefPtr replayed = layer_of(text);
    ASSERT_TRUE(apply_place_image_record(replayed, *record)) << *record;
    EXPECT_EQ(replayed->ExportToString(), layer->ExportToString());
}

// Variants made, recorded as a merge down records them: each new variant a
// subtree of its own (its set's too when the set is new), beside the specs
// that list them, in the order their paths sort (a set after its
// variants). The record is written, and laid onto the layer as it was, or
// as the edits left it, it gives what they left.
TEST(PlaceImages, VariantsMadeInASetOrWithItReplay) {
    using Kind = RecordedPlace::Kind;
    const auto make = [](const usd::SdfLayerRefPtr& layer, const char* path, usd::SdfSpecType type) {
        ASSERT_TRUE(layer->CreateSpec(SdfPath(path), type)) << path;
        if (type == usd::SdfSpecType::Prim) {
            layer->SetField(SdfPath(path), usd::SdfFieldKeys().Specifier, usd::VtValue(usd::SdfSpecifier::Def));
        }
    };
    const struct {
        const char* what;
        const char* before;
        std::vector<std::pair<const char*, usd::SdfSpecType>> made;
        std::vector<std::pair<Kind, const char*>> places;
    } cases[] = {
        {"a variant added to a set the layer holds",
         "#usda 1.0\n\ndef \"P\" (\n    prepend variantSets = \"look\"\n)\n{\n    variantSet \"look\" = {\n"
         "        \"red\" {\n        }\n    }\n}\n",
         {{"/P{look=green}", usd::SdfSpecType::Variant}, {"/P{look=green}Q", usd::SdfSpecType::Prim}},
         {{Kind::Spec, "/P"}, {Kind::Subtree, "/P{look=green}"}, {Kind::Spec, "/P{look=}"}}},
        {"a new set and its variants",
         "#usda 1.0\n\ndef \"P\"\n{\n}\n",
         {{"/P{size=}", usd::SdfSpecType::VariantSet},
          {"/P{size=big}", usd::SdfSpecType::Variant},
          {"/P{size=big}Q", usd::SdfSpecType::Prim},
          {"/P{size=small}", usd::SdfSpecType::Variant}},
         {{Kind::Spec, "/P"}, {Kind::Subtree, "/P{size=big}"}, {Kind::Subtree, "/P{size=small}"},
          {Kind::Subtree, "/P{size=}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const usd::SdfLayerRefPtr layer = layer_of(c.before);
        std::vector<std::optional<usd::SdfSpecData>> before;
        for (const auto& [kind, path] : c.places) {
            const usd::SdfSpecData* held = layer->GetData().GetSpec(SdfPath(path));
            before.push_back(held != nullptr ? std::optional<usd::SdfSpecData>(*held) : std::nullopt);
        }
        for (const auto& [path, type] : c.made) make(layer, path, type);
        std::vector<RecordedPlace> places;
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            places.push_back({c.places[i].first, SdfPath(c.places[i].second), before[i] ? &*before[i] : nullptr});
        }
        const std::optional<std::string> record = place_image_record(layer, places);
        ASSERT_TRUE(record);
        const std::string left = layer->ExportToString();
        for (const std::string& start : {std::string(c.before), left}) {
            const usd::SdfLayerRefPtr replayed = layer_of(start);
            ASSERT_TRUE(apply_place_image_record(replayed, *record)) << *record;
            EXPECT_EQ(replayed->ExportToString(), left) << *record;
        }
    }
}

// A child removed, brought back in its old place (an undo: a record that
// carries its parent's list), then its sibling removed (a removal records
// the subtree alone: its parent's list follows from it). Laid over what
// they left, the last record finds its child gone already; the list the
// one before it laid must not keep the name.
TEST(PlaceImages, ARemovalLaidOverWhatItLeftTakesTheNameFromTheList) {
    const usd::SdfLayerRefPtr layer = layer_of(kParent);
    std::vector<std::string> records;
    const auto record = [&](const char* subtree, bool with_parent) {
        const usd::SdfSpecData parent = spec_at(layer, "/P");
        return [&, subtree, with_parent, parent](const auto& edit) {
            edit();
            std::vector<RecordedPlace> places{{RecordedPlace::Kind::Subtree, SdfPath(subtree), nullptr}};
            if (with_parent) places.push_back({RecordedPlace::Kind::Spec, SdfPath("/P"), &parent});
            const std::optional<std::string> made = place_image_record(layer, places);
            ASSERT_TRUE(made);
            records.push_back(*made);
        };
    };
    record("/P/a", false)([&] { ASSERT_TRUE(layer->DeleteSpec(SdfPath("/P/a"))); });
    record("/P/a", true)([&] {
        add_prim(layer, "/P/a");
        layer->SetField(SdfPath("/P"), usd::SdfChildrenKeys().PrimChildren,
                        usd::VtValue(usd::TfTokenVector{TfToken("a"), TfToken("b")}));
    });
    record("/P/b", false)([&] { ASSERT_TRUE(layer->DeleteSpec(SdfPath("/P/b"))); });
    ASSERT_NE(records[1].find("C /P primChildren a b\n"), std::string::npos) << records[1];
    const std::string left = layer->ExportToString();

    expect_replays_give(records, left);
}

// A child made, removed, made again (each list follows from its subtree),
// then a sibling made after it. Laid over what they left, the second make
// lists the child after the sibling the file already holds unless the
// record places it after the name it followed.
TEST(PlaceImages, AChildMadeAgainKeepsItsPlaceBeforeLaterSiblings) {
    const usd::SdfLayerRefPtr layer = layer_of(kParent);
    std::vector<std::string> records;
    const auto record = [&](const char* subtree, const auto& edit) {
        const usd::SdfSpecData parent = spec_at(layer, "/P");
        const bool existed = layer->HasSpec(SdfPath(subtree));
        const usd::SdfSpecData old = existed ? spec_at(layer, subtree) : usd::SdfSpecData(usd::SdfSpecType::Prim);
        edit();
        const std::optional<std::string> made =
            place_image_record(layer, {{RecordedPlace::Kind::Subtree, SdfPath(subtree), existed ? &old : nullptr},
                                       {RecordedPlace::Kind::Spec, SdfPath("/P"), &parent}});
        ASSERT_TRUE(made);
        records.push_back(*made);
    };
    record("/P/c", [&] { add_prim(layer, "/P/c"); });
    record("/P/c", [&] { ASSERT_TRUE(layer->DeleteSpec(SdfPath("/P/c"))); });
    record("/P/c", [&] { add_prim(layer, "/P/c"); });
    record("/P/d", [&] { add_prim(layer, "/P/d"); });
    EXPECT_EQ(records[3].find("C /P"), std::string::npos) << "a made child costs no list: " << records[3];
    const std::string left = layer->ExportToString();

    expect_replays_give(records, left);
}

// A record that makes subtrees under two prims, laid onto a layer that
// lacks the second: it does not fit, and the layer keeps the first
// prim's children as they were, with no half of the record in it.
TEST(PlaceImages, ARecordThatDoesNotFitLeavesTheLayer) {
    const usd::SdfLayerRefPtr layer = layer_of("#usda 1.0\n\ndef Xform \"A\"\n{\n}\n\ndef Xform \"B\"\n{\n}\n");
    const usd::SdfSpecData a = spec_at(layer, "/A");
    const usd::SdfSpecData b = spec_at(layer, "/B");
    add_prim(layer, "/A/x");
    add_prim(layer, "/B/y");
    const std::optional<std::string> record =
        place_image_record(layer, {{RecordedPlace::Kind::Subtree, SdfPath("/A/x"), nullptr},
                                   {RecordedPlace::Kind::Spec, SdfPath("/A"), &a},
                                   {RecordedPlace::Kind::Subtree, SdfPath("/B/y"), nullptr},
                                   {RecordedPlace::Kind::Spec, SdfPath("/B"), &b}});
    ASSERT_TRUE(record);

    const usd::SdfLayerRefPtr other = layer_of("#usda 1.0\n\ndef Xform \"A\"\n{\n}\n");
    const std::string before = other->ExportToString();
    EXPECT_FALSE(apply_place_image_record(other, *record));
    EXPECT_EQ(other->ExportToString(), before);
    EXPECT_FALSE(other->HasSpec(SdfPath("/A/x")));

    EXPECT_FALSE(apply_place_image_record(other, "tovel place images 1\nQ /A\n\n#usda 1.0\n"));
    EXPECT_EQ(other->ExportToString(), before);
}

}  // namespace
}  // namespace tovel

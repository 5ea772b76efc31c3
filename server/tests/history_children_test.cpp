// A step's undo and redo under a wide parent, whose children list the
// history keeps as what the step changed of it: adds, removes and remade
// children, with or without another client's edits since, give the lists
// a step-by-step history would; and a recorded step holds none of the
// layer's list, so the parent keeps growing in place.

#include "server/history_specs.hpp"

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/spec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::server {
namespace {

using usd::SdfPath;
using usd::TfToken;
using usd::VtValue;

const SdfPath kWorld("/World");
const TfToken& prim_children() { return usd::SdfChildrenKeys().PrimChildren; }

std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("C" + std::to_string(i));
    return names;
}

// /World listing `count` children, with room in its list to grow in place.
usd::SdfLayerRefPtr wide_world(int count) {
    usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("wide.usda");
    EXPECT_TRUE(layer->CreateSpec(kWorld, usd::SdfSpecType::Prim));
    for (const std::string& name : numbered(count)) {
        EXPECT_TRUE(layer->CreateSpec(kWorld.AppendChild(TfToken(name)), usd::SdfSpecType::Prim));
    }
    usd::TfTokenVector roomy = layer->GetFieldAs<usd::TfTokenVector>(kWorld, prim_children());
    roomy.reserve(4 * roomy.size());
    layer->SetField(kWorld, prim_children(), VtValue(std::move(roomy)));
    return layer;
}

std::vector<std::string> children(const usd::SdfLayerRefPtr& layer) {
    std::vector<std::string> names;
    for (const TfToken& name : layer->GetFieldAs<usd::TfTokenVector>(kWorld, prim_children())) {
        names.push_back(name.GetString());
    }
    return names;
}

const TfToken* list_storage(const usd::SdfLayerRefPtr& layer) {
    return layer->GetData().Get(kWorld, prim_children())->UncheckedGet<usd::TfTokenVector>().data();
}

void add(usd::SdfLayer& layer, const char* name) {
    ASSERT_TRUE(layer.CreateSpec(kWorld.AppendChild(TfToken(name)), usd::SdfSpecType::Prim));
}

// The places the server covers for a step under /World (the layer's
// metadata, /World as a listing, the subtrees the step names), the step
// recorded as the server records it.
struct Recorded {
    std::vector<CoveredPlace> places;
    CoveredStep step;
};

Recorded record_step(const usd::SdfLayerRefPtr& layer, const std::vector<const char*>& named,
                     const std::function<void(usd::SdfLayer&)>& edit) {
    Recorded recorded;
    recorded.places.push_back(cover_place(layer, SdfPath()));
    for (const char* path : named) recorded.places.push_back(cover_place(layer, SdfPath(path)));
    const CoveredPlace listing = cover_listing(layer, kWorld);
    recorded.places.push_back(listing);
    const CoveredSpecs before = CoveredSpecs::take_before(recorded.places);
    edit(*layer);
    for (CoveredPlace& made : cover_new_children(before, listing)) recorded.places.push_back(std::move(made));
    recorded.step = CoveredStep::record(before, CoveredSpecs::take(recorded.places));
    return recorded;
}

// Takes a step back as an undo (or a redo) does, giving the step that goes
// the other way; none when it was refused.
std::optional<Recorded> take_back_step(const Recorded& recorded, std::optional<std::string>& refusal) {
    const CoveredSpecs now = CoveredSpecs::take(recorded.places);
    refusal = changed_since(recorded.step, now);
    if (refusal) return std::nullopt;
    take_back(recorded.places, recorded.step);
    return Recorded{recorded.places, CoveredStep::record(now, CoveredSpecs::take(recorded.places))};
}

constexpr int kWide = 80;  // past what a before image marks instead of holding

std::vector<std::string> with(std::vector<std::string> names, std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

std::vector<std::string> without(std::vector<std::string> names, const std::string& name) {
    std::erase(names, name);
    return names;
}

struct StepCase {
    const char* name;
    std::vector<const char*> named;  // subtrees the step covers besides /World's list
    std::function<void(usd::SdfLayer&)> step;
    std::function<void(usd::SdfLayer&)> later;  // another client's, after the step
    std::optional<std::string> refusal;
    std::vector<std::string> undone;  // /World's children after the undo
    std::vector<std::string> redone;  // and after the redo
};

class HistoryChildrenTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(HistoryChildrenTest, UndoAndRedoGiveBackWhatTheStepChanged) {
    const StepCase& test = GetParam();
    const usd::SdfLayerRefPtr layer = wide_world(kWide);
    const Recorded step = record_step(layer, test.named, test.step);
    test.later(*layer);
    std::optional<std::string> refusal;
    const std::optional<Recorded> back = take_back_step(step, refusal);
    EXPECT_EQ(refusal, test.refusal);
    if (!back) return;
    EXPECT_EQ(children(layer), test.undone);
    const std::optional<Recorded> again = take_back_step(*back, refusal);
    ASSERT_FALSE(refusal.has_value()) << *refusal;
    EXPECT_EQ(children(layer), test.redone);
}

void remove_c5(usd::SdfLayer& layer) { ASSERT_TRUE(layer.DeleteSpec(SdfPath("/World/C5"))); }

void remake_c5(usd::SdfLayer& layer) {
    remove_c5(layer);
    ASSERT_TRUE(layer.CreateSpec(SdfPath("/World/C5"), usd::SdfSpecType::Prim));
}

const std::vector<std::string> kAll = numbered(kWide);
const std::vector<std::string> kRemade = with(without(kAll, "C5"), {"C5"});
const std::vector<std::string> kC5AfterC6 = [] {
    std::vector<std::string> names = without(without(kAll, "C4"), "C5");
    names.insert(names.begin() + 5, "C5");
    return names;
}();

INSTANTIATE_TEST_SUITE_P(
    Steps, HistoryChildrenTest,
    ::testing::Values(
        StepCase{"Add", {}, [](usd::SdfLayer& l) { add(l, "New"); }, [](usd::SdfLayer&) {}, std::nullopt, kAll,
                 with(kAll, {"New"})},
        // The step's child goes back to its place, before the other's.
        StepCase{"AddThenAnotherAdds", {}, [](usd::SdfLayer& l) { add(l, "New"); },
                 [](usd::SdfLayer& l) { add(l, "Other"); }, std::nullopt, with(kAll, {"Other"}),
                 with(kAll, {"New", "Other"})},
        StepCase{"TwoAddsInOneStep", {},
                 [](usd::SdfLayer& l) {
                     add(l, "New");
                     add(l, "Newer");
                 },
                 [](usd::SdfLayer&) {}, std::nullopt, kAll, with(kAll, {"New", "Newer"})},
        StepCase{"AddThenAnotherRemovesTheNewChild", {}, [](usd::SdfLayer& l) { add(l, "New"); },
                 [](usd::SdfLayer& l) { l.DeleteSpec(SdfPath("/World/New")); }, std::string("/World/New"), {}, {}},
        StepCase{"AddThenAnotherChangesTheParentsKind", {},
                 [](usd::SdfLayer& l) {
                     add(l, "New");
                     l.SetField(kWorld, usd::SdfFieldKeys().Kind, VtValue(TfToken("group")));
                 },
                 [](usd::SdfLayer& l) { l.SetField(kWorld, usd::SdfFieldKeys().Kind, VtValue(TfToken("assembly"))); },
                 std::string("kind of /World"), {}, {}},
        StepCase{"Remove", {"/World/C5"}, remove_c5, [](usd::SdfLayer&) {}, std::nullopt, kAll, without(kAll, "C5")},
        StepCase{"RemoveThenAnotherAdds", {"/World/C5"}, remove_c5, [](usd::SdfLayer& l) { add(l, "Other"); },
                 std::nullopt, with(kAll, {"Other"}), without(with(kAll, {"Other"}), "C5")},
        // A name comes back at the place it had, counted in the list as it
        // is now.
        StepCase{"RemoveThenAnotherRemovesANeighbour", {"/World/C5"}, remove_c5,
                 [](usd::SdfLayer& l) { l.DeleteSpec(SdfPath("/World/C4")); }, std::nullopt, kC5AfterC6,
                 without(without(kAll, "C4"), "C5")},
        // Nobody changed the list since: it goes back as it was, the remade
        // child in its old place.
        StepCase{"Remade", {"/World/C5"}, remake_c5, [](usd::SdfLayer&) {}, std::nullopt, kAll, kRemade},
        // Another changed it since: the names merge, and the remade child,
        // which neither lost nor gained a name, stays where it is.
        StepCase{"RemadeThenAnotherAdds", {"/World/C5"}, remake_c5, [](usd::SdfLayer& l) { add(l, "Other"); },
                 std::nullopt, with(kRemade, {"Other"}), with(kRemade, {"Other"})}),
    [](const auto& info) { return std::string(info.param.name); });

// A prim moved as the server moves one: copied to its new path, then
// removed from the old.
void move(usd::SdfLayer& layer, const char* from, const char* to) {
    const usd::SdfLayerRefPtr self = layer.shared_from_this();
    ASSERT_TRUE(usd::SdfCopySpec(self, SdfPath(from), self, SdfPath(to)));
    ASSERT_TRUE(layer.DeleteSpec(SdfPath(from)));
}

std::vector<std::string> reversed(std::vector<std::string> names) {
    std::reverse(names.begin(), names.end());
    return names;
}

void set_children(usd::SdfLayer& layer, const std::vector<std::string>& names) {
    usd::TfTokenVector list;
    for (const std::string& name : names) list.emplace_back(name);
    layer.SetField(kWorld, prim_children(), VtValue(std::move(list)));
}

std::vector<std::string> inserted(std::vector<std::string> names, std::size_t at, const char* name) {
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), name);
    return names;
}

const std::vector<std::string> kRenamed = with(without(kAll, "C5"), {"Renamed"});

INSTANTIATE_TEST_SUITE_P(
    MovesAndOthersOrder, HistoryChildrenTest,
    ::testing::Values(
        // A rename under the wide parent: the old name comes back at its
        // place, the new one goes.
        StepCase{"Rename", {"/World/C5", "/World/Renamed"}, [](usd::SdfLayer& l) { move(l, "/World/C5", "/World/Renamed"); },
                 [](usd::SdfLayer&) {}, std::nullopt, kAll, kRenamed},
        StepCase{"RenameThenAnotherAdds", {"/World/C5", "/World/Renamed"},
                 [](usd::SdfLayer& l) { move(l, "/World/C5", "/World/Renamed"); },
                 [](usd::SdfLayer& l) { add(l, "Other"); }, std::nullopt, with(kAll, {"Other"}),
                 with(kRenamed, {"Other"})},
        // Moved below a sibling, and back.
        StepCase{"ReparentBelowASibling", {"/World/C5", "/World/C6/C5"},
                 [](usd::SdfLayer& l) { move(l, "/World/C5", "/World/C6/C5"); }, [](usd::SdfLayer&) {},
                 std::nullopt, kAll, without(kAll, "C5")},
        // Another client reorders the children between the step and its
        // undo: the undo takes out only what the step put in, in the order
        // the other left.
        StepCase{"AddThenAnotherReorders", {}, [](usd::SdfLayer& l) { add(l, "New"); },
                 [](usd::SdfLayer& l) { set_children(l, reversed(with(kAll, {"New"}))); }, std::nullopt,
                 reversed(kAll), reversed(with(kAll, {"New"}))},
        StepCase{"RemoveThenAnotherReorders", {"/World/C5"}, remove_c5,
                 [](usd::SdfLayer& l) { set_children(l, reversed(without(kAll, "C5"))); }, std::nullopt,
                 inserted(reversed(without(kAll, "C5")), 5, "C5"), reversed(without(kAll, "C5"))},
        // Several adds and a remove in one step.
        StepCase{"AddsAndARemoveInOneStep", {"/World/C5"},
                 [](usd::SdfLayer& l) {
                     add(l, "N1");
                     add(l, "N2");
                     remove_c5(l);
                     add(l, "N3");
                 },
                 [](usd::SdfLayer&) {}, std::nullopt, kAll, with(without(kAll, "C5"), {"N1", "N2", "N3"})},
        StepCase{"AddsAndARemoveInOneStepThenAnotherAdds", {"/World/C5"},
                 [](usd::SdfLayer& l) {
                     add(l, "N1");
                     remove_c5(l);
                     add(l, "N2");
                 },
                 [](usd::SdfLayer& l) { add(l, "Other"); }, std::nullopt, with(kAll, {"Other"}),
                 with(without(kAll, "C5"), {"N1", "N2", "Other"})},
        // A step that adds a child and reorders the list itself.
        StepCase{"AddAndReorderInOneStep", {},
                 [](usd::SdfLayer& l) {
                     add(l, "New");
                     set_children(l, reversed(with(kAll, {"New"})));
                 },
                 [](usd::SdfLayer&) {}, std::nullopt, kAll, reversed(with(kAll, {"New"}))}),
    [](const auto& info) { return std::string(info.param.name); });

// The history holds none of a wide parent's list, during the step (the
// image before it marks the list) or after (the step keeps the change): the
// layer's appends grow the list where it is instead of copying it first.
TEST(HistoryChildren, AnAddsStepLeavesTheParentsListToTheLayer) {
    const usd::SdfLayerRefPtr layer = wide_world(kWide);
    const TfToken* storage = list_storage(layer);
    const Recorded step = record_step(layer, {}, [&](usd::SdfLayer& l) {
        add(l, "New");
        EXPECT_EQ(list_storage(layer), storage) << "the step's own add copied the list";
    });
    // What the step keeps of the list: the child it named, and the one it
    // follows (a logged record places it there).
    const CoveredStep::Entry* world = step.step.find(layer.get(), kWorld);
    ASSERT_NE(world, nullptr);
    const ChildrenChange* change = world->list(prim_children());
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->put_in().size(), 1u);
    EXPECT_EQ(change->put_in()[0].name, TfToken("New"));
    EXPECT_EQ(change->put_in()[0].follows, TfToken("C" + std::to_string(kWide - 1)));
    EXPECT_TRUE(change->taken_out().empty());
    add(*layer, "Next");
    EXPECT_EQ(list_storage(layer), storage) << "the next add copied the list the step held";
    std::optional<std::string> refusal;
    ASSERT_TRUE(take_back_step(step, refusal).has_value());
    EXPECT_EQ(children(layer), with(kAll, {"Next"}));
}

// What a step records of its size: an add's is the same whatever the
// number of its siblings, a removed wide prim's counts the names it keeps.
TEST(HistoryChildren, AStepsBytesBoundWhatItHolds) {
    const auto add_bytes = [](int siblings) {
        const usd::SdfLayerRefPtr layer = wide_world(siblings);
        return record_step(layer, {}, [](usd::SdfLayer& l) { add(l, "New"); }).step.bytes();
    };
    EXPECT_EQ(add_bytes(kWide), add_bytes(10 * kWide));

    const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("wide.usda");
    ASSERT_TRUE(layer->CreateSpec(SdfPath("/Root"), usd::SdfSpecType::Prim));
    ASSERT_TRUE(layer->CreateSpec(kWorld.ReplacePrefix(SdfPath("/World"), SdfPath("/Root/World")),
                                  usd::SdfSpecType::Prim));
    const SdfPath wide("/Root/World");
    for (const std::string& name : numbered(10 * kWide)) {
        ASSERT_TRUE(layer->CreateSpec(wide.AppendChild(TfToken(name)), usd::SdfSpecType::Prim));
    }
    // The spec alone: its removal's record is its fields, the list first.
    const std::vector<CoveredPlace> places{cover_listing(layer, wide)};
    const CoveredSpecs before = CoveredSpecs::take_before(places);
    ASSERT_TRUE(layer->DeleteSpec(wide));
    const CoveredStep removal = CoveredStep::record(before, CoveredSpecs::take(places));
    EXPECT_GE(removal.bytes(), 10 * kWide * sizeof(TfToken));
}

}  // namespace
}  // namespace tovel::server

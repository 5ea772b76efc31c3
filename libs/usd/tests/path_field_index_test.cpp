// The index of path-valued fields a layer keeps for namespace edits: which
// fields it finds under a path (relative, nested and variant paths; arcs
// internal and external), and, over random edit sequences, that the index
// kept up to date answers as a walk of every field would, and the children
// lists find the same subtree as a walk of every spec.

#include "libs/usd/sdf/path_field_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/spec.hpp"

namespace tovel::usd {
namespace {

std::vector<std::string> sites_text(const std::vector<SdfPathFieldIndex::Site>& sites) {
    std::vector<std::string> out;
    for (const auto& site : sites) out.push_back(site.spec.GetString() + " " + site.field.GetString());
    return out;
}

// What the index should answer, found the slow way: every field of every
// spec, each path in it (relative ones made absolute against the spec's
// prim), and the paths inside target paths.
bool names_at_or_below(const SdfPath& named, const SdfPath& path) {
    if (named.IsEmpty()) return false;
    if (named.HasPrefix(path)) return true;
    return named.IsTargetPath() &&
           (names_at_or_below(named.GetTargetPath(), path) || names_at_or_below(named.GetParentPath(), path));
}

template <class T>
std::vector<T> all_items(const SdfListOp<T>& op) {
    std::vector<T> out;
    for (auto type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Deleted, SdfListOpType::Ordered,
                      SdfListOpType::Prepended, SdfListOpType::Appended})
        for (const T& item : op.GetItems(type)) out.push_back(item);
    return out;
}

template <class Arc>
bool internal_arc_names(const VtValue& value, const SdfPath& path) {
    for (const Arc& arc : all_items(value.UncheckedGet<SdfListOp<Arc>>()))
        if (arc.assetPath.empty() && names_at_or_below(arc.primPath, path)) return true;
    return false;
}

std::vector<std::string> walked(const SdfLayerData& data, const SdfPath& path) {
    std::vector<SdfPathFieldIndex::Site> sites;
    for (const auto& entry : data.specs()) {
        for (const auto& [field, value] : entry.spec.fields) {
            bool names = false;
            if (value.IsHolding<SdfPathListOp>()) {
                for (const SdfPath& item : all_items(value.UncheckedGet<SdfPathListOp>()))
                    names = names || names_at_or_below(item.MakeAbsolutePath(entry.path.GetPrimPath()), path);
            } else if (value.IsHolding<SdfReferenceListOp>() && field == SdfFieldKeys().References) {
                names = internal_arc_names<SdfReference>(value, path);
            } else if (value.IsHolding<SdfPayloadListOp>() && field == SdfFieldKeys().Payload) {
                names = internal_arc_names<SdfPayload>(value, path);
            }
            if (names) sites.push_back({entry.path, field});
        }
    }
    std::sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) {
        return a.spec != b.spec ? a.spec < b.spec : a.field < b.field;
    });
    return sites_text(sites);
}

std::vector<std::string> indexed(const SdfLayerData& data, const SdfPath& path) {
    return sites_text(data.FieldsNamingAtOrBelow(path));
}

TEST(SdfPathFieldIndex, FindsTheFieldsNamingAPathOrBelow) {
    SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("index.usda");
    ASSERT_TRUE(layer->ImportFromString(R"(#usda 1.0
def "W" {
    def "A" { def "B" {} double v = 1 }
    def "AB" {}
    def "Rel" { rel r = [</W/A>, <../A/B>] }
    def "Conn" { double c.connect = </W/A.v> }
    def "Ref" (references = </W/A>) {}
    def "Ext" (references = @other.usda@</W/A>) {}
    def "Pay" (payload = </W/A/B>) {}
    def "Nested" { rel n = </W/Rel.r[/W/A/B]> }
    def "V" (variantSets = "s") {
        variantSet "s" = { "x" { def "In" { rel t = </W/AB> rel u = <../../AB> } } }
    }
}
)")) << layer->GetLastError();
    const SdfLayerData& data = layer->GetData();
    struct Case {
        const char* path;
        std::vector<std::string> sites;
    };
    const Case cases[] = {
        {"/W/A",
         {"/W/Conn.c connectionPaths", "/W/Nested.n targetPaths", "/W/Pay payload", "/W/Ref references",
          "/W/Rel.r targetPaths"}},
        // A relative target, a payload and the target inside a target path.
        {"/W/A/B", {"/W/Nested.n targetPaths", "/W/Pay payload", "/W/Rel.r targetPaths"}},
        {"/W/A.v", {"/W/Conn.c connectionPaths"}},
        // The owner of a target path; a sibling sharing the name's start is not below /W/A.
        {"/W/Rel", {"/W/Nested.n targetPaths"}},
        // Specs inside a variant, naming /W/AB absolutely and relatively.
        {"/W/AB", {"/W/V{s=x}In.t targetPaths", "/W/V{s=x}In.u targetPaths"}},
        {"/W/V/AB", {}},
        {"/W/Ext", {}},
        {"/X", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indexed(data, SdfPath(c.path)), c.sites) << c.path;
        EXPECT_EQ(walked(data, SdfPath(c.path)), c.sites) << c.path;
    }
}

// A value changed in place through GetMutable or GetFieldsForEdit, after
// the index was built, is refiled from what it holds by the next ask.
TEST(SdfPathFieldIndex, RefilesFieldsChangedInPlace) {
    SdfLayerData data;
    const SdfPath rel("/P.r"), other("/Q.r");
    const TfToken targets = SdfFieldKeys().TargetPaths;
    for (const char* path : {"/", "/P", "/Q"}) data.CreateSpec(SdfPath(path), SdfSpecType::Prim);
    data.CreateSpec(rel, SdfSpecType::Relationship);
    data.CreateSpec(other, SdfSpecType::Relationship);
    data.Set(rel, targets, VtValue(SdfPathListOp::CreateExplicit({SdfPath("/A")})));
    data.Set(other, targets, VtValue(SdfPathListOp::CreateExplicit({SdfPath("/C")})));
    ASSERT_EQ(indexed(data, SdfPath("/A")), std::vector<std::string>{"/P.r targetPaths"});

    *data.GetMutable(rel, targets) = VtValue(SdfPathListOp::CreateExplicit({SdfPath("/B")}));
    EXPECT_EQ(indexed(data, SdfPath("/A")), std::vector<std::string>{});
    EXPECT_EQ(indexed(data, SdfPath("/B")), std::vector<std::string>{"/P.r targetPaths"});

    data.GetFieldsForEdit(rel)->ShareFieldsOf(data.GetSpec(other)->fields);
    EXPECT_EQ(indexed(data, SdfPath("/B")), std::vector<std::string>{});
    EXPECT_EQ(indexed(data, SdfPath("/C")), (std::vector<std::string>{"/P.r targetPaths", "/Q.r targetPaths"}));

    // Content taken from elsewhere answers for itself.
    SdfLayerData copy = data;
    copy.Set(rel, targets, VtValue());
    data = std::move(copy);
    EXPECT_EQ(indexed(data, SdfPath("/C")), std::vector<std::string>{"/Q.r targetPaths"});
    data.clear();
    EXPECT_EQ(indexed(data, SdfPath("/C")), std::vector<std::string>{});
}

// Random edits of a layer whose index is built from the start: after each,
// the index answers every spec's path (and a few that name nothing) as the
// walk does.
class IndexedLayerEdits {
public:
    explicit IndexedLayerEdits(unsigned seed) : rng_(seed) {
        layer_->ImportFromString("#usda 1.0\ndef \"W\" {}\n");
        for (int i = 0; i < 6; ++i) create_prim();
    }

    void step() {
        switch (pick(12)) {
            case 0: case 1: case 2: set_path_field(); break;
            case 3: set_arc(); break;
            case 4: erase_field(); break;
            case 5: create_prim(); break;
            case 6: delete_spec(); break;
            case 7: move_prim(); break;
            case 8: create_in_variant(); break;
            case 9: recreate_deleted(); break;
            case 10: if (pick(4) == 0) replace_from_text(); break;
            default: if (pick(20) == 0) layer_->ImportFromString("#usda 1.0\ndef \"W\" {}\n"); break;
        }
    }

    void check(int step) const {
        const SdfLayerData& data = layer_->GetData();
        std::vector<SdfPath> queries{SdfPath("/"), SdfPath("/W"), SdfPath("/X"), SdfPath("/W/P0/Q"),
                                     SdfPath("/W/P1.r0")};
        for (const auto& entry : data.specs()) queries.push_back(entry.path);
        for (const SdfPath& query : queries) {
            ASSERT_EQ(indexed(data, query), walked(data, query))
                << "step " << step << " at " << query.GetString() << "\n" << layer_->ExportToString();
            // The other lookup a move or delete makes: the specs it takes along.
            std::vector<std::string> below, prefixed;
            for (const SdfPath& path : data.SpecsAtOrBelow(query)) below.push_back(path.GetString());
            for (const auto& entry : data.specs())
                if (entry.path.HasPrefix(query)) prefixed.push_back(entry.path.GetString());
            std::sort(below.begin(), below.end());
            std::sort(prefixed.begin(), prefixed.end());
            ASSERT_EQ(below, prefixed) << "step " << step << " below " << query.GetString();
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    template <class T>
    const T& pick_of(const std::vector<T>& items) { return items[std::size_t(pick(int(items.size())))]; }

    std::vector<SdfPath> specs_of(bool prims) const {
        std::vector<SdfPath> out;
        for (const auto& entry : layer_->GetData().specs()) {
            const SdfSpecType type = entry.spec.type();
            if (prims ? type == SdfSpecType::Prim : type == SdfSpecType::Relationship || type == SdfSpecType::Attribute)
                out.push_back(entry.path);
        }
        std::sort(out.begin(), out.end());  // the store's order would tie the run to its layout
        return out;
    }

    // A path to name: a prim or property of the layer (or one gone), made
    // relative to `anchor` now and then, or wrapped in a target path.
    SdfPath target(const SdfPath& anchor) {
        std::vector<SdfPath> named = specs_of(true);
        for (const SdfPath& p : specs_of(false)) named.push_back(p);
        named.push_back(SdfPath("/W/P" + std::to_string(pick(12))));
        SdfPath out = pick_of(named);
        if (out.IsPrimVariantSelectionPath() || out.IsAbsoluteRootPath()) return SdfPath("/W/P2");
        switch (pick(5)) {
            case 0: {
                const SdfPath relative = out.StripAllVariantSelections().MakeRelativePath(anchor.GetPrimPath());
                return relative.IsEmpty() ? out : relative;
            }
            case 1: return SdfPath("/W/P1.r0").AppendTarget(out.StripAllVariantSelections());
            case 2: return SdfPath("../../../../../Nowhere");
            default: return out.StripAllVariantSelections();
        }
    }

    void create_prim() {
        std::vector<SdfPath> parents = specs_of(true);
        parents.push_back(SdfPath("/W"));
        const SdfPath parent = pick_of(parents);
        const SdfPath path = parent.AppendChild(TfToken("P" + std::to_string(pick(12))));
        if (!path.IsEmpty() && !layer_->HasSpec(path)) SdfCreatePrimInLayer(layer_, path);
    }

    void set_path_field() {
        const std::vector<SdfPath> prims = specs_of(true);
        const SdfPath prim = pick_of(prims);
        const bool rel = pick(3) != 0;
        const SdfPath property = prim.AppendProperty(TfToken((rel ? "r" : "c") + std::to_string(pick(2))));
        if (!layer_->HasSpec(property) &&
            !layer_->CreateSpec(property, rel ? SdfSpecType::Relationship : SdfSpecType::Attribute))
            return;
        std::vector<SdfPath> items;
        for (int n = pick(3); n >= 0; --n) items.push_back(target(property));
        const SdfPathListOp op = pick(2) ? SdfPathListOp::CreateExplicit(items)
                                         : SdfPathListOp::Create(items, {target(property)}, {target(property)});
        layer_->SetField(property, rel ? SdfFieldKeys().TargetPaths : SdfFieldKeys().ConnectionPaths, VtValue(op));
    }

    void set_arc() {
        const SdfPath prim = pick_of(specs_of(true));
        const SdfPath internal = target(prim).MakeAbsolutePath(prim.GetPrimPath()).GetPrimPath();
        const std::string asset = pick(3) == 0 ? "other.usda" : "";
        // An arc list op under the other arc's field is no arc: only the matching field counts.
        const TfToken& field = pick(2) ? SdfFieldKeys().References : SdfFieldKeys().Payload;
        const VtValue arcs = pick(2) ? VtValue(SdfReferenceListOp::Create({SdfReference(asset, internal)}))
                                     : VtValue(SdfPayloadListOp::Create({SdfPayload(asset, internal)}));
        layer_->SetField(prim, field, arcs);
    }

    void erase_field() {
        const std::vector<SdfPath> props = specs_of(false);
        const SdfPath spec = pick(2) || props.empty() ? pick_of(specs_of(true)) : pick_of(props);
        // Children lists are the layer's structure, kept by creating and
        // deleting specs, not fields an edit erases.
        std::vector<TfToken> fields;
        const auto& children = SdfChildrenKeys();
        for (const TfToken& field : layer_->ListFields(spec))
            if (field != children.PrimChildren && field != children.PropertyChildren &&
                field != children.VariantSetChildren && field != children.VariantChildren)
                fields.push_back(field);
        if (!fields.empty()) layer_->EraseField(spec, pick_of(fields));
    }

    void delete_spec() {
        const std::vector<SdfPath> props = specs_of(false);
        const SdfPath spec = pick(2) || props.empty() ? pick_of(specs_of(true)) : pick_of(props);
        if (spec == SdfPath("/W")) return;
        deleted_.push_back(layer_->ExportToString());
        layer_->DeleteSpec(spec);
    }

    void move_prim() {
        const SdfPath from = pick_of(specs_of(true));
        if (from == SdfPath("/W") || from.ContainsPrimVariantSelection()) return;
        const SdfPath to = SdfPath("/W").AppendChild(TfToken("M" + std::to_string(pick(4))));
        if (layer_->HasSpec(to) || to.HasPrefix(from)) return;
        SdfCopySpec(layer_, from, layer_, to);
        layer_->DeleteSpec(from);
    }

    void create_in_variant() {
        const SdfPath prim = pick_of(specs_of(true));
        if (prim == SdfPath("/W") || prim.ContainsPrimVariantSelection()) return;
        const SdfPath set = prim.AppendVariantSelection("v", "");
        const SdfPath variant = prim.AppendVariantSelection("v", pick(2) ? "a" : "b");
        const SdfPath inner = variant.AppendChild(TfToken("Q"));
        if (!layer_->HasSpec(set)) layer_->CreateSpec(set, SdfSpecType::VariantSet);
        if (!layer_->HasSpec(variant)) layer_->CreateSpec(variant, SdfSpecType::Variant);
        if (!layer_->HasSpec(inner)) layer_->CreateSpec(inner, SdfSpecType::Prim);
        const SdfPath rel = inner.AppendProperty(TfToken("t"));
        if (!layer_->HasSpec(rel)) layer_->CreateSpec(rel, SdfSpecType::Relationship);
        layer_->SetField(rel, SdfFieldKeys().TargetPaths, VtValue(SdfPathListOp::CreateExplicit({target(rel)})));
    }

    // A spec deleted earlier comes back with its fields, by copying it from
    // the layer as it was before.
    void recreate_deleted() {
        if (deleted_.empty()) return;
        SdfLayerRefPtr before = SdfLayer::CreateAnonymous("before.usda");
        before->ImportFromString(pick_of(deleted_));
        std::vector<SdfPath> prims;
        for (const auto& entry : before->GetData().specs())
            if (entry.spec.type() == SdfSpecType::Prim && !entry.path.ContainsPrimVariantSelection() &&
                entry.path != SdfPath("/W") && !layer_->HasSpec(entry.path))
                prims.push_back(entry.path);
        std::sort(prims.begin(), prims.end());
        if (!prims.empty()) {
            const SdfPath path = pick_of(prims);
            SdfCopySpec(before, path, layer_, path);
        }
    }

    void replace_from_text() {
        std::string text = layer_->ExportToString();
        layer_->ImportFromString(pick(2) && !deleted_.empty() ? pick_of(deleted_) : text);
    }

    std::mt19937 rng_;
    SdfLayerRefPtr layer_ = SdfLayer::CreateAnonymous("edits.usda");
    std::vector<std::string> deleted_;  // the layer's text before each deletion
};

// Children lists as a file may hold them, read as they stand: a name given
// twice, an empty name, and a variant set listed again among its own
// variants. The subtree is each spec once, and the walk ends.
TEST(SdfLayerDataSubtree, ListsAsAFileHoldsThemGiveEachSpecOnce) {
    SdfLayerData data;
    const SdfPath a("/A");
    const SdfPath set("/A{look=}");
    const SdfPath red("/A{look=red}");
    const SdfPath child("/A/B");
    data.CreateSpec(a, SdfSpecType::Prim);
    data.CreateSpec(child, SdfSpecType::Prim);
    data.CreateSpec(set, SdfSpecType::VariantSet);
    data.CreateSpec(red, SdfSpecType::Variant);
    const auto& keys = SdfChildrenKeys();
    data.Set(a, keys.PrimChildren, VtValue(TfTokenVector{TfToken("B"), TfToken("B")}));
    data.Set(a, keys.VariantSetChildren, VtValue(TfTokenVector{TfToken("look")}));
    data.Set(set, keys.VariantChildren, VtValue(TfTokenVector{TfToken("red"), TfToken(""), TfToken("red")}));
    // A variant listing variants of its set names the set's own variants
    // again: only a variant set's list is read.
    data.Set(red, keys.VariantChildren, VtValue(TfTokenVector{TfToken("red")}));
    std::vector<std::string> below;
    for (const SdfPath& path : data.SpecsAtOrBelow(a)) below.push_back(path.GetString());
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<std::string>{"/A", "/A/B", "/A{look=red}", "/A{look=}"}));
}

TEST(SdfPathFieldIndex, KeptUpToDateThroughRandomEdits) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        IndexedLayerEdits edits(seed);
        edits.check(0);
        for (int step = 1; step <= 150; ++step) {
            edits.step();
            edits.check(step);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tovel::usd

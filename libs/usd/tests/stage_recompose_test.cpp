// A stage that composes again only what an edit reaches must show exactly
// what a stage composed from scratch on the same layers shows. Seeded random
// edit sequences (prims added, as instances too, removed, renamed and
// reparented, arcs added
// and cleared, variants selected and added, activation, types, values,
// sublayers, their offsets and muting, default prims, payloads loaded and
// unloaded, layers read again, and now and then an edit only the whole
// recomposition handles) run over the sample corpus, the bundled samples
// and generated scenes; after each edit the stage is compared with a fresh
// one prim by prim, and by the instances it keeps for each prototype. A failing sequence prints its seed
// and its edits: TOVEL_USD_RECOMPOSE_SEED=<seed> replays it alone,
// TOVEL_USD_RECOMPOSE_TRACE=1 prints each edit as it is made, and
// TOVEL_USD_FUZZ_ROUNDS=<n> runs n sequences per shard instead of 100.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <random>
#include <sstream>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

namespace fs = std::filesystem;

std::string value_text(const VtValue& value) {
    std::string out;
    if (!SdfAppendValueText(out, value)) out = "<" + value.GetTypeName() + ">";
    return out;
}

// Everything a reader of the stage can see of one prim, one fact a line.
void describe_prim(const UsdPrim& prim, std::string& out) {
    const Usd_PrimData* d = prim.data();
    out += "prim " + prim.GetPath().GetString() + " type=" + prim.GetTypeName().GetString() +
           " spec=" + std::to_string(int(prim.GetSpecifier())) + " active=" + std::to_string(prim.IsActive()) +
           " loaded=" + std::to_string(prim.IsLoaded()) + " defined=" + std::to_string(prim.IsDefined()) +
           " abstract=" + std::to_string(prim.IsAbstract()) + " model=" + std::to_string(prim.IsModel()) +
           " group=" + std::to_string(prim.IsGroup()) + " instance=" + std::to_string(prim.IsInstance()) +
           " payloads=" + std::to_string(d->hasPayloads) +
           (prim.IsInstance() ? " prototype=" + prim.GetPrototype().GetPath().GetString() : std::string()) + "\n";
    const auto& nodes = d->index->GetNodes();
    for (int n : d->nodes) {
        const PcpNode& node = nodes[n];
        out += "  node " + std::string(PcpArcTypeName(node.arcType)) + " " +
               node.layerStack->GetIdentifier().rootLayer->GetIdentifier() + " " + node.path.GetString() +
               " specs=" + std::to_string(node.hasSpecs) + "\n";
    }
    for (const auto& set : prim.GetVariantSetNames())
        out += "  variant " + set + "=" + prim.GetVariantSelection(set) + "\n";
    for (const auto& schema : prim.GetAppliedSchemas()) out += "  api " + schema.GetString() + "\n";
    for (const UsdProperty& prop : prim.GetProperties()) {
        out += "  property " + prop.GetName().GetString();
        if (UsdAttribute attr = prop.AsAttribute()) {
            out += " " + attr.GetTypeName().GetAsToken().GetString();
            VtValue v;
            if (attr.Get(&v)) out += " = " + value_text(v);
            std::vector<double> times;
            attr.GetTimeSamples(&times);
            for (double t : times) {
                attr.Get(&v, t);
                out += " @" + SdfFormatDouble(t) + ":" + value_text(v);
            }
        } else if (UsdRelationship rel = prop.AsRelationship()) {
            SdfPathVector targets;
            rel.GetTargets(&targets);
            for (const auto& t : targets) out += " -> " + t.GetString();
        }
        out += "\n";
    }
}

std::string describe(const UsdStageRefPtr& stage) {
    std::string out;
    for (const auto& layer : stage->GetUsedLayers()) out += "layer " + layer->GetIdentifier() + "\n";
    for (const auto& e : stage->GetCompositionErrors()) out += "error " + e->ToString() + "\n";
    for (const UsdPrim& prim : stage->TraverseAll()) describe_prim(prim, out);
    for (const UsdPrim& proto : stage->GetPrototypes())
        for (const UsdPrim& prim : UsdPrimRange(proto, UsdPrimAllPrimsPredicate)) describe_prim(prim, out);
    // The instances the stage keeps, which find a prototype's instances: an
    // instance kept after it went, or one not kept, shows here.
    for (const auto& [proto, instances] : stage->GetInstancesByPrototype()) {
        out += "instances of " + proto.GetString() + ":";
        for (const SdfPath& instance : instances) out += " " + instance.GetString();
        out += "\n";
    }
    return out;
}

// The first lines where two descriptions part.
std::string first_difference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb, out;
    for (int line = 1;; ++line) {
        bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b) return out;
        if (!more_a) la = "<end>";
        if (!more_b) lb = "<end>";
        if (la != lb) {
            out += "line " + std::to_string(line) + "\n  fresh:       " + la + "\n  incremental: " + lb + "\n";
            if (out.size() > 1200) return out;
        }
    }
}

// A generated scene: a root over a sublayer, a library it references (by
// default prim, by path, as a payload, as instances), internal references,
// inherits of a class, variant sets with prims inside, and a wide group.
struct Generated {
    SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
    SdfLayerRefPtr sub = SdfLayer::CreateAnonymous("sub.usda");
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");

    explicit Generated(std::mt19937& rng) {
        lib->ImportFromString(R"(#usda 1.0
(defaultPrim = "Asset")
def Xform "Asset" (kind = "component")
{
    double size = 2
    def "Body" { double v = 1 }
    def "Arm" { def "Hand" {} }
}
def "Other" { def "Leaf" { int n = 4 } }
)");
        std::string text = "#usda 1.0\n(subLayers = [@" + sub->GetIdentifier() + "@])\n";
        text += "class \"_Class\" { def \"FromClass\" { double c = 1 } }\n";
        text += "def Xform \"World\" {\n";
        int groups = 2 + int(rng() % 4);
        for (int g = 0; g < groups; ++g) {
            text += "  def Xform \"G" + std::to_string(g) + "\"";
            switch (rng() % 6) {
                case 0: text += " (references = @" + lib->GetIdentifier() + "@)"; break;
                // Instances of the library, which share one prototype.
                case 4: text += " (instanceable = true references = @" + lib->GetIdentifier() + "@)"; break;
                case 1: text += " (references = @" + lib->GetIdentifier() + "@</Other>)"; break;
                case 2: text += " (inherits = </_Class>)"; break;
                case 3: text += " (payload = @" + lib->GetIdentifier() + "@</Asset/Arm>)"; break;
                default: break;
            }
            text += " {\n";
            int children = 1 + int(rng() % 6);
            for (int c = 0; c < children; ++c)
                text += "    def \"C" + std::to_string(c) + "\" { double x = " + std::to_string(c) + " }\n";
            text += "  }\n";
        }
        text += R"(  def "V" (
        variantSets = "look"
        variants = { string look = "red" }
    )
    {
        variantSet "look" = {
            "red" { def "RedOnly" { double r = 1 } }
            "blue" { def "BlueOnly" {} }
        }
    }
  def "Ref" (references = </World/G0>) {}
}
)";
        root->ImportFromString(text);
        sub->ImportFromString("#usda 1.0\nover \"World\" { over \"G1\" { double weak = 1 } def \"FromSub\" {} }\n");
    }
};

struct Sequence {
    std::mt19937 rng;
    UsdStageRefPtr stage;
    std::vector<std::string> log;
    std::vector<SdfLayerRefPtr> kept;  // sublayers made by the sequence, kept open
    std::vector<std::string> muted;    // the process's muted set: unmuted at the end
    int counter = 0;

    Sequence() = default;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        for (const std::string& layer : muted) SdfLayer::RemoveFromMutedLayers(layer);
    }

    std::size_t pick(std::size_t n) { return n ? rng() % n : 0; }
    bool chance(int percent) { return int(rng() % 100) < percent; }

    // A layer to edit: mostly of the root layer stack, sometimes one an arc reaches.
    SdfLayerRefPtr pick_layer() {
        auto layers = chance(70) ? stage->GetLayerStack() : stage->GetUsedLayers();
        if (layers.empty()) return SdfLayerRefPtr(stage->GetRootLayer());
        return SdfLayerRefPtr(layers[pick(layers.size())]);
    }
    std::vector<SdfPath> prim_specs(const SdfLayerRefPtr& layer) {
        std::vector<SdfPath> out;
        for (const auto& [path, spec] : layer->GetData().specs())
            if (layer->GetSpecType(path) == SdfSpecType::Prim) out.push_back(path);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<UsdPrim> stage_prims() {
        std::vector<UsdPrim> out;
        for (const UsdPrim& p : stage->TraverseAll()) out.push_back(p);
        return out;
    }
    SdfPath random_spec(const SdfLayerRefPtr& layer) {
        auto specs = prim_specs(layer);
        return specs.empty() ? SdfPath() : specs[pick(specs.size())];
    }
    SdfPath random_prim_path() {
        auto prims = stage_prims();
        return prims.empty() ? SdfPath() : prims[pick(prims.size())].GetPath();
    }
    // A prim of the stage or one below an instance: an opinion below the
    // instance a prototype is built from reaches the indexes the prototype's
    // prims compose from (and is left out of them).
    SdfPath random_prim_or_proxy_path() {
        std::vector<SdfPath> out;
        for (const UsdPrim& p : stage->Traverse(UsdTraverseInstanceProxies(UsdPrimAllPrimsPredicate)))
            out.push_back(p.GetPath());
        return out.empty() ? SdfPath() : out[pick(out.size())];
    }
    TfToken fresh_name() { return TfToken("N" + std::to_string(++counter)); }

    template <class Item>
    void prepend(const SdfLayerRefPtr& layer, const SdfPath& at, const TfToken& field, const Item& item) {
        SdfListOp<Item> op = layer->GetFieldAs<SdfListOp<Item>>(at, field);
        auto items = op.GetPrependedItems();
        items.insert(items.begin(), item);
        op.SetPrependedItems(items);
        layer->SetField(at, field, VtValue(op));
    }

    // One random edit; the log line says what it did.
    void edit() {
        const auto& keys = SdfFieldKeys();
        SdfLayerRefPtr layer = pick_layer();
        std::string where = layer == stage->GetRootLayer() ? "root" : layer->GetIdentifier();
        std::string what;
        int kind = int(rng() % 100);
        if (kind < 18) {
            SdfPath parent = chance(15) ? SdfPath::AbsoluteRootPath() : random_spec(layer);
            // Now and then below an instance, through an over there.
            if (chance(10)) {
                const SdfPath proxy = random_prim_or_proxy_path();
                if (!proxy.IsEmpty() && !proxy.IsAbsoluteRootPath() && SdfCreatePrimInLayer(layer, proxy)) parent = proxy;
            }
            if (parent.IsEmpty()) parent = SdfPath::AbsoluteRootPath();
            SdfPath path = parent.AppendChild(fresh_name());
            layer->CreateSpec(path, SdfSpecType::Prim);
            if (chance(70)) layer->SetField(path, keys.Specifier, VtValue(SdfSpecifier::Def));
            if (chance(40)) layer->SetField(path, keys.TypeName, VtValue(TfToken("Xform")));
            what = "add prim " + path.GetString();
            if (chance(25)) {
                // An instance: of a used layer's default prim, or of a prim
                // of the stage, which instances made before may share.
                auto used = stage->GetUsedLayers();
                std::string asset = chance(50) ? "" : used[pick(used.size())]->GetIdentifier();
                SdfPath prim = asset.empty() ? random_prim_path() : SdfPath();
                if (!asset.empty() || (!prim.IsEmpty() && !prim.IsAbsoluteRootPath() && !path.HasPrefix(prim))) {
                    layer->SetField(path, keys.Instanceable, VtValue(true));
                    prepend(layer, path, keys.References, SdfReference(asset, prim));
                    what += " instancing @" + asset + "@<" + prim.GetString() + ">";
                }
            }
        } else if (kind < 28) {
            SdfPath path = random_spec(layer);
            if (!path.IsEmpty()) layer->DeleteSpec(path);
            what = "remove prim " + path.GetString();
        } else if (kind < 36) {
            SdfPath path = random_prim_path();
            UsdPrim prim = stage->GetPrimAtPath(path);
            if (prim && !prim.IsPseudoRoot()) {
                UsdNamespaceEditor editor(stage);
                bool ok = editor.RenamePrim(prim, fresh_name()) && editor.ApplyEdits();
                what = "rename " + path.GetString() + (ok ? "" : " (refused)");
            }
        } else if (kind < 43) {
            UsdPrim prim = stage->GetPrimAtPath(random_prim_path());
            UsdPrim parent = stage->GetPrimAtPath(random_prim_path());
            if (prim && parent && !prim.IsPseudoRoot() && !parent.GetPath().HasPrefix(prim.GetPath())) {
                UsdNamespaceEditor editor(stage);
                bool ok = editor.ReparentPrim(prim, parent) && editor.ApplyEdits();
                what = "reparent " + prim.GetPath().GetString() + " under " + parent.GetPath().GetString() +
                       (ok ? "" : " (refused)");
            }
        } else if (kind < 55) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty()) return;
            auto used = stage->GetUsedLayers();
            SdfLayerHandle target = used[pick(used.size())];
            std::string asset = chance(40) ? "" : target->GetIdentifier();
            SdfPath prim;
            if (asset.empty() || chance(50)) {
                prim = asset.empty() ? random_prim_path() : random_spec(SdfLayerRefPtr(target));
                if (prim.IsEmpty() || prim.IsAbsoluteRootPath() || prim.ContainsPrimVariantSelection()) return;
            }
            if (chance(75)) prepend(layer, at, keys.References, SdfReference(asset, prim));
            else prepend(layer, at, keys.Payload, SdfPayload(asset, prim));
            what = "arc at " + at.GetString() + " to @" + asset + "@<" + prim.GetString() + ">";
        } else if (kind < 59) {
            SdfPath at = random_spec(layer);
            SdfPath target = random_prim_path();
            if (at.IsEmpty() || target.IsEmpty() || target.IsAbsoluteRootPath()) return;
            prepend(layer, at, chance(70) ? keys.InheritPaths : keys.Specializes, target);
            what = "class arc at " + at.GetString() + " to " + target.GetString();
        } else if (kind < 63) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty()) return;
            for (const TfToken* f : {&keys.References, &keys.Payload, &keys.InheritPaths})
                layer->EraseField(at, *f);
            what = "arcs cleared at " + at.GetString();
        } else if (kind < 72) {
            std::vector<UsdPrim> with_sets;
            for (const UsdPrim& p : stage_prims())
                if (!p.GetVariantSetNames().empty()) with_sets.push_back(p);
            if (with_sets.empty()) return;
            UsdPrim prim = with_sets[pick(with_sets.size())];
            auto sets = prim.GetVariantSetNames();
            std::string set = sets[pick(sets.size())];
            auto names = prim.GetVariantNames(set);
            std::string choice = names.empty() || chance(10) ? "missing" : names[pick(names.size())];
            if (!SdfCreatePrimInLayer(layer, prim.GetPath())) return;
            auto map = layer->GetFieldAs<SdfVariantSelectionMap>(prim.GetPath(), keys.VariantSelection);
            map[set] = choice;
            layer->SetField(prim.GetPath(), keys.VariantSelection, VtValue(map));
            what = "select " + set + "=" + choice + " at " + prim.GetPath().GetString();
        } else if (kind < 76) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty() || at.ContainsPrimVariantSelection()) return;
            std::string set = "vs" + std::to_string(++counter);
            layer->CreateSpec(at.AppendVariantSelection(set, ""), SdfSpecType::VariantSet);
            for (const char* v : {"a", "b"}) {
                SdfPath variant = at.AppendVariantSelection(set, v);
                layer->CreateSpec(variant, SdfSpecType::Variant);
                SdfPath child = variant.AppendChild(TfToken(std::string("In_") + v));
                layer->CreateSpec(child, SdfSpecType::Prim);
                layer->SetField(child, keys.Specifier, VtValue(SdfSpecifier::Def));
            }
            prepend(layer, at, keys.VariantSetNames, set);
            if (chance(70)) layer->SetField(at, keys.VariantSelection, VtValue(SdfVariantSelectionMap{{set, "a"}}));
            what = "variant set " + set + " at " + at.GetString();
        } else if (kind < 82) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty()) return;
            switch (rng() % 4) {
                case 0: layer->SetField(at, keys.Active, VtValue(chance(50))); what = "active"; break;
                case 1: layer->SetField(at, keys.TypeName, VtValue(TfToken(chance(50) ? "Scope" : "Mesh"))); what = "type"; break;
                case 2: layer->SetField(at, keys.Kind, VtValue(TfToken(chance(50) ? "component" : "group"))); what = "kind"; break;
                default: layer->SetField(at, keys.Specifier, VtValue(chance(50) ? SdfSpecifier::Over : SdfSpecifier::Class)); what = "specifier"; break;
            }
            what += " at " + at.GetString();
        } else if (kind < 86) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty()) return;
            auto names = layer->GetFieldAs<TfTokenVector>(at, SdfChildrenKeys().PrimChildren);
            std::shuffle(names.begin(), names.end(), rng);
            layer->SetField(at, keys.PrimOrder, VtValue(names));
            what = "order at " + at.GetString();
        } else if (kind < 91) {
            SdfPath at = chance(50) ? random_prim_path() : random_prim_or_proxy_path();
            if (at.IsEmpty() || at.IsAbsoluteRootPath() || !SdfCreatePrimInLayer(layer, at)) return;
            SdfPath attr = at.AppendProperty(TfToken("val"));
            if (!layer->HasSpec(attr)) {
                layer->CreateSpec(attr, SdfSpecType::Attribute);
                layer->SetField(attr, keys.TypeName, VtValue(TfToken("double")));
            }
            layer->SetField(attr, keys.Default, VtValue(double(counter++)));
            what = "value at " + attr.GetString();
        } else if (kind < 95) {
            SdfPath at = random_spec(layer);
            if (at.IsEmpty()) return;
            layer->SetField(at, keys.Instanceable, VtValue(chance(50)));
            what = "instanceable at " + at.GetString();
        } else {
            // The sublayers of the root, or of another layer the stage uses
            // (one an arc reaches, say): a layer with opinions put somewhere
            // in the list, one taken out, two swapped, a layer the stage
            // uses already, one that cannot be opened, or a new offset. Or a
            // layer muted or unmuted, payloads loaded or unloaded, a layer
            // read again, the default prim of a layer the stage uses.
            const SdfLayerRefPtr owner = chance(70) ? SdfLayerRefPtr(stage->GetRootLayer()) : layer;
            auto paths = owner->GetSubLayerPaths();
            switch (rng() % 10) {
                case 0: {
                    SdfLayerRefPtr extra = SdfLayer::CreateAnonymous("late.usda");
                    SdfPath at = random_prim_path();
                    if (!at.IsEmpty() && SdfCreatePrimInLayer(extra, at)) {
                        const SdfPath attr = at.AppendProperty(TfToken("val"));
                        extra->CreateSpec(attr, SdfSpecType::Attribute);
                        extra->SetField(attr, keys.TypeName, VtValue(TfToken("double")));
                        extra->SetField(attr, keys.Default, VtValue(double(counter++)));
                        // Samples, which an offset of the layer moves in time.
                        if (chance(50))
                            extra->SetField(attr, keys.TimeSamples,
                                            VtValue(SdfTimeSampleMap{{1.0, VtValue(1.0)}, {5.0, VtValue(2.0)}}));
                    }
                    const SdfPath made = (at.IsEmpty() || chance(30) ? SdfPath::AbsoluteRootPath() : at).AppendChild(fresh_name());
                    if (SdfCreatePrimInLayer(extra, made)) extra->SetField(made, keys.Specifier, VtValue(SdfSpecifier::Def));
                    kept.push_back(extra);
                    paths.insert(paths.begin() + std::ptrdiff_t(pick(paths.size() + 1)), extra->GetIdentifier());
                    what = "sublayer added with " + made.GetString();
                    break;
                }
                case 1:
                    if (!paths.empty()) paths.erase(paths.begin() + std::ptrdiff_t(pick(paths.size())));
                    what = "a sublayer removed";
                    break;
                case 2:
                    if (paths.size() >= 2) std::swap(paths[pick(paths.size())], paths[pick(paths.size())]);
                    what = "sublayers swapped";
                    break;
                case 3: {
                    auto used = stage->GetUsedLayers();
                    paths.push_back(used[pick(used.size())]->GetIdentifier());
                    what = "a used layer as a sublayer";
                    break;
                }
                case 4:
                    paths.push_back(SdfLayer::CreateAnonymous("gone.usda")->GetIdentifier());
                    what = "a sublayer that cannot be opened";
                    break;
                case 5: {
                    if (paths.empty()) return;
                    const int at = int(pick(paths.size()));
                    const SdfLayerOffset offset{double(int(pick(9)) - 4), chance(30) ? 2.0 : 1.0};
                    owner->SetSubLayerOffset(offset, at);
                    log.push_back(owner->GetIdentifier() + ": offset of sublayer " + std::to_string(at));
                    return;
                }
                case 8: {
                    // A layer read again from its file: what the sequence
                    // edited there goes back.
                    std::vector<SdfLayerRefPtr> files;
                    for (const auto& used : stage->GetUsedLayers())
                        if (!used->GetRealPath().empty() && !used->IsMuted()) files.emplace_back(used);
                    if (files.empty()) return;
                    const SdfLayerRefPtr target = files[pick(files.size())];
                    const bool read = target->Reload(true);
                    log.push_back("reloaded " + target->GetIdentifier() + (read ? "" : " (refused)"));
                    return;
                }
                case 7: {
                    // A prim loaded or unloaded: mostly one with payloads.
                    std::vector<SdfPath> with_payloads;
                    for (const UsdPrim& p : stage_prims())
                        if (p.HasPayload()) with_payloads.push_back(p.GetPath());
                    const SdfPath at = with_payloads.empty() || chance(20) ? random_prim_path()
                                                                           : with_payloads[pick(with_payloads.size())];
                    if (at.IsEmpty()) return;
                    const bool load = chance(50);
                    if (load) stage->Load(at);
                    else stage->Unload(at);
                    log.push_back(std::string(load ? "load " : "unload ") + at.GetString());
                    return;
                }
                case 6: {
                    // A layer muted (the root stays: a stage needs one), or
                    // one muted before unmuted.
                    if (!muted.empty() && chance(50)) {
                        const std::size_t at = pick(muted.size());
                        SdfLayer::RemoveFromMutedLayers(muted[at]);
                        log.push_back("unmuted " + muted[at]);
                        muted.erase(muted.begin() + std::ptrdiff_t(at));
                        return;
                    }
                    auto used = stage->GetUsedLayers();
                    const SdfLayerHandle target = used[pick(used.size())];
                    if (target == stage->GetRootLayer() || target->IsMuted()) return;
                    muted.push_back(target->GetIdentifier());
                    SdfLayer::AddToMutedLayers(muted.back());
                    log.push_back("muted " + muted.back());
                    return;
                }
                default: {
                    auto used = stage->GetUsedLayers();
                    const SdfLayerRefPtr target(used[pick(used.size())]);
                    std::vector<TfToken> roots;
                    for (const SdfPath& spec : prim_specs(target))
                        if (spec.GetParentPath().IsAbsoluteRootPath()) roots.push_back(spec.GetNameToken());
                    if (roots.empty() || chance(20)) target->ClearDefaultPrim();
                    else target->SetDefaultPrim(roots[pick(roots.size())]);
                    log.push_back(target->GetIdentifier() + ": default prim " + target->GetDefaultPrim().GetString());
                    return;
                }
            }
            owner->SetSubLayerPaths(paths);
            what = "sublayers of " + owner->GetIdentifier() + ": " + what;
        }
        log.push_back(where + ": " + what);
    }
};

struct Source {
    std::string name;
    std::string file;  // empty: generated
};

std::vector<Source> sources() {
    std::vector<Source> out{{"generated", ""}};
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVEL_SOURCE_DIR) / "samples")) {
        auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".usda" || ext == ".usd")) out.push_back({entry.path().string(), entry.path().string()});
    }
    if (fs::exists(test::corpus_dir() / "manifest.tsv"))
        for (const auto& c : test::corpus_cases())
            if (c.opens && !c.refused()) out.push_back({c.name, c.root().string()});
    return out;
}

struct Outcome {
    bool same = true;
    std::string report;
};

// Runs the sequence of `seed` and compares after every edit.
Outcome run_sequence(unsigned seed, const std::vector<Source>& all, UsdStage::RecomposeCounts* counts) {
    Sequence s;
    s.rng.seed(seed);
    // Half the sequences on generated scenes, the rest over the files.
    const Source& source = seed % 2 == 0 ? all[0] : all[1 + (seed / 2) % (all.size() - 1)];
    // Some stages start with no payload loaded.
    const UsdStage::InitialLoadSet load = seed % 5 == 3 ? UsdStage::LoadNone : UsdStage::LoadAll;
    if (std::getenv("TOVEL_USD_RECOMPOSE_TRACE")) std::fprintf(stderr, "seed %u on %s\n", seed, source.name.c_str());
    std::unique_ptr<Generated> generated;
    if (source.file.empty()) {
        generated = std::make_unique<Generated>(s.rng);
        s.stage = UsdStage::Open(generated->root, load);
    } else {
        s.stage = UsdStage::Open(source.file, load);
    }
    if (!s.stage) return {false, "could not open " + source.name};
    UsdStage::RecomposeCounts before = s.stage->GetRecomposeCounts();
    const int edits = 8;
    const bool trace = std::getenv("TOVEL_USD_RECOMPOSE_TRACE") != nullptr;
    for (int i = 0; i < edits; ++i) {
        // Now and then two edits reach the stage in one change.
        for (int batch = s.chance(25) ? 2 : 1; batch > 0; --batch) {
            s.edit();
            if (trace && !s.log.empty()) std::fprintf(stderr, "  %s\n", s.log.back().c_str());
        }
        std::string incremental = describe(s.stage);
        UsdStageRefPtr fresh = UsdStage::Open(s.stage->GetRootLayer(), s.stage->GetSessionLayer(),
                                              s.stage->GetPathResolverContext(), s.stage->GetLoadRules());
        std::string whole = describe(fresh);
        if (incremental != whole) {
            std::string report = "seed " + std::to_string(seed) + " on " + source.name +
                                 " (replay: TOVEL_USD_RECOMPOSE_SEED=" + std::to_string(seed) + ")\nedits:\n";
            for (const auto& line : s.log) report += "  " + line + "\n";
            return {false, report + first_difference(whole, incremental)};
        }
    }
    UsdStage::RecomposeCounts after = s.stage->GetRecomposeCounts();
    counts->whole += after.whole - before.whole;
    counts->incremental += after.incremental - before.incremental;
    return {};
}

// An empty over in a layer of the root layer stack over a prim the stage
// already has changes nothing there, but the same layer forms a layer stack
// of its own for an arc into it, where the over may be the very spec the arc
// found missing.
TEST(IncrementalRecompositionCases, AnEmptyOverCanBeTheSpecAnArcIntoItsLayerLooksFor) {
    SdfLayerRefPtr sub = SdfLayer::CreateAnonymous("sub.usda");
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\n(subLayers = [@" + sub->GetIdentifier() +
                                       "@])\ndef \"Target\" { double x = 1 }\n"
                                       "def \"User\" (references = @" + sub->GetIdentifier() + "@</Target>) {}\n"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    ASSERT_EQ(stage->GetCompositionErrors().size(), 1u);
    ASSERT_TRUE(SdfCreatePrimInLayer(sub, SdfPath("/Target")));
    ASSERT_TRUE(sub->CreateSpec(SdfPath("/Target.y"), SdfSpecType::Attribute));
    sub->SetField(SdfPath("/Target.y"), SdfFieldKeys().TypeName, VtValue(TfToken("double")));
    EXPECT_TRUE(stage->GetCompositionErrors().empty());
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/User.y")));
    EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
}

// A stage without errors reads them from its layer stack alone; an arc an
// edit breaks, deep below, brings its error in, and the edit taken back
// takes it out again, as a stage opened afresh shows.
TEST(IncrementalRecompositionCases, AnArcAnEditBreaksShowsItsErrorUntilTheEditIsTakenBack) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"World\" { def \"Shelf\" { def \"Jar\" {} } }\n"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    ASSERT_TRUE(stage->GetCompositionErrors().empty());
    const std::uint64_t whole = stage->GetRecomposeCounts().whole;
    const SdfPath jar("/World/Shelf/Jar");
    SdfReferenceListOp references;
    references.SetPrependedItems({SdfReference("", SdfPath("/Missing"))});
    root->SetField(jar, SdfFieldKeys().References, VtValue(references));
    EXPECT_EQ(stage->GetCompositionErrors().size(), 1u);
    EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
    root->EraseField(jar, SdfFieldKeys().References);
    EXPECT_TRUE(stage->GetCompositionErrors().empty());
    EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
    EXPECT_EQ(stage->GetRecomposeCounts().whole, whole) << "the edits were not composed in place";
}

// /World/V needs /World/Ref/C4, whose parent references /World/G0, which
// inherits and specializes /World/V/RedOnly, whose parent is /World/V again:
// composing V needs V. Composed again at every arc level, with two arcs
// each time, that took memory exponential in the arc depth.
TEST(IncrementalRecompositionCases, APrimWhoseArcsLeadBackIntoItComposesInBoundedWork) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString(R"(#usda 1.0
def "World"
{
    def "G0" (inherits = </World/V/RedOnly> specializes = </World/V/RedOnly>) { def "C4" {} }
    def "Ref" (references = </World/G0>) {}
    def "V" (inherits = </World/Ref/C4>) { def "RedOnly" {} }
}
)"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/V")));
    bool cycle = false;
    for (const auto& e : stage->GetCompositionErrors()) cycle = cycle || e->errorType == PcpErrorType::ArcCycle;
    EXPECT_TRUE(cycle);
    // Edits then recompose the whole stage: which prim is cut short depends
    // on the order prims were composed in.
    root->SetField(SdfPath("/World/Ref"), SdfFieldKeys().Kind, VtValue(TfToken("component")));
    EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
}

// A children list set through the field API may name a child twice, where
// no parser writes one so. The stage lists that child once, at its first
// place, when it opens and when a child is added beside it.
TEST(IncrementalRecompositionCases, AChildNamedTwiceInItsParentsListIsListedOnce) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"World\" { def \"A\" {} def \"B\" {} }\n"));
    const SdfPath world("/World");
    root->SetField(world, SdfChildrenKeys().PrimChildren, VtValue(TfTokenVector{TfToken("A"), TfToken("B"), TfToken("A")}));
    const auto names = [](const UsdStageRefPtr& stage) {
        std::vector<std::string> out;
        for (const UsdPrim& child : stage->GetPrimAtPath(SdfPath("/World")).GetChildren()) out.push_back(child.GetName().GetString());
        return out;
    };
    UsdStageRefPtr stage = UsdStage::Open(root);
    EXPECT_EQ(names(stage), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(stage->DefinePrim(SdfPath("/World/C")));
    EXPECT_EQ(names(stage), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
}

// A type or activation authored at a prim, equal to what the prim already
// composes, leaves that prim as it was, but not the prims composed from it:
// in a prim that inherits it, the new opinion stands ahead of that prim's
// own references, where the opinion it restates (from a specialized class,
// the weakest site of all) stood behind them.
TEST(IncrementalRecompositionCases, AnOpinionRestatedAtAPrimReachesThePrimsInheritingIt) {
    struct Case {
        const char* what;
        const char* field;
        const char* text;
        VtValue value;
    };
    const std::vector<Case> cases{
        {"a type", "typeName",
         "#usda 1.0\ndef Xform \"S\" {}\ndef \"X\" (specializes = </S>) {}\ndef Mesh \"R\" {}\n"
         "def \"Y\" (inherits = </X> references = </R>) {}\n",
         VtValue(TfToken("Xform"))},
        {"an activation", "active",
         "#usda 1.0\ndef \"S\" (active = true) {}\ndef \"X\" (specializes = </S>) {}\n"
         "def \"R\" (active = false) {}\ndef \"Y\" (inherits = </X> references = </R>) { def \"Child\" {} }\n",
         VtValue(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString(c.text));
        UsdStageRefPtr stage = UsdStage::Open(root);
        (void)describe(stage);
        root->SetField(SdfPath("/X"), TfToken(c.field), c.value);
        EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
    }
}

// After an edit: the stage shows what a fresh stage on its layers shows, and
// it took the edit by the whole recomposition (`whole`) or only by the
// incremental step, counted from `before`.
void expect_recomposed(const UsdStageRefPtr& stage, const UsdStage::RecomposeCounts& before, bool whole) {
    const std::string incremental = describe(stage);
    const UsdStage::RecomposeCounts after = stage->GetRecomposeCounts();
    if (whole) {
        EXPECT_GT(after.whole, before.whole);
    } else {
        EXPECT_EQ(after.whole, before.whole);
        EXPECT_GT(after.incremental, before.incremental);
    }
    EXPECT_EQ(incremental, describe(UsdStage::Open(stage->GetRootLayer(), stage->GetSessionLayer(),
                                                   stage->GetPathResolverContext(), stage->GetLoadRules())));
}

// One edit of a stage of instances, from the same layers each time: the
// library's text, and the root's, made from the library's identifier.
struct InstanceCase {
    const char* what;
    std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib, const UsdStageRefPtr& stage)> edit;
    bool whole;              // whether the stage takes it by the whole recomposition
    std::size_t prototypes;  // after the edit
};

// Runs each case on a stage of `prototypes` prototypes: after the edit, and
// after a value of the library's /Asset/Body changed then (which recomposes
// nothing), the stage shows what a fresh one does.
void expect_instance_cases(const char* library, const std::function<std::string(const std::string&)>& scene,
                           std::size_t prototypes, const std::vector<InstanceCase>& cases) {
    for (const InstanceCase& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString(library));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString(scene(lib->GetIdentifier())));
        UsdStageRefPtr stage = UsdStage::Open(root);
        ASSERT_EQ(stage->GetPrototypes().size(), prototypes);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root, lib, stage);
        expect_recomposed(stage, before, c.whole);
        EXPECT_EQ(stage->GetPrototypes().size(), c.prototypes);
        const UsdStage::RecomposeCounts edited = stage->GetRecomposeCounts();
        lib->SetField(SdfPath("/Asset/Body.v"), SdfFieldKeys().Default, VtValue(8.0));
        EXPECT_EQ(describe(stage), describe(UsdStage::Open(root, stage->GetSessionLayer())));
        EXPECT_EQ(stage->GetRecomposeCounts().whole, edited.whole);
        EXPECT_EQ(stage->GetRecomposeCounts().incremental, edited.incremental);
    }
}

// A stage with instances composes again only what an edit reaches when the
// edit leaves every prototype its number: an instance may come, go or
// become plain (the one a prototype is built from too: it is then built
// from the next, or goes with its last instance), a new instance joins its
// prototype, or makes the next one, where a walk of the whole stage meets
// it after the instances the prototypes are built from, and an edit of what
// a prototype is built from or below an instance composes the prototype's
// prims again in place. A new instance a walk meets first, or a new order
// of the instances, recomposes the whole stage. Either way it shows what a
// fresh stage shows. Each case starts from the same layers.
TEST(IncrementalRecompositionCases, AStageWithInstancesRecomposesWholeOnlyWhenTheOrderInstancesAreMetInChanges) {
    const char* library = R"(#usda 1.0
(defaultPrim = "Asset")
def Xform "Asset" { double size = 2 def "Body" { double v = 1 } }
)";
    const auto scene = [](const std::string& lib) {
        return "#usda 1.0\ndef Xform \"World\" {\n"
               "  def \"Inst1\" (instanceable = true references = @" + lib + "@) {}\n"
               "  def \"Plain\" { def \"C\" {} }\n"
               "  def \"Inst2\" (instanceable = true references = @" + lib + "@) {}\n}\n";
    };
    const auto add = [](const SdfLayerRefPtr& layer, const char* path) {
        ASSERT_TRUE(layer->CreateSpec(SdfPath(path), SdfSpecType::Prim));
        layer->SetField(SdfPath(path), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
    };
    // A new prim at `path` made an instance of the library's prim `target`.
    const auto instance = [&](const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib, const char* path,
                              const char* target) {
        add(root, path);
        root->SetField(SdfPath(path), SdfFieldKeys().Instanceable, VtValue(true));
        SdfListOp<SdfReference> references;
        references.SetPrependedItems({SdfReference(lib->GetIdentifier(), SdfPath(target))});
        root->SetField(SdfPath(path), SdfFieldKeys().References, VtValue(references));
    };
    const auto plain = [](const char* path) {
        return [path](auto& root, auto&, auto&) {
            root->SetField(SdfPath(path), SdfFieldKeys().Instanceable, VtValue(false));
        };
    };
    expect_instance_cases(library, scene, 1, {
        {"a prim added beside no instance", [&](auto& root, auto&, auto&) { add(root, "/World/Plain/New"); }, false, 1},
        {"a prim added beside the instances", [&](auto& root, auto&, auto&) { add(root, "/World/New"); }, false, 1},
        {"a prim renamed beside the instances",
         [](auto&, auto&, auto& stage) {
             UsdNamespaceEditor editor(stage);
             ASSERT_TRUE(editor.RenamePrim(stage->GetPrimAtPath(SdfPath("/World/Plain")), TfToken("Renamed")) &&
                         editor.ApplyEdits());
         },
         false, 1},
        {"a prim added to what the prototype is built from", [&](auto&, auto& lib, auto&) { add(lib, "/Asset/Arm"); },
         false, 1},
        {"an opinion below an instance", [&](auto& root, auto&, auto&) { add(root, "/World/Inst1/Local"); }, false, 1},
        {"the second instance made plain", plain("/World/Inst2"), false, 1},
        {"the first instance made plain", plain("/World/Inst1"), false, 1},
        {"the second instance removed", [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/Inst2")); },
         false, 1},
        {"the first instance removed", [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/Inst1")); },
         false, 1},
        {"both made plain",
         [&](auto& root, auto& lib, auto& stage) {
             plain("/World/Inst1")(root, lib, stage);
             plain("/World/Inst2")(root, lib, stage);
         },
         false, 0},
        {"both made plain, then the second an instance again",
         [&](auto& root, auto& lib, auto& stage) {
             plain("/World/Inst1")(root, lib, stage);
             plain("/World/Inst2")(root, lib, stage);
             ASSERT_TRUE(stage->GetPrototypes().empty());
             root->SetField(SdfPath("/World/Inst2"), SdfFieldKeys().Instanceable, VtValue(true));
         },
         false, 1},
        {"both made plain and the second an instance again in one edit",
         [&](auto& root, auto& lib, auto& stage) {
             plain("/World/Inst1")(root, lib, stage);
             plain("/World/Inst2")(root, lib, stage);
             root->SetField(SdfPath("/World/Inst2"), SdfFieldKeys().Instanceable, VtValue(true));
         },
         false, 1},
        {"the first made plain as a new instance joins after the second",
         [&](auto& root, auto& lib, auto& stage) {
             plain("/World/Inst1")(root, lib, stage);
             instance(root, lib, "/World/Inst3", "");
         },
         false, 1},
        {"the first removed as a new instance joins after the second",
         [&](auto& root, auto& lib, auto&) {
             root->DeleteSpec(SdfPath("/World/Inst1"));
             instance(root, lib, "/World/Inst3", "");
         },
         false, 1},
        {"the first made plain as a new instance comes before the second",
         [&](auto& root, auto& lib, auto& stage) {
             plain("/World/Inst1")(root, lib, stage);
             instance(root, lib, "/World/Plain/Inst3", "");
         },
         false, 1},
        {"a new instance after the first",
         [&](auto& root, auto& lib, auto&) { instance(root, lib, "/World/Inst3", ""); }, false, 1},
        {"a new instance deeper than the first, of its prototype",
         [&](auto& root, auto& lib, auto&) { instance(root, lib, "/World/Plain/Inst3", ""); }, false, 1},
        {"a new instance of other arcs after the first",
         [&](auto& root, auto& lib, auto&) { instance(root, lib, "/World/Plain/Body", "/Asset/Body"); }, false, 2},
        {"a new instance a walk meets before the first",
         [&](auto& root, auto& lib, auto&) { instance(root, lib, "/Early", ""); }, true, 1},
        {"the instances' order",
         [](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World"), SdfFieldKeys().PrimOrder,
                            VtValue(TfTokenVector{TfToken("Inst2"), TfToken("Plain"), TfToken("Inst1")}));
         },
         true, 1},
        {"a prim holding no instance moved ahead of them",
         [](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World"), SdfFieldKeys().PrimOrder,
                            VtValue(TfTokenVector{TfToken("Plain"), TfToken("Inst1"), TfToken("Inst2")}));
         },
         false, 1},
        {"a prim moved ahead of the first instance as one comes below it",
         [&](auto& root, auto& lib, auto&) {
             instance(root, lib, "/World/Plain/Inst3", "");
             root->SetField(SdfPath("/World"), SdfFieldKeys().PrimOrder,
                            VtValue(TfTokenVector{TfToken("Plain"), TfToken("Inst1"), TfToken("Inst2")}));
         },
         true, 1},
        {"a prim holding an instance moved ahead of the first",
         [&](auto& root, auto& lib, auto& stage) {
             // The instance comes first, in a step of its own (after the first).
             const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
             instance(root, lib, "/World/Plain/Inst3", "");
             ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/Plain/Inst3")).IsInstance());
             ASSERT_EQ(stage->GetRecomposeCounts().whole, before.whole);
             root->SetField(SdfPath("/World"), SdfFieldKeys().PrimOrder,
                            VtValue(TfTokenVector{TfToken("Plain"), TfToken("Inst1"), TfToken("Inst2")}));
         },
         true, 1},
    });
}

// An edit of what prototypes are built from (the asset layer their
// instances reference) or of an opinion below an instance composes the
// prototypes' prims again in place when every instance keeps its
// instancing key: the prototypes keep their names and their instances, the
// rest of the stage stays. One that gives the instances new keys, or makes
// an instance inside a prototype, recomposes the whole stage. Either way the
// stage shows what a fresh stage shows, down to the prototype each instance
// shares. Each case starts from the same layers, with two prototypes built
// from one asset layer.
TEST(IncrementalRecompositionCases, AnEditOfWhatAPrototypeIsBuiltFromComposesItsPrimsInPlace) {
    const char* library = R"(#usda 1.0
(defaultPrim = "Asset")
def Xform "Asset" { double size = 2 def "Body" { double v = 1 def "Part" {} } }
def "Other" { def "Leaf" { int n = 4 } }
)";
    const auto scene = [](const std::string& lib) {
        return "#usda 1.0\ndef Xform \"World\" {\n"
               "  def \"Inst1\" (instanceable = true references = @" + lib + "@) {}\n"
               "  def \"Plain\" (references = @" + lib + "@</Other>) { def \"C\" {} }\n"
               "  def \"Inst2\" (instanceable = true references = @" + lib + "@) {}\n"
               "  def \"Leaf1\" (instanceable = true references = @" + lib + "@</Other>) {}\n"
               "  def \"Leaf2\" (instanceable = true references = @" + lib + "@</Other>) {}\n}\n";
    };
    const auto& keys = SdfFieldKeys();
    const auto add = [&](const SdfLayerRefPtr& layer, const char* path) {
        ASSERT_TRUE(SdfCreatePrimInLayer(layer, SdfPath(path)));
        layer->SetField(SdfPath(path), keys.Specifier, VtValue(SdfSpecifier::Def));
    };
    const auto value = [&](const SdfLayerRefPtr& layer, const char* prim, double v) {
        const SdfPath attr = SdfPath(prim).AppendProperty(TfToken("val"));
        ASSERT_TRUE(SdfCreatePrimInLayer(layer, SdfPath(prim)));
        ASSERT_TRUE(layer->CreateSpec(attr, SdfSpecType::Attribute));
        layer->SetField(attr, keys.TypeName, VtValue(TfToken("double")));
        layer->SetField(attr, keys.Default, VtValue(v));
    };
    const auto reference = [&](const SdfLayerRefPtr& layer, const char* at, const SdfLayerRefPtr& target,
                               const char* prim) {
        SdfListOp<SdfReference> references;
        references.SetPrependedItems({SdfReference(target->GetIdentifier(), SdfPath(prim))});
        layer->SetField(SdfPath(at), keys.References, VtValue(references));
    };
    const SdfLayerRefPtr bolt = SdfLayer::CreateAnonymous("bolt.usda");
    ASSERT_TRUE(bolt->ImportFromString("#usda 1.0\ndef \"Bolt\" { def \"Thread\" { double pitch = 1 } }\n"));
    expect_instance_cases(library, scene, 2, {
        {"a prim added to what a prototype is built from",
         [&](auto&, auto& lib, auto&) { add(lib, "/Asset/Arm"); }, false, 2},
        {"a nested prim added there", [&](auto&, auto& lib, auto&) { add(lib, "/Asset/Body/Part/Deep"); }, false, 2},
        {"a prim removed there", [&](auto&, auto& lib, auto&) { lib->DeleteSpec(SdfPath("/Asset/Body")); }, false, 2},
        {"a new type there",
         [&](auto&, auto& lib, auto&) {
             lib->SetField(SdfPath("/Asset/Body"), keys.TypeName, VtValue(TfToken("Scope")));
         },
         false, 2},
        {"a prim made inactive there",
         [&](auto&, auto& lib, auto&) { lib->SetField(SdfPath("/Asset/Body"), keys.Active, VtValue(false)); }, false, 2},
        {"a new reference inside the asset",
         [&](auto&, auto& lib, auto&) { reference(lib, "/Asset/Body/Part", lib, "/Other"); }, false, 2},
        {"a new reference inside the asset to another layer",
         [&](auto&, auto& lib, auto&) { reference(lib, "/Asset/Body", bolt, "/Bolt"); }, false, 2},
        {"a prim added to each prototype's source in one change",
         [&](auto&, auto& lib, auto&) {
             add(lib, "/Asset/Arm");
             add(lib, "/Other/Leaf/Twig");
         },
         false, 2},
        {"a prim added to the asset a plain prim and the instances share",
         [&](auto&, auto& lib, auto&) { add(lib, "/Other/Stem"); }, false, 2},
        {"an opinion below the instance a prototype is built from",
         [&](auto& root, auto&, auto&) { value(root, "/World/Inst1/Body", 5); }, false, 2},
        {"a prim below another instance",
         [&](auto& root, auto&, auto&) { add(root, "/World/Inst2/Body/Local"); }, false, 2},
        {"a new kind at the asset's root prim",
         [&](auto&, auto& lib, auto&) { lib->SetField(SdfPath("/Asset"), keys.Kind, VtValue(TfToken("component"))); },
         false, 2},
        {"a new type at the asset's root prim",
         [&](auto&, auto& lib, auto&) { lib->SetField(SdfPath("/Asset"), keys.TypeName, VtValue(TfToken("Scope"))); },
         false, 2},
        {"a variant set selected at the asset's root prim: new instancing keys",
         [&](auto&, auto& lib, auto&) {
             const SdfPath asset("/Asset");
             ASSERT_TRUE(lib->CreateSpec(asset.AppendVariantSelection("look", ""), SdfSpecType::VariantSet));
             for (const char* look : {"red", "blue"}) {
                 const SdfPath variant = asset.AppendVariantSelection("look", look);
                 ASSERT_TRUE(lib->CreateSpec(variant, SdfSpecType::Variant));
                 add(lib, variant.AppendChild(TfToken(std::string(look) + "Only")).GetString().c_str());
             }
             SdfListOp<std::string> sets;
             sets.SetPrependedItems({"look"});
             lib->SetField(asset, keys.VariantSetNames, VtValue(sets));
             lib->SetField(asset, keys.VariantSelection, VtValue(SdfVariantSelectionMap{{"look", "red"}}));
         },
         true, 2},
        {"an opinion at the instance a prototype is built from",
         [&](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World/Inst1"), keys.Kind, VtValue(TfToken("component")));
         },
         false, 2},
        {"an opinion at the prim above every instance",
         [&](auto& root, auto&, auto&) { root->SetField(SdfPath("/World"), keys.Kind, VtValue(TfToken("group"))); },
         false, 2},
        {"an opinion at the instance a prototype is built from, and a prim added to the asset",
         [&](auto& root, auto& lib, auto&) {
             root->SetField(SdfPath("/World/Leaf1"), keys.Kind, VtValue(TfToken("component")));
             add(lib, "/Other/Leaf/Twig");
         },
         false, 2},
        {"an opinion at the prim above every instance, and the instances' order",
         [&](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World"), keys.Kind, VtValue(TfToken("group")));
             root->SetField(SdfPath("/World"), keys.PrimOrder,
                            VtValue(TfTokenVector{TfToken("Leaf1"), TfToken("Inst1"), TfToken("Plain"),
                                                  TfToken("Inst2"), TfToken("Leaf2")}));
         },
         true, 2},
        {"the instance a prototype is built from removed",
         [&](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/Leaf1")); }, false, 2},
        {"the instance a prototype is built from made plain",
         [&](auto& root, auto&, auto&) { root->SetField(SdfPath("/World/Inst1"), keys.Instanceable, VtValue(false)); },
         false, 2},
        {"the last prototype's instances made plain: it goes",
         [&](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World/Leaf1"), keys.Instanceable, VtValue(false));
             root->SetField(SdfPath("/World/Leaf2"), keys.Instanceable, VtValue(false));
         },
         false, 1},
        {"the first prototype's instances made plain: the last would take its number",
         [&](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World/Inst1"), keys.Instanceable, VtValue(false));
             root->SetField(SdfPath("/World/Inst2"), keys.Instanceable, VtValue(false));
         },
         true, 1},
        {"the last prototype's first instance made plain as its other one goes",
         [&](auto& root, auto&, auto&) {
             root->SetField(SdfPath("/World/Leaf1"), keys.Instanceable, VtValue(false));
             root->DeleteSpec(SdfPath("/World/Leaf2"));
         },
         false, 1},
        {"every instance removed",
         [&](auto& root, auto&, auto&) {
             for (const char* path : {"/World/Leaf2", "/World/Inst1", "/World/Leaf1", "/World/Inst2"})
                 root->DeleteSpec(SdfPath(path));
         },
         false, 0},
        {"an arc at the asset's root prim: new instancing keys",
         [&](auto&, auto& lib, auto&) { reference(lib, "/Asset", lib, "/Other"); }, true, 2},
        {"an instance made inside the asset",
         [&](auto&, auto& lib, auto&) {
             lib->SetField(SdfPath("/Asset/Body"), keys.Instanceable, VtValue(true));
             reference(lib, "/Asset/Body", lib, "/Other");
         },
         true, 2},
    });
}

// A prototype whose first instance goes is built from the instance a walk
// of the stage meets next, kept or new, and takes that one's facts (its
// type): composed in place when it keeps its number among the prototypes,
// as it goes when it is the last one with no instance left; otherwise the
// whole stage composes again. Afterwards a prim added to the asset composes
// in place into the prototype as built now (with a prototype left). Each
// case starts from its own scene over the same library.
TEST(IncrementalRecompositionCases, APrototypeWhoseFirstInstanceGoesIsBuiltFromTheNextOne) {
    const char* library = R"(#usda 1.0
def Xform "Asset" { def "Body" { double v = 1 } }
def "Other" { def "Leaf" {} }
def "Third" { def "Stem" {} }
)";
    const auto& keys = SdfFieldKeys();
    struct Case {
        const char* what;
        // The children of /World, with @LIB@ for the library's identifier.
        const char* world;
        std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib)> edit;
        bool whole;
        std::size_t prototypes;           // after the edit
        const char* first_prototype_type;  // after the edit, when any
    };
    const auto plain = [&](const SdfLayerRefPtr& root, const char* path) {
        root->SetField(SdfPath(path), keys.Instanceable, VtValue(false));
    };
    const std::vector<Case> cases{
        // A walk meets a prim's children when it reaches the prim: Z before
        // Plain's child, though Z is named after it.
        {"the next instance a walk meets",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def "Plain" { def Cube "B" (instanceable = true references = @LIB@</Asset>) {} }
            def Scope "Z" (instanceable = true references = @LIB@</Asset>) {}
            def Cube "Last" (instanceable = true references = @LIB@</Asset>) {})",
         [&](auto& root, auto&) { plain(root, "/World/A"); }, false, 1, "Scope"},
        {"the next instance removed with the first",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def Scope "B" (instanceable = true references = @LIB@</Asset>) {}
            def Cube "C" (instanceable = true references = @LIB@</Asset>) {})",
         [&](auto& root, auto&) {
             root->DeleteSpec(SdfPath("/World/A"));
             root->DeleteSpec(SdfPath("/World/B"));
         },
         false, 1, "Cube"},
        {"the next instance met after another prototype's first",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def "L" (instanceable = true references = @LIB@</Other>) {}
            def Scope "B" (instanceable = true references = @LIB@</Asset>) {})",
         [&](auto& root, auto&) { plain(root, "/World/A"); }, true, 2, ""},
        {"the last prototype gone and a new one taking its number",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def "L" (instanceable = true references = @LIB@</Other>) {})",
         [&](auto& root, auto& lib) {
             plain(root, "/World/L");
             ASSERT_TRUE(SdfCreatePrimInLayer(root, SdfPath("/World/N")));
             root->SetField(SdfPath("/World/N"), keys.Specifier, VtValue(SdfSpecifier::Def));
             root->SetField(SdfPath("/World/N"), keys.Instanceable, VtValue(true));
             SdfListOp<SdfReference> references;
             references.SetPrependedItems({SdfReference(lib->GetIdentifier(), SdfPath("/Third"))});
             root->SetField(SdfPath("/World/N"), keys.References, VtValue(references));
         },
         false, 2, "Xform"},
        {"every instance of three prototypes removed",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def "L" (instanceable = true references = @LIB@</Other>) {}
            def "B" (instanceable = true references = @LIB@</Asset>) {}
            def "M" (instanceable = true references = @LIB@</Third>) {}
            def "L2" (instanceable = true references = @LIB@</Other>) {})",
         [&](auto& root, auto&) {
             for (const char* path : {"/World/M", "/World/A", "/World/L2", "/World/B", "/World/L"})
                 root->DeleteSpec(SdfPath(path));
         },
         false, 0, ""},
        {"every instance of three prototypes made plain",
         R"(def Xform "A" (instanceable = true references = @LIB@</Asset>) {}
            def "L" (instanceable = true references = @LIB@</Other>) {}
            def "M" (instanceable = true references = @LIB@</Third>) {})",
         [&](auto& root, auto&) {
             for (const char* path : {"/World/A", "/World/M", "/World/L"}) plain(root, path);
         },
         false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString(library));
        std::string world = c.world;
        for (std::size_t at; (at = world.find("@LIB@")) != std::string::npos;) {
            world.replace(at, 5, "@" + lib->GetIdentifier() + "@");
        }
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"World\" {\n" + world + "\n}\n"));
        UsdStageRefPtr stage = UsdStage::Open(root);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root, lib);
        expect_recomposed(stage, before, c.whole);
        const std::vector<UsdPrim> prototypes = stage->GetPrototypes();
        ASSERT_EQ(prototypes.size(), c.prototypes);
        if (!prototypes.empty()) {
            EXPECT_EQ(prototypes[0].GetTypeName().GetString(), c.first_prototype_type);
        }
        if (prototypes.empty()) continue;
        const UsdStage::RecomposeCounts edited = stage->GetRecomposeCounts();
        ASSERT_TRUE(SdfCreatePrimInLayer(lib, SdfPath("/Asset/Body/Late")));
        expect_recomposed(stage, edited, false);
    }
}

// The journal of recomposed prims names a prototype built from another
// instance (its prims now compose from that one's paths) and one gone with
// its last instance: a reader of the stage reads their instances again.
TEST(IncrementalRecompositionCases, TheJournalOfRecomposedPrimsNamesAPrototypeBuiltAgainOrGone) {
    SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
    ASSERT_TRUE(lib->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Body\" {} }\ndef \"Other\" {}\n"));
    const std::string l = lib->GetIdentifier();
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"World\" {\n"
                                       "  def \"A\" (instanceable = true references = @" + l + "@</Asset>) {}\n"
                                       "  def \"B\" (instanceable = true references = @" + l + "@</Asset>) {}\n"
                                       "  def \"L\" (instanceable = true references = @" + l + "@</Other>) {}\n}\n"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    ASSERT_EQ(stage->GetPrototypes().size(), 2u);
    const std::uint64_t whole = stage->GetRecomposeCounts().whole;
    const auto noted_after = [&](const char* instance) {
        const std::uint64_t since = stage->GetRecomposedCount();
        root->SetField(SdfPath(instance), SdfFieldKeys().Instanceable, VtValue(false));
        (void)stage->GetPrototypes();  // a read takes the edit in
        std::vector<SdfEditedPath> noted;
        EXPECT_TRUE(stage->GetRecomposedPrimsSince(since, &noted));
        std::set<SdfPath> paths;
        for (const SdfEditedPath& edit : noted) paths.insert(edit.path);
        return paths;
    };
    const std::set<SdfPath> rebuilt = noted_after("/World/A");
    EXPECT_TRUE(rebuilt.count(SdfPath("/__Prototype_1")));
    EXPECT_EQ(stage->GetPrototypes().size(), 2u);
    const std::set<SdfPath> gone = noted_after("/World/L");
    EXPECT_TRUE(gone.count(SdfPath("/__Prototype_2")));
    EXPECT_EQ(stage->GetPrototypes().size(), 1u);
    EXPECT_EQ(stage->GetRecomposeCounts().whole, whole) << "the edits were not composed in place";
}

// A new list of sublayers, of the root layer stack or of one an arc
// reaches, composes again only the prims the layers that came, went,
// changed place or took a new offset hold opinions about (a new offset
// moves the layer's samples, and the arcs it authors, in time). Each case
// starts from the same layers.
TEST(IncrementalRecompositionCases, ANewListOfSublayersRecomposesOnlyWhatTheirLayersHold) {
    struct Case {
        const char* what;
        std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib, const SdfLayerRefPtr& extra)> edit;
        bool whole;
    };
    const auto paths = [](std::initializer_list<SdfLayerRefPtr> layers) {
        std::vector<std::string> out;
        for (const auto& layer : layers) out.push_back(layer->GetIdentifier());
        return out;
    };
    const std::vector<Case> cases{
        {"a layer added at the end", [&](auto& root, auto&, auto& extra) {
             auto list = root->GetSubLayerPaths();
             list.push_back(extra->GetIdentifier());
             root->SetSubLayerPaths(list);
         }, false},
        {"a layer added at the front", [&](auto& root, auto&, auto& extra) {
             auto list = root->GetSubLayerPaths();
             list.insert(list.begin(), extra->GetIdentifier());
             root->SetSubLayerPaths(list);
         }, false},
        {"a layer removed", [&](auto& root, auto&, auto&) { root->SetSubLayerPaths({}); }, false},
        {"a layer that cannot be opened", [&](auto& root, auto&, auto&) {
             auto list = root->GetSubLayerPaths();
             list.push_back("missing.usda");
             root->SetSubLayerPaths(list);
         }, false},
        {"an offset", [&](auto& root, auto&, auto&) { root->SetSubLayerOffset(SdfLayerOffset{10, 2}, 0); }, false},
        {"a layer added and another's offset changed", [&](auto& root, auto&, auto& extra) {
             auto list = root->GetSubLayerPaths();
             list.push_back(extra->GetIdentifier());
             root->SetSubLayerPaths(list);
             root->SetSubLayerOffset(SdfLayerOffset{-3, 1}, 0);
         }, false},
        {"sublayers of a referenced layer", [&](auto&, auto& lib, auto& extra) { lib->SetSubLayerPaths(paths({extra})); },
         false},
        {"an offset in a referenced layer's stack", [&](auto&, auto& lib, auto& extra) {
             lib->SetSubLayerPaths(paths({extra}));
             lib->SetSubLayerOffset(SdfLayerOffset{5, 1}, 0);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString("#usda 1.0\ndef \"Asset\" { double size = 2 double s.timeSamples = { 0: 0, 10: 1 } }\n"));
        SdfLayerRefPtr sub = SdfLayer::CreateAnonymous("sub.usda");
        // Time samples and an arc of the sublayer: what its offset moves.
        ASSERT_TRUE(sub->ImportFromString("#usda 1.0\nover \"World\" { over \"A\" { double x = 5\n"
                                          "  double t.timeSamples = { 1: 1, 4: 8 } }\n"
                                          "  def \"FromSub\" (references = @" + lib->GetIdentifier() + "@</Asset>) {} }\n"));
        SdfLayerRefPtr extra = SdfLayer::CreateAnonymous("extra.usda");
        ASSERT_TRUE(extra->ImportFromString("#usda 1.0\nover \"World\" { over \"A\" { double x = 7 } def \"New\" {} }\n"
                                            "over \"Asset\" { def \"Part\" {} }\n"));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString("#usda 1.0\n(subLayers = [@" + sub->GetIdentifier() +
                                           "@])\ndef \"World\" { def \"A\" {} def \"B\" {}\n"
                                           "  def \"Ref\" (references = @" + lib->GetIdentifier() + "@</Asset>) {} }\n"));
        UsdStageRefPtr stage = UsdStage::Open(root);
        (void)describe(stage);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root, lib, extra);
        expect_recomposed(stage, before, c.whole);
    }
}

// Muting a sublayer (of the root layer stack, or of a stack an arc reaches)
// takes its opinions away, and unmuting it brings them back; muting the
// layer an arc opens leaves the arc with an error, and unmuting it brings
// what it opens. The stage composes again only the prims they are about. A
// layer muted that nothing here uses changes nothing; the root layer muted
// recomposes the whole stage. The muted set is the process's: each case
// unmutes what it muted.
TEST(IncrementalRecompositionCases, MutingALayerRecomposesOnlyWhatItHolds) {
    struct Layers {
        SdfLayerRefPtr sub, deep, lib, lib_sub, other, late;
    };
    const auto mute = [](const SdfLayerRefPtr& layer) { SdfLayer::AddToMutedLayers(layer->GetIdentifier()); };
    const auto unmute = [](const SdfLayerRefPtr& layer) { SdfLayer::RemoveFromMutedLayers(layer->GetIdentifier()); };
    struct Case {
        const char* what;
        std::function<void(const Layers&)> before_opening;  // may be empty
        std::function<void(const Layers&, const UsdStageRefPtr&)> edit;
        bool whole;
    };
    const std::vector<Case> cases{
        {"a sublayer", {}, [&](const Layers& l, auto&) { mute(l.sub); }, false},
        {"a sublayer's sublayer", {}, [&](const Layers& l, auto&) { mute(l.deep); }, false},
        {"a sublayer muted, then unmuted", {},
         [&](const Layers& l, const UsdStageRefPtr& stage) {
             mute(l.sub);
             (void)describe(stage);
             unmute(l.sub);
         },
         false},
        {"a sublayer muted before the stage opened, unmuted", [&](const Layers& l) { mute(l.sub); },
         [&](const Layers& l, auto&) { unmute(l.sub); }, false},
        {"a layer this stage does not use", {}, [&](const Layers& l, auto&) { mute(l.other); }, false},
        {"the layer an arc opens", {}, [&](const Layers& l, auto&) { mute(l.lib); }, false},
        {"the layer an arc opens, muted and unmuted", {},
         [&](const Layers& l, const UsdStageRefPtr& stage) {
             mute(l.lib);
             (void)describe(stage);
             unmute(l.lib);
         },
         false},
        {"a sublayer of a layer an arc reaches", {}, [&](const Layers& l, auto&) { mute(l.lib_sub); }, false},
        {"a layer an arc found muted, unmuted", [&](const Layers& l) { mute(l.late); },
         [&](const Layers& l, auto&) { unmute(l.late); }, false},
        {"the root layer", {}, [&](const Layers&, const UsdStageRefPtr& stage) { mute(SdfLayerRefPtr(stage->GetRootLayer())); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layers l{SdfLayer::CreateAnonymous("sub.usda"),   SdfLayer::CreateAnonymous("deep.usda"),
                 SdfLayer::CreateAnonymous("lib.usda"),   SdfLayer::CreateAnonymous("libsub.usda"),
                 SdfLayer::CreateAnonymous("other.usda"), SdfLayer::CreateAnonymous("late.usda")};
        ASSERT_TRUE(l.deep->ImportFromString("#usda 1.0\nover \"World\" { def \"FromDeep\" {} over \"A\" { double d = 1 } }\n"));
        ASSERT_TRUE(l.sub->ImportFromString("#usda 1.0\n(subLayers = [@" + l.deep->GetIdentifier() +
                                            "@])\nover \"World\" { over \"A\" { double x = 5 } def \"FromSub\" {} }\n"));
        ASSERT_TRUE(l.lib_sub->ImportFromString("#usda 1.0\nover \"Asset\" { double weak = 1 }\n"));
        ASSERT_TRUE(l.lib->ImportFromString("#usda 1.0\n(subLayers = [@" + l.lib_sub->GetIdentifier() +
                                            "@])\ndef \"Asset\" { double size = 2 }\n"));
        ASSERT_TRUE(l.other->ImportFromString("#usda 1.0\ndef \"Elsewhere\" {}\n"));
        ASSERT_TRUE(l.late->ImportFromString("#usda 1.0\ndef \"Late\" { def \"Inner\" {} }\n"));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString("#usda 1.0\n(subLayers = [@" + l.sub->GetIdentifier() +
                                           "@])\ndef \"World\" { def \"A\" {} def \"B\" {}\n"
                                           "  def \"Ref\" (references = @" + l.lib->GetIdentifier() + "@</Asset>) {}\n"
                                           "  def \"Later\" (references = @" + l.late->GetIdentifier() + "@</Late>) {} }\n"));
        if (c.before_opening) c.before_opening(l);
        UsdStageRefPtr stage = UsdStage::Open(root);
        (void)describe(stage);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(l, stage);
        expect_recomposed(stage, before, c.whole);
        for (const SdfLayerRefPtr& layer : {l.sub, l.deep, l.lib, l.lib_sub, l.other, l.late, root}) unmute(layer);
    }
}

// A sublayer of overs (as most are: `over "World" { ... }`) muted, unmuted or
// moved in time leaves the prims it only names composed as they were: the
// stage composes again only what it defines, not the whole of /World.
TEST(IncrementalRecompositionCases, ASublayerOfOversLeavesThePrimsItOnlyNamesComposed) {
    SdfLayerRefPtr sub = SdfLayer::CreateAnonymous("sub.usda");
    ASSERT_TRUE(sub->ImportFromString(
        "#usda 1.0\nover \"World\" { over \"A\" { double x = 5 } over \"B\" { def \"Made\" {} } }\n"));
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\n(subLayers = [@" + sub->GetIdentifier() +
                                       "@])\ndef \"World\" { def \"A\" { def \"Deep\" {} } def \"B\" {} def \"C\" {} }\n"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    (void)describe(stage);
    const auto composed = [&](const char* path) { return stage->Resolve(SdfPath(path)).data; };
    const auto* world = composed("/World");
    const auto* deep = composed("/World/A/Deep");
    const auto* c = composed("/World/C");
    ASSERT_TRUE(world && deep && c);
    for (const char* step : {"muted", "unmuted", "moved in time"}) {
        SCOPED_TRACE(step);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        if (std::string(step) == "muted") SdfLayer::AddToMutedLayers(sub->GetIdentifier());
        else if (std::string(step) == "unmuted") SdfLayer::RemoveFromMutedLayers(sub->GetIdentifier());
        else root->SetSubLayerOffset(SdfLayerOffset{4, 1}, 0);
        expect_recomposed(stage, before, false);
        EXPECT_EQ(composed("/World"), world);
        EXPECT_EQ(composed("/World/A/Deep"), deep);
        EXPECT_EQ(composed("/World/C"), c);
        EXPECT_EQ(bool(stage->GetPrimAtPath(SdfPath("/World/B/Made"))), std::string(step) != "muted");
    }
    SdfLayer::RemoveFromMutedLayers(sub->GetIdentifier());
}

// Loading or unloading composes again the prims whose payloads come or go,
// with what is below them. An instance whose only arc is a payload is no
// instance once unloaded: its prototype is built from the next instance,
// or goes with the last. Either way the stage shows what a stage opened
// with the same loads shows. Each case starts from the same layers.
TEST(IncrementalRecompositionCases, LoadsAndUnloadsComposeOnlyThePrimsWhosePayloadsChange) {
    struct Case {
        const char* what;
        UsdStage::InitialLoadSet initial;
        std::function<void(const UsdStageRefPtr&)> edit;
        bool whole;
    };
    const std::vector<Case> cases{
        {"one prim unloaded", UsdStage::LoadAll, [](auto& stage) { stage->Unload(SdfPath("/World/Heavy")); }, false},
        {"everything unloaded, the instances with it", UsdStage::LoadAll, [](auto& stage) { stage->Unload(); }, false},
        {"one prim loaded", UsdStage::LoadNone, [](auto& stage) { stage->Load(SdfPath("/World/Heavy")); }, false},
        {"a prim inside another's payload loaded", UsdStage::LoadNone,
         [](auto& stage) { stage->Load(SdfPath("/World/Nest/Inner")); }, false},
        {"unloaded, then loaded again", UsdStage::LoadAll,
         [](auto& stage) {
             stage->Unload(SdfPath("/World/Heavy"));
             stage->Load(SdfPath("/World/Heavy"));
         },
         false},
        {"a prim without payloads", UsdStage::LoadAll, [](auto& stage) { stage->Unload(SdfPath("/World/Light")); }, false},
        {"an instance's payload", UsdStage::LoadAll, [](auto& stage) { stage->Unload(SdfPath("/World/Inst")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString("#usda 1.0\ndef \"Body\" { double mass = 3 def \"Part\" {} }\n"
                                          "def \"Nest\" { def \"Inner\" (payload = @" + lib->GetIdentifier() +
                                          "@</Body>) {} }\n"));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        const std::string l = lib->GetIdentifier();
        ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"World\" {\n"
                                           "  def \"Heavy\" (payload = @" + l + "@</Body>) { def \"Own\" {} }\n"
                                           "  def \"Nest\" (payload = @" + l + "@</Nest>) {}\n"
                                           "  def \"Light\" { def \"C\" {} }\n"
                                           "  def \"Inst\" (instanceable = true payload = @" + l + "@</Body>) {}\n"
                                           "  def \"Inst2\" (instanceable = true payload = @" + l + "@</Body>) {}\n}\n"));
        UsdStageRefPtr stage = UsdStage::Open(root, c.initial);
        (void)describe(stage);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(stage);
        expect_recomposed(stage, before, c.whole);
    }
}

// A layer read again from its file composes again only what its new text
// changes, as the edits making that text would have: new values are taken
// in place, and layer metadata no change records (time codes per second)
// recomposes the whole stage. Each case starts from the same files.
TEST(IncrementalRecompositionCases, AReloadedLayerComposesAgainOnlyWhatItsNewTextChanges) {
    enum class Expect { InPlace, Incremental, Whole };
    struct Case {
        const char* what;
        const char* file;
        std::string text;  // the file's new text; empty: the layer edited in memory, then read again
        Expect expect;
    };
    const std::string lib_text = "#usda 1.0\ndef \"Asset\" { double size = 2 def \"Body\" {} }\n";
    const std::string sub_text = "#usda 1.0\nover \"World\" { over \"A\" { double x = 5 } def \"FromSub\" {} }\n";
    const std::string root_text = "#usda 1.0\n(subLayers = [@./sub.usda@])\ndef \"World\" { def \"A\" {} def \"B\" {}\n"
                                  "  def \"Ref\" (references = @./lib.usda@</Asset>) {} }\n";
    const std::vector<Case> cases{
        {"a value", "sub.usda",
         "#usda 1.0\nover \"World\" { over \"A\" { double x = 6 } def \"FromSub\" {} }\n", Expect::InPlace},
        {"a prim added", "sub.usda",
         "#usda 1.0\nover \"World\" { over \"A\" { double x = 5 } def \"FromSub\" {} def \"Late\" { def \"In\" {} } }\n",
         Expect::Incremental},
        {"a prim removed", "sub.usda", "#usda 1.0\nover \"World\" { over \"A\" { double x = 5 } }\n", Expect::Incremental},
        {"a reference added", "sub.usda",
         "#usda 1.0\nover \"World\" { over \"A\" (references = @./lib.usda@</Asset>) { double x = 5 } def \"FromSub\" {} }\n",
         Expect::Incremental},
        {"a type and a variant set", "sub.usda",
         "#usda 1.0\nover \"World\" { over \"A\" { double x = 5 }\n"
         "  def Xform \"FromSub\" (variants = { string look = \"red\" } prepend variantSets = \"look\") {\n"
         "    variantSet \"look\" = { \"red\" { def \"Red\" {} } } } }\n",
         Expect::Incremental},
        {"a prim the reference brings", "lib.usda",
         "#usda 1.0\ndef \"Asset\" { double size = 2 def \"Body\" {} def \"Arm\" {} }\n", Expect::Incremental},
        {"the root's sublayers and default prim", "root.usda",
         "#usda 1.0\n(defaultPrim = \"World\" subLayers = [])\ndef \"World\" { def \"A\" {} def \"B\" {}\n"
         "  def \"Ref\" (references = @./lib.usda@</Asset>) {} }\n",
         Expect::Incremental},
        {"edits in memory undone", "root.usda", "", Expect::Incremental},
        {"time codes per second", "sub.usda",
         "#usda 1.0\n(timeCodesPerSecond = 48)\nover \"World\" { over \"A\" { double x = 5 } def \"FromSub\" {} }\n",
         Expect::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("lib.usda", lib_text);
        dir.write("sub.usda", sub_text);
        const std::string root_file = dir.write("root.usda", root_text);
        UsdStageRefPtr stage = UsdStage::Open(root_file);
        ASSERT_TRUE(stage);
        (void)describe(stage);
        SdfLayerRefPtr layer = SdfLayer::Find(dir.file(c.file));
        ASSERT_TRUE(layer);
        if (c.text.empty()) {
            layer->CreateSpec(SdfPath("/World/Made"), SdfSpecType::Prim);
            layer->SetField(SdfPath("/World/Made"), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
            layer->SetDefaultPrim(TfToken("World"));
            (void)describe(stage);
        } else {
            dir.write(c.file, c.text);
        }
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        ASSERT_TRUE(layer->Reload(true)) << layer->GetLastError();
        const std::string reloaded = describe(stage);
        const UsdStage::RecomposeCounts after = stage->GetRecomposeCounts();
        EXPECT_EQ(after.whole > before.whole, c.expect == Expect::Whole);
        EXPECT_EQ(after.incremental > before.incremental, c.expect == Expect::Incremental);
        EXPECT_EQ(reloaded, describe(UsdStage::Open(stage->GetRootLayer(), stage->GetSessionLayer())));
        if (c.text.empty()) {
            EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Made")));
        }
    }
}

// A new default prim changes the prims whose arcs name its layer and no
// prim (found or not before), and what is composed from them; an arc naming
// its prim, and a layer no arc reaches, are left as they are. The stage
// composes again only those prims. Each case starts from the same layers.
TEST(IncrementalRecompositionCases, ANewDefaultPrimRecomposesThePrimsWhoseArcsLookItUp) {
    struct Case {
        const char* what;
        std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib, const SdfLayerRefPtr& bare)> edit;
    };
    const std::vector<Case> cases{
        {"another prim of the library", [](auto&, auto& lib, auto&) { lib->SetDefaultPrim(TfToken("Other")); }},
        {"none", [](auto&, auto& lib, auto&) { lib->ClearDefaultPrim(); }},
        {"a prim the library lacks", [](auto&, auto& lib, auto&) { lib->SetDefaultPrim(TfToken("Missing")); }},
        {"one for a layer that had none", [](auto&, auto&, auto& bare) { bare->SetDefaultPrim(TfToken("Thing")); }},
        {"the root layer's, which an internal arc looks up",
         [](auto& root, auto&, auto&) { root->SetDefaultPrim(TfToken("Spare")); }},
        {"with a prim added under the new one", [](auto&, auto& lib, auto&) {
             lib->SetDefaultPrim(TfToken("Other"));
             SdfCreatePrimInLayer(lib, SdfPath("/Other/Late"));
             lib->SetField(SdfPath("/Other/Late"), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString("#usda 1.0\n(defaultPrim = \"Asset\")\n"
                                          "def \"Asset\" { double size = 2 def \"Body\" {} }\n"
                                          "def \"Other\" { double size = 3 def \"Leg\" {} }\n"));
        SdfLayerRefPtr bare = SdfLayer::CreateAnonymous("bare.usda");
        ASSERT_TRUE(bare->ImportFromString("#usda 1.0\ndef \"Thing\" { int n = 1 }\n"));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        const std::string l = lib->GetIdentifier(), b = bare->GetIdentifier();
        ASSERT_TRUE(root->ImportFromString(
            "#usda 1.0\n(defaultPrim = \"Source\")\ndef \"World\" {\n"
            "  def \"ByDefault\" (references = @" + l + "@) { def \"Own\" {} }\n"
            "  def \"ByPath\" (references = @" + l + "@</Asset>) {}\n"
            "  def \"Bare\" (references = @" + b + "@) {}\n"
            "  def \"Copy\" (references = </World/ByDefault>) {}\n"
            "  def \"Inside\" {}\n"
            "}\ndef \"Source\" { double s = 1 }\ndef \"Spare\" { double s = 2 }\n"));
        // An internal arc naming no prim: the root layer's default prim.
        SdfListOp<SdfReference> internal;
        internal.SetPrependedItems({SdfReference("", SdfPath())});
        root->SetField(SdfPath("/World/Inside"), SdfFieldKeys().References, VtValue(internal));
        UsdStageRefPtr stage = UsdStage::Open(root);
        (void)describe(stage);
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root, lib, bare);
        expect_recomposed(stage, before, false);
    }
}

// An internal arc to a prim below one the stage composes no children of (an
// instance, whose own children stay out of its prototype, or an inactive
// prim) composes the target's parent only for that arc. Once the arc goes,
// so does that parent's index, and the layer only it reached stops being
// used, as on a stage opened afresh. Each case starts from the same layers.
TEST(IncrementalRecompositionCases, AnArcsTargetParentBelowAPrimWithoutChildrenGoesWithTheArc) {
    struct Case {
        const char* what;
        const char* target;
        std::function<void(const SdfLayerRefPtr& root)> edit;
    };
    const auto remove_user = [](const SdfLayerRefPtr& root) { root->DeleteSpec(SdfPath("/World/User")); };
    const auto clear_arc = [](const SdfLayerRefPtr& root) {
        root->EraseField(SdfPath("/World/User"), SdfFieldKeys().References);
    };
    const std::vector<Case> cases{
        {"below an instance, the prim with the arc removed", "/World/Inst/Local/Bolt", remove_user},
        {"below an instance, the arc cleared", "/World/Inst/Local/Bolt", clear_arc},
        {"below an inactive prim, the prim with the arc removed", "/World/Off/Local/Bolt", remove_user},
        {"below an inactive prim, the arc cleared", "/World/Off/Local/Bolt", clear_arc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
        ASSERT_TRUE(lib->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Part\" {} }\n"));
        SdfLayerRefPtr kit = SdfLayer::CreateAnonymous("kit.usda");
        ASSERT_TRUE(kit->ImportFromString("#usda 1.0\ndef \"Kit\" { def \"Bolt\" { double d = 1 } }\n"));
        const std::string local = "{ def \"Local\" (references = @" + kit->GetIdentifier() + "@</Kit>) {} }\n";
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString(
            "#usda 1.0\ndef \"World\" {\n"
            "  def \"Inst\" (instanceable = true references = @" + lib->GetIdentifier() + "@</Asset>) " + local +
            "  def \"Off\" (active = false) " + local +
            "  def \"User\" (references = <" + c.target + ">) {}\n}\n"));
        UsdStageRefPtr stage = UsdStage::Open(root);
        ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/User.d")));
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root);
        expect_recomposed(stage, before, false);
        const auto used = stage->GetUsedLayers();
        EXPECT_EQ(std::find(used.begin(), used.end(), SdfLayerHandle(kit)), used.end());
    }
}

// On a stage with value clips, prims and arcs come and go in place, the
// clips' values and used layers as a stage opened afresh has them: a prim
// holding clips removed takes its clip layers out of the used ones, one
// left keeps its own. A clip set edited, or a layer naming clips newly
// reached, composes the stage whole.
TEST(IncrementalRecompositionCases, AStageWithValueClipsComposesPrimsAndArcsInPlace) {
    struct Case {
        const char* what;
        std::function<void(const SdfLayerRefPtr& root, const std::string& dir)> edit;
        bool whole = false;
    };
    const auto def = [](const SdfLayerRefPtr& layer, const char* path) {
        ASSERT_TRUE(SdfCreatePrimInLayer(layer, SdfPath(path)));
        layer->SetField(SdfPath(path), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
    };
    const auto reference = [](const SdfLayerRefPtr& layer, const char* path, const std::string& asset) {
        SdfListOp<SdfReference> refs;
        refs.SetPrependedItems({SdfReference(asset, SdfPath("/R"))});
        layer->SetField(SdfPath(path), SdfFieldKeys().References, VtValue(refs));
    };
    const std::vector<Case> cases{
        {"a prim added", [&](auto& root, auto&) { def(root, "/World/New"); }},
        {"a prim added below the one holding clips", [&](auto& root, auto&) { def(root, "/World/Animated/Child"); }},
        {"a prim removed", [](auto& root, auto&) { root->DeleteSpec(SdfPath("/World/Still")); }},
        {"the prim holding clips removed", [](auto& root, auto&) { root->DeleteSpec(SdfPath("/World/Animated")); }},
        {"the prim holding a second clip set removed",
         [](auto& root, auto&) { root->DeleteSpec(SdfPath("/World/Other")); }},
        {"a reference to a layer without clips added",
         [&](auto& root, auto& dir) { reference(root, "/World/Still", dir + "/plain.usda"); }},
        {"the reference the clipped prim has cleared",
         [](auto& root, auto&) { root->EraseField(SdfPath("/World/Animated"), SdfFieldKeys().References); }},
        {"a reference to a layer naming clips of its own added",
         [&](auto& root, auto& dir) { reference(root, "/World/Still", dir + "/clipped.usda"); }, true},
        {"the clip set edited",
         [](auto& root, auto&) { root->EraseField(SdfPath("/World/Other"), SdfFieldKeys().Clips); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        for (const char* clip : {"a.usda", "b.usda", "c.usda"})
            dir.write(clip, std::string("#usda 1.0\nover \"M\" { double v.timeSamples = { 0: 1, 10: 2 } }\n"));
        dir.write("ref.usda", "#usda 1.0\ndef \"R\" { double v = 7 }\n");
        dir.write("plain.usda", "#usda 1.0\ndef \"R\" { double w = 3 }\n");
        dir.write("clipped.usda", "#usda 1.0\ndef \"R\" (\n    clips = { dictionary default = {\n"
                                  "        asset[] assetPaths = [@./c.usda@]\n        string primPath = \"/M\"\n"
                                  "        double2[] active = [(0, 0)]\n    } }\n) {}\n");
        const std::string root_file = dir.write("root.usda", R"(#usda 1.0
def "World" {
    def "Animated" (
        clips = { dictionary default = {
            asset[] assetPaths = [@./a.usda@]
            string primPath = "/M"
            double2[] active = [(0, 0)]
        } }
        references = @./ref.usda@</R>
    ) {}
    def "Other" (
        clips = { dictionary default = {
            asset[] assetPaths = [@./b.usda@]
            string primPath = "/M"
            double2[] active = [(0, 0)]
        } }
    ) {}
    def "Still" {}
}
)");
        UsdStageRefPtr stage = UsdStage::Open(root_file);
        ASSERT_TRUE(stage);
        std::vector<double> times;
        stage->GetAttributeAtPath(SdfPath("/World/Animated.v")).GetTimeSamples(&times);
        ASSERT_EQ(times, (std::vector<double>{0, 10}));
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(stage->GetRootLayer(), dir.path().string());
        expect_recomposed(stage, before, c.whole);
    }
}

// On a stage whose layers relocate prims, prims and arcs come and go in
// place, below a relocated prim's new path and at its source in the layer
// it comes from too, as a stage opened afresh composes them. An edit of the
// relocates composes the stage whole.
TEST(IncrementalRecompositionCases, AStageWithRelocatesComposesPrimsAndArcsInPlace) {
    struct Case {
        const char* what;
        std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& asset)> edit;
        bool whole = false;
    };
    const auto def = [](const SdfLayerRefPtr& layer, const char* path) {
        ASSERT_TRUE(SdfCreatePrimInLayer(layer, SdfPath(path)));
        layer->SetField(SdfPath(path), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
    };
    const std::vector<Case> cases{
        {"a prim added elsewhere", [&](auto& root, auto&) { def(root, "/World/New"); }},
        {"a prim added below the relocated prim's new path",
         [&](auto& root, auto&) { def(root, "/World/Model/Moved/Extra"); }},
        {"a prim added below the relocated prim in the asset",
         [&](auto&, auto& asset) { def(asset, "/Asset/Part/Bolt"); }},
        {"the relocated prim removed from the asset",
         [](auto&, auto& asset) { asset->DeleteSpec(SdfPath("/Asset/Part")); }},
        {"a sibling added to the relocated prim's source",
         [&](auto&, auto& asset) { def(asset, "/Asset/Spare"); }},
        {"the opinion at the new path removed",
         [](auto& root, auto&) { root->DeleteSpec(SdfPath("/World/Model/Moved")); }},
        {"the model's reference cleared",
         [](auto& root, auto&) { root->EraseField(SdfPath("/World/Model"), SdfFieldKeys().References); }},
        {"the relocates edited", [](auto& root, auto&) {
             root->SetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys().LayerRelocates, VtValue());
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr asset = SdfLayer::CreateAnonymous("asset.usda");
        ASSERT_TRUE(asset->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Part\" { double v = 1 } def \"Body\" {} }\n"));
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString(
            "#usda 1.0\n(\n    relocates = { </World/Model/Part> : </World/Model/Moved> }\n)\n"
            "def \"World\" {\n  def \"Model\" (references = @" + asset->GetIdentifier() + "@</Asset>) {\n"
            "    over \"Moved\" { double w = 2 }\n  }\n  def \"Plain\" {}\n}\n"));
        UsdStageRefPtr stage = UsdStage::Open(root);
        ASSERT_TRUE(stage);
        ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/Model/Moved.v")));
        ASSERT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Model/Part")));
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        c.edit(root, asset);
        expect_recomposed(stage, before, c.whole);
    }
    // A sublayer holding the relocates taken away, or given back, moves
    // prims no opinion of its own names: the stage composes whole.
    SdfLayerRefPtr asset = SdfLayer::CreateAnonymous("asset.usda");
    ASSERT_TRUE(asset->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Part\" { double v = 1 } }\n"));
    SdfLayerRefPtr moves = SdfLayer::CreateAnonymous("moves.usda");
    ASSERT_TRUE(moves->ImportFromString(
        "#usda 1.0\n(\n    relocates = { </World/Model/Part> : </World/Model/Moved> }\n)\n"));
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\n(\n    subLayers = [@" + moves->GetIdentifier() + "@]\n)\n"
                                       "def \"World\" {\n  def \"Model\" (references = @" + asset->GetIdentifier() +
                                       "@</Asset>) {}\n}\n"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/Model/Moved")));
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the sublayer given back" : "the sublayer taken away");
        const UsdStage::RecomposeCounts before = stage->GetRecomposeCounts();
        root->SetSubLayerPaths(listed ? std::vector<std::string>{moves->GetIdentifier()} : std::vector<std::string>{});
        expect_recomposed(stage, before, true);
        EXPECT_EQ(bool(stage->GetPrimAtPath(SdfPath("/World/Model/Moved"))), listed);
    }
}

class IncrementalRecomposition : public ::testing::TestWithParam<int> {};

constexpr int kShards = 10;
constexpr int kSequencesPerShard = 100;

TEST_P(IncrementalRecomposition, EqualsTheWholeRecompositionAfterEveryEdit) {
    auto all = sources();
    ASSERT_GE(all.size(), 2u);
    std::vector<unsigned> seeds;
    if (const char* one = std::getenv("TOVEL_USD_RECOMPOSE_SEED"); one && *one) {
        if (GetParam() != 0) GTEST_SKIP() << "replaying one seed in shard 0";
        seeds.push_back(unsigned(std::strtoul(one, nullptr, 10)));
    } else {
        // TOVEL_USD_FUZZ_ROUNDS asks for more sequences per shard by hand.
        int per_shard = test::fuzz_rounds(kSequencesPerShard);
        for (int i = 0; i < per_shard; ++i) seeds.push_back(unsigned(GetParam() * per_shard + i));
    }
    UsdStage::RecomposeCounts counts;
    for (unsigned seed : seeds) {
        Outcome outcome = run_sequence(seed, all, &counts);
        ASSERT_TRUE(outcome.same) << outcome.report;
    }
    // The sequences must exercise the incremental step, not only the fallback.
    if (seeds.size() > 1) {
        EXPECT_GT(counts.incremental, counts.whole) << "incremental " << counts.incremental << ", whole " << counts.whole;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IncrementalRecomposition, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tovel::usd

#include "pipeline/cook/held_prim_content.hpp"

#include "pipeline/cook/usd_skinning.hpp"

#include "pipeline/prim/animation_selection.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include "libs/base/sha256.hpp"
#include "libs/usd/pcp/prim_index.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "pipeline/stage_cache/marked_spec.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovel {

namespace {

using usd::SdfPath;
using usd::TfToken;
using usd::UsdPrim;
using usd::VtValue;

// Past this many prims a key costs about what the cook does.
constexpr std::size_t kReachLimit = 4096;

bool starts_with(const TfToken& name, std::string_view prefix) { return name.GetString().starts_with(prefix); }

bool is_transform_property(const TfToken& name) {
    return starts_with(name, "xformOp:") || name.GetString() == "xformOpOrder";
}

bool is_binding_property(const TfToken& name) { return starts_with(name, "material:binding"); }

// What the cook takes of a prim above its own: the colours and opacities a
// mesh without its own inherits (constant primvars), and whether the prim
// roots a composition, which names the material slots after its model.
// Which animations a skinned cook plays is chosen above it too.
bool is_lent_below(const TfToken& name) {
    return starts_with(name, "primvars:") || name.GetString() == "tovel:compositionRoot" ||
           name.GetString() == "tovel:animationClips";
}

bool is_collection_binding(const TfToken& name) { return starts_with(name, "material:binding:collection:"); }

// What the skinning reads: skeleton roots, skeletons, animations, and the
// bindings that name them.
bool takes_part_in_skinning(const UsdPrim& prim) {
    const std::string& type = prim.GetTypeName().GetString();
    if (type == "SkelRoot" || type == "Skeleton" || type == "SkelAnimation") return true;
    for (const TfToken& name : prim.GetPropertyNames()) {
        if (starts_with(name, "skel:")) return true;
    }
    return false;
}

// Whether a value clip may answer for an attribute of `prim`: clips named
// at a site of it, or above the site in that site's layer stack (the
// nearest such prim's clips answer, however far up). Their frames come from
// layers no key reads.
bool may_play_value_clips(const UsdPrim& prim) {
    const TfToken& clips = usd::SdfFieldKeys().Clips;
    for (const usd::PcpNode& node : prim.GetPrimIndex().GetNodes()) {
        if (!node.layerStack) continue;
        for (SdfPath owner = node.path.StripAllVariantSelections(); !owner.IsEmpty() && !owner.IsAbsoluteRootPath();
             owner = owner.GetParentPath()) {
            for (const usd::SdfLayerRefPtr& layer : node.layerStack->GetLayers())
                if (layer->GetData().Get(owner, clips) != nullptr) return true;
        }
    }
    return false;
}

// How the key names a layer: by its identifier, but an anonymous one (a
// stage's session layer) by that alone, since its identifier counts the
// anonymous layers made before it in the process and its content is in the
// key wherever it says something.
std::string_view layer_name(const usd::SdfLayer& layer) {
    return layer.IsAnonymous() ? std::string_view("anonymous") : std::string_view(layer.GetIdentifier());
}

// Writes each piece with its length, so that no two sequences of pieces
// read as the same bytes.
class KeyWriter {
public:
    void piece(std::string_view text) {
        count(text.size());
        bytes(text.data(), text.size());
    }
    void number(std::uint64_t value) { bytes(&value, sizeof value); }

    // A value's kind, then its bytes for arrays of plain numbers (points,
    // indices: the bulk of a mesh, hashed as they lie), its text otherwise.
    // False for a value with neither form.
    bool value(const VtValue& value) {
        const usd::SdfTextValueType type = usd::SdfTextTypeOf(value);
        number(std::uint64_t(type.kind));
        if (type.kind == usd::SdfTextValueKind::Typed && type.array) {
            number(std::uint64_t(type.value_kind));
            bool raw = false;
            usd::SdfVisitKind(type.value_kind, [&](auto tag) {
                using T = typename decltype(tag)::type;
                if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>) {
                    const auto& array = value.UncheckedGet<usd::VtArray<T>>();
                    count(array.size());
                    if (!array.empty()) bytes(array.data(), array.size() * sizeof(T));
                    raw = true;
                }
            });
            if (raw) return true;
        }
        text_.clear();
        if (!usd::SdfAppendValueText(text_, value)) return false;
        piece(text_);
        return true;
    }

    std::string finish() { return "sha256:" + stream_.finish_hex(); }

private:
    void count(std::size_t size) { number(size); }
    void bytes(const void* data, std::size_t size) {
        stream_.update(std::span(static_cast<const std::byte*>(data), size));
    }

    Sha256Stream stream_;
    std::string text_;
};

// Which of a site's opinions the key takes.
enum class Opinions {
    all,              // the prim's fields and every property
    all_but_place,    // the same, without its transform operations
    lent_below,       // none of the prim's fields, only what it lends the prims below
};

// A material's values other than its wiring reach no cook: the runtimes
// take the material as an asset of its own, and a material edited in place
// is sent alone. What the cook does read of one is which shaders it wires
// and the UV transform it bakes into the mesh's coordinates.
// The cook knows shaders by their ids in any case.
bool bakes_into_mesh(const UsdPrim& prim) {
    usd::TfToken id;
    const usd::UsdAttribute attribute = prim.GetAttribute(TfToken("info:id"));
    return attribute && attribute.Get(&id) && ascii_lowercase(id.GetString()) == "usdtransform2d";
}

bool write_fields(KeyWriter& out, const usd::SdfSpecData& spec, bool with_children) {
    std::vector<std::pair<const TfToken*, const VtValue*>> fields;
    for (const auto& [field, value] : spec.fields) {
        if (with_children || !is_children_field(field)) fields.emplace_back(&field, &value);
    }
    std::sort(fields.begin(), fields.end(),
              [](const auto& a, const auto& b) { return a.first->GetString() < b.first->GetString(); });
    out.number(std::uint64_t(spec.type()));
    out.number(fields.size());
    for (const auto& [field, value] : fields) {
        out.piece(field->GetString());
        if (!out.value(*value)) return false;
    }
    return true;
}

// Every opinion of `prim` the filter takes, site by site in strength order:
// the site's layer and path, its offset in time, and the specs there.
bool write_opinions(KeyWriter& out, const UsdPrim& prim, Opinions which, std::set<usd::SdfLayerRefPtr>& read) {
    const usd::PcpPrimIndex& index = prim.GetPrimIndex();
    const TfToken& properties = usd::SdfChildrenKeys().PropertyChildren;
    out.piece(prim.GetPath().GetString());
    for (const int at : index.GetNodeRange()) {
        const usd::PcpNode& node = index.GetNodes()[std::size_t(at)];
        if (!node.layerStack) continue;
        const std::vector<usd::SdfLayerRefPtr>& layers = node.layerStack->GetLayers();
        read.insert(layers.begin(), layers.end());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const usd::SdfLayerData& data = layers[i]->GetData();
            const usd::SdfSpecData* spec = data.GetSpec(node.path);
            if (spec == nullptr) continue;
            // A site that lends nothing is no part of the key: the over an
            // edit below leaves there changes nothing cooked.
            bool site_written = false;
            const auto site = [&] {
                if (site_written) return;
                site_written = true;
                out.piece(layer_name(*layers[i]));
                out.piece(node.path.GetString());
                const usd::SdfLayerOffset& layer_offset = node.layerStack->GetLayerOffset(i);
                const usd::SdfLayerOffset& node_offset = node.mapToRoot.GetTimeOffset();
                for (const double part : {layer_offset.GetOffset(), layer_offset.GetScale(), node_offset.GetOffset(),
                                          node_offset.GetScale()}) {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &part, sizeof bits);
                    out.number(bits);
                }
            };
            if (which != Opinions::lent_below) {
                site();
                if (!write_fields(out, *spec, true)) return false;
            }
            const VtValue* names = spec->find(properties);
            if (names == nullptr || !names->IsHolding<usd::TfTokenVector>()) continue;
            for (const TfToken& name : names->UncheckedGet<usd::TfTokenVector>()) {
                if (which == Opinions::all_but_place && is_transform_property(name)) continue;
                if (which == Opinions::lent_below && !is_lent_below(name)) continue;
                const usd::SdfSpecData* property = data.GetSpec(node.path.AppendProperty(name));
                if (property == nullptr) continue;
                site();
                out.piece(name.GetString());
                if (!write_fields(out, *property, false)) return false;
            }
        }
    }
    return true;
}

// What a prim's attributes connect to and its relationships target, as the
// stage composes them (attributes first), each with its property's name:
// composed once, then both keyed and followed.
struct Link {
    TfToken name;
    usd::SdfPathVector paths;
};

std::vector<Link> composed_links(const UsdPrim& prim, bool bindings_only) {
    std::vector<Link> links;
    usd::SdfPathVector found;
    if (!bindings_only) {
        for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
            found.clear();
            attribute.GetConnections(&found);
            if (!found.empty()) links.push_back({attribute.GetName(), found});
        }
    }
    for (const usd::UsdRelationship& relationship : prim.GetRelationships()) {
        if (bindings_only && !is_binding_property(relationship.GetName())) continue;
        found.clear();
        relationship.GetTargets(&found);
        if (!found.empty() || bindings_only) links.push_back({relationship.GetName(), found});
    }
    return links;
}

void write_links(KeyWriter& out, const std::vector<Link>& links) {
    for (const Link& link : links) {
        out.piece(link.name.GetString());
        out.number(link.paths.size());
        for (const SdfPath& path : link.paths) out.piece(path.GetString());
    }
}

// The prims the links lead to, in the order they name them, and the
// collections a binding names: the cook reads those by their members alone,
// not the subtree of the prim that holds them.
void note_targets(const std::vector<Link>& links, std::vector<SdfPath>& targets, std::vector<SdfPath>& collections) {
    for (const Link& link : links) {
        const bool names_collection = is_collection_binding(link.name);
        for (std::size_t i = 0; i < link.paths.size(); ++i) {
            if (names_collection && i == 0) {
                collections.push_back(link.paths[i]);
            } else {
                targets.push_back(link.paths[i].GetPrimPath());
            }
        }
    }
}

// A prim's wiring as the stage composes it: its type, its shader id (the
// cook follows a network by its shaders' ids), and what each of its
// attributes connects to and each relationship targets; for a material, the
// strongest layer that says it and where, which name its slot inside a
// composition. Where weaker layers say it (an over made by an edit of a
// value, say) is no part of it.
bool write_wiring(KeyWriter& out, const UsdPrim& prim, const std::vector<Link>& links) {
    out.piece(prim.GetPath().GetString());
    out.piece(prim.GetTypeName().GetString());
    VtValue id;
    if (const usd::UsdAttribute attribute = prim.GetAttribute(TfToken("info:id")); attribute && attribute.Get(&id)) {
        out.piece("info:id");
        if (!out.value(id)) return false;
    }
    if (prim.GetTypeName().GetString() == "Material") {
        for (const usd::SdfPrimSpec& spec : prim.GetPrimStack()) {
            if (spec.IsDormant()) continue;
            const usd::SdfLayerRefPtr layer = spec.GetLayer();
            if (!layer) continue;
            out.piece("strongest");
            // As the cook names it, an anonymous layer's count and all.
            out.piece(layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath());
            out.piece(spec.GetPath().GetString());
            break;
        }
    }
    write_links(out, links);
    return true;
}

// The layers that compose `prim`: whatever the key takes of it as the stage
// composes it, a change there may change.
void note_layers(const UsdPrim& prim, std::set<usd::SdfLayerRefPtr>& read) {
    for (const usd::PcpNode& node : prim.GetPrimIndex().GetNodes()) {
        if (node.layerStack) read.insert(node.layerStack->GetLayers().begin(), node.layerStack->GetLayers().end());
    }
}

// The material bindings a prim above the cook's lends it, as the stage
// composes them, and the opinions of what else it lends (is_lent_below):
// the rest of such a prim (its other values, its children, the overs an
// edit of them leaves in a layer) is no part of the cook.
bool write_bindings(KeyWriter& out, const UsdPrim& prim, const std::vector<Link>& bindings,
                    std::set<usd::SdfLayerRefPtr>& read) {
    out.piece(prim.GetPath().GetString());
    for (const Link& binding : bindings) {
        write_links(out, {binding});
        VtValue strength;
        if (prim.GetRelationship(binding.name).GetMetadata(TfToken("bindMaterialAs"), &strength) &&
            !out.value(strength)) {
            out.piece("unkeyed strength");
        }
    }
    return write_opinions(out, prim, Opinions::lent_below, read);
}

// How deep nested collections are followed; the binding's own resolution
// stops there too.
constexpr std::size_t kDeepestCollection = 8;

struct Walk {
    const usd::UsdStage& stage;
    KeyWriter out;
    std::vector<SdfPath> tops;  // the subtrees walked so far
    std::vector<SdfPath> todo;
    std::vector<SdfPath> collections;  // named by bindings, to key
    std::set<usd::SdfLayerRefPtr> read;  // every layer whose specs the key looked for
    std::size_t prims = 0;
    bool skinned = false;  // whether the subtree holds anything the skinning reads

    bool walked(const SdfPath& path) const {
        return std::any_of(tops.begin(), tops.end(), [&](const SdfPath& top) { return path.HasPrefix(top); });
    }

    // The subtree the cook reads, every opinion of it but its top's own
    // place: the cook's prim's, or the skeleton root's above it (the
    // skinning reads that root's skeletons, animations and bindings, and
    // lays them out relative to one another, so the root's place cancels
    // where the cook's prim's own does not). False when the key cannot cover
    // it: an instance or a payload inside, or a skeleton binding that leads
    // out of it.
    bool own_subtree(const UsdPrim& top) {
        tops.push_back(top.GetPath());
        for (const UsdPrim& prim : usd::UsdPrimRange::AllPrims(top)) {
            if (++prims > kReachLimit || prim.IsInstance() || prim.HasAuthoredPayloads()) return false;
            const Opinions which = prim.GetPath() == top.GetPath() ? Opinions::all_but_place : Opinions::all;
            if (!write_opinions(out, prim, which, read)) return false;
            const std::vector<Link> links = composed_links(prim, false);
            for (const Link& link : links) {
                if (!starts_with(link.name, "skel:")) continue;
                for (const SdfPath& path : link.paths)
                    if (!path.HasPrefix(top.GetPath())) return false;
            }
            skinned = skinned || takes_part_in_skinning(prim);
            note_targets(links, todo, collections);
        }
        return true;
    }

    // A subtree the cook's prims lead to (a material, a shader), by its
    // wiring alone, and a UV transform in it whole.
    bool led_to(const UsdPrim& top) {
        tops.push_back(top.GetPath());
        for (const UsdPrim& prim : usd::UsdPrimRange::AllPrims(top)) {
            if (++prims > kReachLimit || takes_part_in_skinning(prim)) return false;
            const std::vector<Link> links = composed_links(prim, false);
            if (bakes_into_mesh(prim)) {
                if (!write_opinions(out, prim, Opinions::all, read)) return false;
            } else {
                if (!write_wiring(out, prim, links)) return false;
                note_layers(prim, read);
            }
            note_targets(links, todo, collections);
        }
        return true;
    }

    // What decides a collection's members, as the stage composes it: its
    // expansion rule, whether it holds its prim, what it includes and
    // excludes, and the collections it includes in turn. The rest of the
    // prim holding it is no part of the cook.
    void collection(const SdfPath& path, std::set<SdfPath>& keyed, std::size_t depth) {
        if (depth > kDeepestCollection || !keyed.insert(path).second) return;
        out.piece("collection");
        out.piece(path.GetString());
        const UsdPrim holder = stage.GetPrimAtPath(path.GetPrimPath());
        if (!holder || !path.IsPropertyPath()) {
            out.piece("missing");
            return;
        }
        note_layers(holder, read);
        const std::string base = path.GetName();
        for (const char* name : {":expansionRule", ":includeRoot"}) {
            VtValue value;
            const usd::UsdAttribute attribute = holder.GetAttribute(TfToken(base + name));
            if (attribute && attribute.Get(&value) && out.value(value)) continue;
            out.piece("unset");
        }
        for (const char* name : {":includes", ":excludes"}) {
            usd::SdfPathVector paths;
            if (const usd::UsdRelationship relationship = holder.GetRelationship(TfToken(base + name)))
                relationship.GetTargets(&paths);
            write_links(out, {{TfToken(base + name), paths}});
            if (std::string_view(name) != ":includes") continue;
            for (const SdfPath& included : paths) {
                if (included.IsPropertyPath() && included.GetName().starts_with("collection:"))
                    collection(included, keyed, depth + 1);
            }
        }
    }
};

// The key, and the layers it read (those it read up to where it gave up).
std::optional<std::string> content_key(const usd::UsdStage& stage, const SdfPath& path,
                                       std::set<usd::SdfLayerRefPtr>& read) {
    const UsdPrim root = stage.GetPrimAtPath(path);
    if (!root) return std::nullopt;
    Walk walk{stage, {}, {}, {}, {}, {}, 0, false};
    struct GiveRead {
        Walk& walk;
        std::set<usd::SdfLayerRefPtr>& read;
        ~GiveRead() { read = std::move(walk.read); }
    } give{walk, read};
    // The stage's own metadata (its axis, its units, its time codes) as
    // each layer of the root stack says it; the layers' lists of root prims
    // are no part of it.
    for (const usd::SdfLayerHandle& handle : stage.GetLayerStack(true)) {
        const usd::SdfLayerRefPtr layer = handle.lock();
        if (!layer) continue;
        walk.read.insert(layer);
        const usd::SdfSpecData* spec = layer->GetData().GetSpec(SdfPath::AbsoluteRootPath());
        // A layer's first prim makes it a root spec listing nothing else.
        const bool says_something = spec != nullptr && std::any_of(spec->fields.begin(), spec->fields.end(),
                                                                   [](const auto& field) {
                                                                       return !is_children_field(field.first);
                                                                   });
        walk.out.piece(layer_name(*layer));
        if (says_something && !write_fields(walk.out, *spec, false)) return std::nullopt;
    }
    // The bindings a prim above lends the cook's prims. The skinning looks
    // for skeletons above its root too, so such a prim there is past what
    // the key covers.
    const UsdPrim scope = skinning_scope(root);
    for (UsdPrim above = scope.GetParent(); above && !above.IsPseudoRoot(); above = above.GetParent()) {
        if (takes_part_in_skinning(above)) return std::nullopt;
        const std::vector<Link> bindings = composed_links(above, true);
        if (!write_bindings(walk.out, above, bindings, walk.read)) return std::nullopt;
        note_layers(above, walk.read);
        note_targets(bindings, walk.todo, walk.collections);
    }
    if (!walk.own_subtree(scope)) return std::nullopt;
    // A skinned cook chosen to play animations from elsewhere looks for them
    // over the whole stage, and one that samples its animations in time
    // reads whatever value clips give them. (A cook without skinning reads
    // no value at a time, so clips reach no other cook.)
    if (walk.skinned) {
        const AnimationLibrarySelection selection = inherited_animation_library_selection(scope);
        if (selection.all_clips || !selection.names.empty()) return std::nullopt;
        for (const UsdPrim& prim : usd::UsdPrimRange::AllPrims(scope))
            if (may_play_value_clips(prim)) return std::nullopt;
    }
    // Then whatever those lead to, until nothing new is named. A target not
    // on the stage is named as missing: the key moves when it comes.
    std::set<SdfPath> keyed_collections;
    for (std::size_t next = 0; next < walk.todo.size() || !walk.collections.empty(); ++next) {
        while (!walk.collections.empty()) {
            const SdfPath collection = walk.collections.back();
            walk.collections.pop_back();
            walk.collection(collection, keyed_collections, 0);
        }
        if (next >= walk.todo.size()) break;
        const SdfPath target = walk.todo[next];
        if (walk.walked(target)) continue;
        const UsdPrim prim = stage.GetPrimAtPath(target);
        if (!prim) {
            walk.out.piece("missing");
            walk.out.piece(target.GetString());
            walk.tops.push_back(target);
            continue;
        }
        if (!walk.led_to(prim)) return std::nullopt;
    }
    return walk.out.finish();
}

}  // namespace

std::optional<std::string> held_prim_content_key(const usd::UsdStage& stage, const SdfPath& path) {
    std::set<usd::SdfLayerRefPtr> read;
    return content_key(stage, path, read);
}

std::optional<std::string> held_prim_content_key_kept(const usd::UsdStageRefPtr& stage, const SdfPath& path) {
    if (!stage) return std::nullopt;
    struct Kept {
        std::weak_ptr<usd::UsdStage> stage;
        std::uint64_t recomposed = 0;
        std::uint64_t muted = 0;
        std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> layers;  // and each one's change count
        std::optional<std::string> key;
    };
    // Past this many the kept keys start again: a server holds a few scenes
    // with a few meshes each.
    constexpr std::size_t kKeptLimit = 4096;
    static std::mutex mutex;
    static std::map<std::pair<const usd::UsdStage*, SdfPath>, Kept> kept;
    const std::pair<const usd::UsdStage*, SdfPath> at{stage.get(), path};
    const std::uint64_t recomposed = stage->GetRecomposedCount();
    const std::uint64_t muted = usd::SdfLayer::GetMutedLayersChangeCount();
    {
        std::lock_guard lock(mutex);
        const auto found = kept.find(at);
        if (found != kept.end() && found->second.stage.lock() == stage && found->second.recomposed == recomposed &&
            found->second.muted == muted &&
            std::all_of(found->second.layers.begin(), found->second.layers.end(), [](const auto& layer) {
                const usd::SdfLayerRefPtr held = layer.first.lock();
                return held && held->GetChangeCount() == layer.second;
            })) {
            return found->second.key;
        }
    }
    std::set<usd::SdfLayerRefPtr> read;
    std::optional<std::string> key = content_key(*stage, path, read);
    Kept entry{stage, recomposed, muted, {}, key};
    for (const usd::SdfLayerRefPtr& layer : read) entry.layers.emplace_back(usd::SdfLayerHandle(layer), layer->GetChangeCount());
    std::lock_guard lock(mutex);
    if (kept.size() > kKeptLimit) kept.clear();
    kept.insert_or_assign(at, std::move(entry));
    return key;
}

}  // namespace tovel

#include "libs/usd/usd/stage.hpp"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "libs/usd/schema/schema_registry.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/resolve.hpp"

namespace tovel::usd {

namespace {

thread_local std::string t_open_error;

std::uint32_t bit(Usd_PrimFlag flag) { return Usd_PrimFlagsPredicate::bit(flag); }

bool is_model_kind(const TfToken& kind) {
    return kind == "component" || kind == "assembly" || kind == "group" || kind == "model";
}
bool is_group_kind(const TfToken& kind) { return kind == "assembly" || kind == "group"; }

}  // namespace

// Whether the payloads of the prim at `path` are in: the rule at `path` or
// at its nearest ancestor decides, else the stage's initial load set.
bool UsdStage::load_rule_includes(InitialLoadSet load, const std::map<SdfPath, LoadRule>& rules, const SdfPath& path) {
    for (SdfPath p = path; !p.IsEmpty(); p = p.GetParentPath()) {
        if (auto it = rules.find(p); it != rules.end())
            return it->second == LoadRule::All || (it->second == LoadRule::Only && p == path);
        if (p.IsAbsoluteRootPath()) break;
    }
    return load == LoadAll;
}

// The latest call for `path` replaces every rule at or below it.
void UsdStage::set_load_rule(std::map<SdfPath, LoadRule>& rules, const SdfPath& path, LoadRule rule) {
    for (auto it = rules.begin(); it != rules.end();) it = it->first.HasPrefix(path) ? rules.erase(it) : std::next(it);
    rules[path] = rule;
}

namespace {

}  // namespace

std::uint32_t Usd_PrimData::Flags() const {
    std::uint32_t flags = 0;
    if (active) flags |= bit(Usd_PrimFlag::Active);
    if (loaded) flags |= bit(Usd_PrimFlag::Loaded);
    if (model) flags |= bit(Usd_PrimFlag::Model);
    if (group) flags |= bit(Usd_PrimFlag::Group);
    if (defined) flags |= bit(Usd_PrimFlag::Defined);
    if (abstract) flags |= bit(Usd_PrimFlag::Abstract);
    if (hasDefiningSpecifier) flags |= bit(Usd_PrimFlag::HasDefiningSpecifier);
    if (instance) flags |= bit(Usd_PrimFlag::Instance);
    return flags;
}

const std::string& UsdStage::GetOpenError() { return t_open_error; }

UsdStage::~UsdStage() = default;

UsdStageRefPtr UsdStage::Open(const std::string& filePath, InitialLoadSet load) {
    return Open(filePath, ArResolverContext(), load);
}

UsdStageRefPtr UsdStage::Open(const std::string& filePath, const ArResolverContext& pathResolverContext,
                              InitialLoadSet load) {
    t_open_error.clear();
    ArResolverContextBinder binder(pathResolverContext);
    std::error_code ec;
    auto status = std::filesystem::status(filePath, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        t_open_error = "cannot open stage \"" + filePath + "\": not a regular file";
        return nullptr;
    }
    SdfLayerRefPtr root = SdfLayer::FindOrOpen(filePath);
    if (!root) {
        t_open_error = "cannot open stage \"" + filePath + "\": " + SdfLayer::OpenError();
        return nullptr;
    }
    return Open(root, SdfLayer::CreateAnonymous("session.usda"), pathResolverContext, load);
}

UsdStageRefPtr UsdStage::Open(const SdfLayerHandle& rootLayer, InitialLoadSet load) {
    return Open(rootLayer, SdfLayer::CreateAnonymous("session.usda"), load);
}

UsdStageRefPtr UsdStage::Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer, InitialLoadSet load) {
    return Open(rootLayer, sessionLayer, ArResolverContext(), load);
}

UsdStageRefPtr UsdStage::Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer,
                              const ArResolverContext& pathResolverContext, InitialLoadSet load) {
    return Open(rootLayer, sessionLayer, pathResolverContext, LoadRules{load, {}});
}

UsdStageRefPtr UsdStage::Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer,
                              const ArResolverContext& pathResolverContext, const LoadRules& rules) {
    if (!rootLayer) {
        t_open_error = "cannot open a stage without a root layer";
        return nullptr;
    }
    UsdStageRefPtr stage(new UsdStage());
    stage->root_layer_ = rootLayer;
    stage->session_layer_ = sessionLayer;
    stage->context_ = pathResolverContext;
    stage->load_ = rules.initial;
    stage->load_rules_ = rules.rules;
    stage->edit_target_ = UsdEditTarget(rootLayer);
    stage->compose();
    return stage;
}

UsdStageRefPtr UsdStage::CreateNew(const std::string& identifier, InitialLoadSet load) {
    t_open_error.clear();
    SdfLayerRefPtr root = SdfLayer::CreateNew(identifier);
    if (!root) {
        t_open_error = SdfLayer::OpenError();
        return nullptr;
    }
    return Open(root, load);
}

UsdStageRefPtr UsdStage::CreateInMemory(const std::string& identifier, InitialLoadSet load) {
    return Open(SdfLayer::CreateAnonymous(identifier), load);
}

SdfLayerHandleVector UsdStage::GetLayerStack(bool includeSessionLayers) const {
    Refresh();
    std::lock_guard lock(mutex_);
    SdfLayerHandleVector out;
    for (const auto& layer : cache_->GetLayerStack()->GetLayers()) {
        if (!includeSessionLayers && layer == session_layer_) continue;
        out.push_back(layer);
    }
    return out;
}

SdfLayerHandleVector UsdStage::GetUsedLayers(bool includeClipLayers) const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::map<std::string, SdfLayerHandle> sorted;
    for (const auto& stack : cache_->GetUsedLayerStacks())
        for (const auto& layer : stack->GetLayers()) sorted.emplace(layer->GetIdentifier(), layer);
    if (includeClipLayers)
        for (const auto& layer : clip_layers_) sorted.emplace(layer->GetIdentifier(), layer);
    SdfLayerHandleVector out;
    for (auto& [id, layer] : sorted) out.push_back(layer);
    return out;
}

bool UsdStage::HasLocalLayer(const SdfLayerHandle& layer) const {
    Refresh();
    std::lock_guard lock(mutex_);
    return cache_->GetLayerStack()->HasLayer(layer);
}

bool UsdStage::ComposesLayerOnlyLocally(const SdfLayerHandle& layer) const {
    Refresh();
    std::lock_guard lock(mutex_);
    const PcpLayerStackPtr local = cache_->GetLayerStack();
    if (!local->HasLayer(layer)) return false;
    for (const PcpLayerStackPtr& stack : cache_->GetUsedLayerStacks()) {
        if (stack != local && stack->HasLayer(layer)) return false;
    }
    return true;
}

// ---- composition ----

bool UsdStage::used_layers_changed() const {
    if (SdfLayer::GetMutedLayersChangeCount() != muted_count_ || used_counts_.size() != used_layers_.size())
        return true;
    // Value edits leave the composition valid: values are resolved from the
    // layers at each read, nothing of them is kept here.
    for (std::size_t i = 0; i < used_layers_.size(); ++i)
        if (used_layers_[i]->GetCompositionChangeCount() != used_counts_[i]) return true;
    return false;
}

void UsdStage::Refresh() const {
    std::uint64_t now = SdfLayer::GetGlobalChangeCount();
    if (seen_changes_.load(std::memory_order_acquire) == now) return;
    std::lock_guard lock(mutex_);
    if (used_layers_changed() && !absorb_new_overs() && !recompose_changes()) compose();
    seen_changes_.store(now, std::memory_order_release);
}

void UsdStage::PrepareForEdits() const {
    Refresh();
    std::lock_guard lock(mutex_);
    cache_->PrepareForChanges();
}

void UsdStage::note_layer_counts() const {
    // Marked before the counts are read, so no change after the read can
    // miss the global count.
    for (const auto& layer : used_layers_) layer->MarkComposedFrom();
    const std::uint64_t muted = SdfLayer::GetMutedLayersChangeCount();
    if (muted != muted_count_) muted_set_ = SdfLayer::GetMutedLayers();
    muted_count_ = muted;
    used_counts_.clear();
    for (const auto& layer : used_layers_) used_counts_.push_back(layer->GetCompositionChangeCount());
}

namespace {

// Names compose weakest site first and a name already present keeps its
// place, so a child name the edited layer lists at `parent` cannot move the
// composed order when a site weaker than every (layer, parent) site already
// names it. Checking that is linear in the sibling count; composing the
// names again is quadratic, which is what a wide parent cannot afford.
bool named_by_weaker_sites(const Usd_PrimData& parent, const SdfLayerRefPtr& layer, const TfToken& name) {
    bool edited_seen = false, named = false;
    Usd_ForEachSpec(parent, TfToken(), [&](const Usd_SpecSite& site) {
        if (*site.layer == layer && site.path == parent.path) {
            edited_seen = true;
            named = false;
            return true;
        }
        if (!edited_seen || named) return true;
        const VtValue* v = (*site.layer)->GetData().Get(site.path, SdfChildrenKeys().PrimChildren);
        if (v && v->IsHolding<TfTokenVector>()) {
            const auto& names = v->UncheckedGet<TfTokenVector>();
            named = std::find(names.begin(), names.end(), name) != names.end();
        }
        return true;
    });
    return edited_seen && named;
}

}  // namespace

const Usd_PrimData* UsdStage::composed_at_own_root_stack_site(const SdfPath& path) const {
    const Usd_PrimData* data = FindData(path);
    if (!data || data->inPrototype || data->instance || data->compPath != path || !data->index ||
        data->index->GetNodes().empty() || !data->parent)
        return nullptr;
    const PcpNode& own = data->index->GetNodes()[0];
    if (own.layerStack != cache_->GetLayerStack() || own.path != path || !own.hasSpecs) return nullptr;
    return data;
}

bool UsdStage::only_in_root_layer_stack(const SdfLayerRefPtr& layer) const {
    const PcpLayerStackPtr& local = cache_->GetLayerStack();
    if (!local->HasLayer(layer)) return false;
    for (const auto& stack : cache_->GetUsedLayerStacks())
        if (stack != local && stack->HasLayer(layer)) return false;
    return true;
}

// An empty over adds no opinion and no arc, and a type or activation that
// composes to what the prim has changes nothing: the prim composes as
// before, provided it was composed already, its index already saw specs in
// the root layer stack, and the order of its siblings stays. Anything else
// (new prims, instances, relocations, other layers) recomposes.
bool UsdStage::absorb_new_overs() const {
    if (SdfLayer::GetMutedLayersChangeCount() != muted_count_ || used_counts_.size() != used_layers_.size())
        return false;
    if (!cache_->GetLayerStack()->GetRelocates().empty()) return false;
    std::vector<std::pair<SdfPath, TfToken>> changes;
    std::vector<const SdfLayerRefPtr*> change_layers;
    for (std::size_t i = 0; i < used_layers_.size(); ++i) {
        const SdfLayerRefPtr& layer = used_layers_[i];
        if (layer->GetCompositionChangeCount() == used_counts_[i]) continue;
        if (!only_in_root_layer_stack(layer) || !layer->GetNewOverSpecsSince(used_counts_[i], &changes)) return false;
        change_layers.resize(changes.size(), &layer);
    }
    std::set<const Usd_PrimData*> parents;
    const auto& keys = SdfFieldKeys();
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const auto& [path, field] = changes[c];
        const Usd_PrimData* data = composed_at_own_root_stack_site(path);
        if (!data) return false;
        // A re-stated type or activation must compose to what the prim has.
        if (field == keys.TypeName &&
            Usd_ComposeField(*data, TfToken(), keys.TypeName).GetWithDefault<TfToken>() != data->typeName)
            return false;
        if (field == keys.Active && Usd_ComposeField(*data, TfToken(), keys.Active).GetWithDefault<bool>(true) != data->active)
            return false;
        // Another prim composed from this site (it inherits or references
        // the prim) meets the new opinion at its own place among its arcs,
        // which may be ahead of the one it restates there.
        if (field == keys.TypeName || field == keys.Active) {
            std::vector<SdfPath> users;
            cache_->FindNodeUsers(*change_layers[c], path, &users);
            for (const SdfPath& user : users)
                if (user != path) return false;
        }
        // Only a new over can name the prim in a list that did not name it:
        // a restated type or activation leaves every list as it was (and a
        // wide parent would pay for all its children at each restatement).
        if (field.IsEmpty() && !named_by_weaker_sites(*data->parent, *change_layers[c], path.GetNameToken()))
            parents.insert(data->parent);
    }
    for (const Usd_PrimData* parent : parents) {
        TfTokenVector names = Usd_ComposeNames(*parent, SdfChildrenKeys().PrimChildren, SdfFieldKeys().PrimOrder);
        if (names.size() != parent->children.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] != parent->children[i]->path.GetNameToken()) return false;
    }
    note_layer_counts();
    return true;
}

namespace {

// The layers a prim's clip sets name (their clips and manifests), opened
// relative to the layer holding them.
std::vector<SdfLayerRefPtr> clip_layers_named(const SdfLayerRefPtr& layer, const VtDictionary& clips) {
    std::vector<SdfLayerRefPtr> named;
    for (const auto& [name, set] : clips) {
        if (!set.IsHolding<VtDictionary>()) continue;
        std::vector<std::string> assets;
        for (const auto& [key, value] : set.UncheckedGet<VtDictionary>()) {
            if (value.IsHolding<VtArray<SdfAssetPath>>())
                for (const auto& a : value.UncheckedGet<VtArray<SdfAssetPath>>()) assets.push_back(a.GetAssetPath());
            if (value.IsHolding<SdfAssetPath>()) assets.push_back(value.UncheckedGet<SdfAssetPath>().GetAssetPath());
        }
        for (const auto& asset : assets)
            if (auto clip = SdfLayer::FindOrOpenRelativeToLayer(layer, asset)) named.push_back(clip);
    }
    return named;
}

}  // namespace

void UsdStage::gather_clip_layers(const std::set<SdfLayerRefPtr>& used) const {
    clip_layers_.clear();
    for (auto it = clip_sources_.begin(); it != clip_sources_.end();) {
        if (!used.contains(it->first)) {
            it = clip_sources_.erase(it);
            continue;
        }
        for (const auto& [path, named] : it->second) clip_layers_.insert(named.begin(), named.end());
        ++it;
    }
}

void UsdStage::compose() const {
    std::lock_guard lock(mutex_);
    ++recompose_counts_.whole;
    recomposed_.note_whole();
    children_changed_.note_whole();
    // Layers the composition opens resolve under the stage's context.
    ArResolverContextBinder binder(context_);
    cache_ = std::make_unique<PcpCache>(PcpLayerStackIdentifier(root_layer_, session_layer_, context_));
    cache_->SetPayloadPredicate(payload_predicate());
    populate();
    std::set<SdfLayerRefPtr> layers;
    for (const auto& stack : cache_->GetUsedLayerStacks())
        for (const auto& layer : stack->GetLayers()) layers.insert(layer);
    // Value clips (and their manifests) are used layers too.
    clip_sources_.clear();
    for (const auto& layer : layers)
        for (const auto& [path, spec] : layer->GetData().specs()) {
            const VtValue* clips = spec.find(SdfFieldKeys().Clips);
            if (!clips || !clips->IsHolding<VtDictionary>()) continue;
            std::vector<SdfLayerRefPtr> named = clip_layers_named(layer, clips->UncheckedGet<VtDictionary>());
            if (!named.empty()) clip_sources_[layer][path] = std::move(named);
        }
    gather_clip_layers(layers);
    layers.insert(clip_layers_.begin(), clip_layers_.end());
    used_layers_.assign(layers.begin(), layers.end());
    note_layer_counts();
}

namespace {

// An instance's prototype keeps the arcs introduced at the instance and
// what they bring in, including classes they imply in stronger layer
// stacks; the opinions local to the instance and its ancestors drop out.
std::vector<int> keep_nodes(const PcpPrimIndex& index, int cull_depth) {
    const auto& nodes = index.GetNodes();
    std::vector<char> culled_in(nodes.size(), cull_depth <= 0);
    // Parents and the classes that imply a node come before it.
    for (std::size_t n = 1; n < nodes.size() && cull_depth > 0; ++n) {
        const PcpNode& node = nodes[n];
        culled_in[n] = node.introducedDepth == cull_depth || (node.parent > 0 && culled_in[node.parent]) ||
                       (node.impliedBy > 0 && culled_in[node.impliedBy]);
    }
    std::vector<int> kept;
    for (int n : index.GetNodeRange())
        if (culled_in[n] && (cull_depth <= 0 || n > 0)) kept.push_back(n);
    return kept;
}

}  // namespace

Usd_PrimData* UsdStage::make_prim(const SdfPath& path) const {
    auto& slot = by_path_[path];
    slot = std::make_unique<Usd_PrimData>();
    slot->path = path;
    return slot.get();
}

void UsdStage::populate() const {
    by_path_.clear();
    prims_with_errors_.clear();
    instances_.clear();
    prototypes_.clear();
    prototype_by_key_.clear();
    errors_current_ = false;

    // The pseudo-root: the root layer stack's opinions at "/".
    Usd_PrimData* root = make_prim(SdfPath::AbsoluteRootPath());
    {
        auto index = std::make_shared<PcpPrimIndex>();
        index->path_ = SdfPath::AbsoluteRootPath();
        PcpNode node;
        node.layerStack = cache_->GetLayerStack();
        node.path = SdfPath::AbsoluteRootPath();
        node.mapToParent = node.mapToRoot = PcpMapFunction::Identity();
        node.hasSpecs = true;
        index->nodes_.push_back(node);
        index->order_ = {0};
        root->index = index;
        root->nodes = {0};
        root->compPath = root->path;
        root->specifier = SdfSpecifier::Def;
        root->defined = root->hasDefiningSpecifier = true;
        root->model = root->group = true;
    }
    compose_below({root});
}

void UsdStage::fill_prim(Usd_PrimData* data, Usd_PrimData* parent, std::deque<Usd_PrimData*>& todo) const {
    const auto& keys = SdfFieldKeys();
    data->parent = parent;
    data->nodes = keep_nodes(*data->index, data->cullDepth);
    bool defining = false;
    data->specifier = SdfSpecifier::Over;
    // A class reached through an inherit or specialize arc lends its
    // opinions, not its being a class: a prim that inherits a class is
    // no class itself.
    auto through_class_arc = [&](const PcpNode* node) {
        const auto& nodes = data->index->GetNodes();
        for (int n = int(node - nodes.data()); n > 0; n = nodes[n].parent)
            if (nodes[n].arcType == PcpArcType::Inherit || nodes[n].arcType == PcpArcType::Specialize) return true;
        return false;
    };
    Usd_ForEachSpec(*data, TfToken(), [&](const Usd_SpecSite& site) {
        const VtValue* v = (*site.layer)->GetData().Get(site.path, keys.Specifier);
        if (v && v->IsHolding<SdfSpecifier>() && v->UncheckedGet<SdfSpecifier>() != SdfSpecifier::Over &&
            !(v->UncheckedGet<SdfSpecifier>() == SdfSpecifier::Class && through_class_arc(site.node))) {
            data->specifier = v->UncheckedGet<SdfSpecifier>();
            defining = true;
            return false;
        }
        return true;
    });
    data->hasDefiningSpecifier = defining;
    data->typeName = Usd_ComposeField(*data, TfToken(), keys.TypeName).GetWithDefault<TfToken>();
    data->active = Usd_ComposeField(*data, TfToken(), keys.Active).GetWithDefault<bool>(true);
    data->defined = parent->defined && defining;
    data->abstract = parent->abstract || data->specifier == SdfSpecifier::Class;
    data->hasPayloads = data->index->HasAnyPayloads();
    // An inactive prim composes nothing below it, so it counts as not loaded.
    data->loaded = parent->loaded && data->active &&
                   !(data->hasPayloads && !cache_->IsPayloadIncluded(data->compPath));
    TfToken kind = Usd_ComposeField(*data, TfToken(), keys.Kind).GetWithDefault<TfToken>();
    data->model = parent->group && is_model_kind(kind);
    data->group = data->model && is_group_kind(kind);
    auto schemas = Usd_ComposeListField<TfToken>(*data, TfToken(), keys.ApiSchemas);
    std::string def_key = data->typeName.GetString();
    for (const auto& s : schemas) def_key += ";" + s.GetString();
    auto& def = definitions_[def_key];
    if (!def) def = UsdSchemaRegistry::GetInstance().BuildComposedPrimDefinition(data->typeName, schemas);
    data->definition = def.get();
    bool instanceable = Usd_ComposeField(*data, TfToken(), keys.Instanceable).GetWithDefault<bool>(false);
    int depth = int(data->compPath.GetPathElementCount());
    if (!instanceable || !data->active) return;
    // Instances share a prototype when the arcs they add are the same.
    std::string key;
    bool has_arcs = false;
    for (int n : keep_nodes(*data->index, depth)) {
        if (n == 0) continue;
        has_arcs = true;
        const PcpNode& node = data->index->GetNodes()[n];
        const auto& offset = node.mapToRoot.GetTimeOffset();
        key += std::to_string(int(node.arcType)) + "|" +
               std::to_string(reinterpret_cast<std::uintptr_t>(node.layerStack.get())) + "|" +
               node.path.GetString() + "|" + std::to_string(offset.offset) + "|" + std::to_string(offset.scale) + ";";
    }
    if (!has_arcs) return;
    data->instance = true;
    instances_.insert(data);
    key += data->loaded ? "L" : "U";
    if (placing_instances_later_) {
        // Which prototype it takes, and whether a new one is numbered as a
        // walk of the whole stage would number it, depends on where it
        // stands among the other instances: known once every list is read.
        if (data->inPrototype) instancing_touched_ = true;
        else new_instances_.emplace_back(data->path, std::move(key));
        return;
    }
    instancing_touched_ = true;
    auto it = prototype_by_key_.find(key);
    data->prototypeData = it != prototype_by_key_.end() ? it->second : make_prototype(data, key, todo);
}

Usd_PrimData* UsdStage::make_prototype(const Usd_PrimData* source, const std::string& key,
                                       std::deque<Usd_PrimData*>& todo) const {
    const std::string name = std::string(kPrototypeNamePrefix) + std::to_string(prototypes_.size() + 1);
    SdfPath proto_path = SdfPath::AbsoluteRootPath().AppendChild(TfToken(name));
    Usd_PrimData* proto = make_prim(proto_path);
    proto->protoStageRoot = proto_path;
    proto->prototype = proto->inPrototype = true;
    proto->parent = by_path_.at(SdfPath::AbsoluteRootPath()).get();
    proto->active = proto->loaded = true;
    proto->defined = proto->hasDefiningSpecifier = true;
    build_prototype(proto, source);
    prototypes_.push_back(proto);
    prototype_by_key_.emplace(key, proto);
    todo.push_back(proto);
    return proto;
}

void UsdStage::build_prototype(Usd_PrimData* proto, const Usd_PrimData* source) const {
    const int depth = int(source->compPath.GetPathElementCount());
    proto->compPath = source->compPath;
    proto->index = source->index;
    proto->cullDepth = depth;
    proto->protoCompRoot = source->compPath;
    proto->nodes = keep_nodes(*proto->index, depth);
    proto->specifier = source->specifier;
    proto->typeName = source->typeName;
    proto->definition = source->definition;
}

void UsdStage::list_children(Usd_PrimData* data, const std::set<TfToken>& rebuilt, std::deque<Usd_PrimData*>& todo,
                             std::vector<Usd_PrimData*>* created) const {
    // Nothing below writes to a layer, so a list read in place stays valid.
    TfTokenVector names;
    const TfTokenVector* listed =
        &Usd_ComposeNamesInPlace(*data, SdfChildrenKeys().PrimChildren, SdfFieldKeys().PrimOrder, names);
    // Relocation moves children away from their source and under their
    // target's parent; a child renamed in place keeps its source's position.
    const auto& local = *cache_->GetLayerStack();
    const auto& relocated = local.GetRelocatesUnder(data->compPath);
    if (!relocated.empty() && listed != &names) {
        names = *listed;  // the list is edited below
        listed = &names;
    }
    for (std::size_t r : relocated) {
        const auto& [source, target] = local.GetRelocates()[r];
        auto at = names.end();
        if (source.GetParentPath() == data->compPath) {
            at = std::find(names.begin(), names.end(), source.GetNameToken());
            if (at != names.end()) at = names.erase(at);
        }
        if (target.GetParentPath() == data->compPath &&
            std::find(names.begin(), names.end(), target.GetNameToken()) == names.end())
            names.insert(at, target.GetNameToken());
    }
    // The children listed before are kept where their name stays. A change
    // that dropped a child's index names it in `rebuilt`; every other child
    // keeps the index it has. Names mostly keep their order, so each is
    // looked for just after the last one found, and through a map only when
    // that misses: a wide parent lists its children again at every add below
    // it, and this keeps that a walk of the list.
    std::vector<Usd_PrimData*> old = data->children;
    std::unordered_map<TfToken, std::size_t, TfTokenHash> old_at;
    bool old_mapped = old.empty();
    std::size_t next_old = 0;
    // Where the kept children stood before, in their new order.
    std::vector<std::pair<TfToken, std::size_t>> kept_at;
    bool reordered = false;
    // Whether each child comes out where the one of its name stood: the
    // list then reads as it did.
    bool same_list = true;
    std::size_t taken_at = 0;
    auto take_old = [&](const TfToken& name) -> Usd_PrimData* {
        std::size_t at = next_old;
        if (at >= old.size() || !old[at] || old[at]->path.GetNameToken() != name) {
            if (!std::exchange(old_mapped, true))
                for (std::size_t i = 0; i < old.size(); ++i)
                    if (old[i]) old_at.emplace(old[i]->path.GetNameToken(), i);
            const auto found = old_at.find(name);
            if (found == old_at.end() || !old[found->second]) return nullptr;
            at = found->second;
        }
        // A kept child before one kept already: the children's order
        // changed, and with it perhaps the walk that numbers prototypes.
        if (at + 1 < next_old) reordered = true;
        next_old = at + 1;
        taken_at = at;
        // Only a stage with prototypes asks where they stood (a wide parent
        // lists its children again at every add below it).
        if (!prototypes_.empty()) kept_at.emplace_back(name, at);
        return std::exchange(old[at], nullptr);
    };
    std::vector<Usd_PrimData*> children;
    children.reserve(listed->size());
    data->childErrors.clear();
    auto note_errors = [&](const PcpErrorVector& errors) {
        if (!data->inPrototype) data->childErrors.insert(data->childErrors.end(), errors.begin(), errors.end());
    };
    // The pseudo-root's names of prototypes are theirs (a prim's path alone
    // tells it is in one): a root prim a layer names so is not composed, or
    // the prototype made at its path would free it while it is listed.
    const bool at_root = data->path.IsAbsoluteRootPath();
    for (const auto& name : *listed) {
        if (at_root && name.GetString().starts_with(kPrototypeNamePrefix)) continue;
        bool had_name = false;
        if (Usd_PrimData* kept = take_old(name)) {
            had_name = true;
            if (kept->index && !rebuilt.count(name)) {
                note_errors(kept->index->GetLocalErrors());
                same_list = same_list && taken_at == children.size();
                children.push_back(kept);
                continue;
            }
            drop_subtree(kept);
        }
        const std::size_t place = children.size();
        SdfPath path = data->path.AppendChild(name);
        SdfPath comp = data->compPath.AppendChild(name);
        if (path.IsEmpty() || comp.IsEmpty()) continue;
        if (by_path_.count(path)) continue;
        PcpErrorVector errors;
        PcpPrimIndexPtr index = cache_->ComputePrimIndexPtr(comp, &errors);
        note_errors(errors);
        Usd_PrimData* child = make_child(data, path, comp, std::move(index), todo);
        if (!child) continue;
        same_list = same_list && had_name && taken_at == place;
        // A prim composed afresh lists what it has now, whatever its
        // predecessor at the path listed: it is noted too.
        if (noting_lists_ && !data->inPrototype) lists_changed_.push_back(path);
        children.push_back(child);
        created->push_back(child);
    }
    same_list = same_list && children.size() == old.size();
    if (!same_list && noting_lists_ && !data->inPrototype) lists_changed_.push_back(data->path);
    for (Usd_PrimData* child : old)
        if (child) drop_subtree(child);
    if (reordered && !prototypes_.empty()) {
        if (instances_reordered(data, kept_at)) {
            instancing_touched_ = true;
        } else {
            children_reordered_ = true;
        }
    }
    data->children = std::move(children);
    if (data->childErrors.empty()) {
        prims_with_errors_.erase(data);
    } else {
        prims_with_errors_.insert(data);
    }
    errors_current_ = false;
}

bool UsdStage::append_children(Usd_PrimData* data, const SdfLayerRefPtr& layer, const std::vector<TfToken>& names,
                               std::deque<Usd_PrimData*>& todo, std::vector<Usd_PrimData*>* created) const {
    if (data->inPrototype || !cache_->GetLayerStack()->GetRelocatesUnder(data->compPath).empty()) return false;
    // Each site's list of children, strongest first; `own` is the layer's at the prim.
    std::vector<const TfTokenVector*> lists;
    std::size_t own = 0;
    bool found_own = false, reordered = false;
    Usd_ForEachSpec(*data, TfToken(), [&](const Usd_SpecSite& site) {
        const SdfLayerData& content = (*site.layer)->GetData();
        if (content.Get(site.path, SdfFieldKeys().PrimOrder)) {
            reordered = true;
            return false;
        }
        if (*site.layer == layer && site.path == data->path) {
            own = lists.size();
            found_own = true;
        }
        const VtValue* listed = content.Get(site.path, SdfChildrenKeys().PrimChildren);
        const bool holds_list = listed && listed->IsHolding<TfTokenVector>();
        lists.push_back(holds_list ? &listed->UncheckedGet<TfTokenVector>() : nullptr);
        return true;
    });
    if (reordered || !found_own || !lists[own] || lists[own]->size() <= names.size()) return false;
    // Names compose weakest site first, each where it is first met, so the
    // new names (which the layer lists last) follow the layer's name before
    // them when no other site names them and no weaker site or earlier place
    // of the layer's list names that one. These are scans of the lists as the
    // layers hold them: no name is copied or hashed.
    const TfTokenVector& mine = *lists[own];
    const auto first_new = mine.end() - std::ptrdiff_t(names.size());
    if (!std::equal(names.begin(), names.end(), first_new)) return false;
    const TfToken& before = *(first_new - 1);
    const auto names_it = [](const TfTokenVector* list, const TfToken& name) {
        return list && std::find(list->begin(), list->end(), name) != list->end();
    };
    for (std::size_t s = 0; s < lists.size(); ++s) {
        if (s == own) continue;
        for (const TfToken& name : names)
            if (names_it(lists[s], name)) return false;
        if (s > own && names_it(lists[s], before)) return false;
    }
    if (std::find(mine.begin(), first_new - 1, before) != first_new - 1) return false;
    // The child named so, looked for from the end: the layer's names most
    // often end the list, or come just before a few of a stronger layer.
    const auto child = by_path_.find(data->path.AppendChild(before));
    if (child == by_path_.end() || child->second->parent != data) return false;
    const auto at = std::find(data->children.rbegin(), data->children.rend(), child->second.get());
    if (at == data->children.rend()) return false;
    const auto place = at.base() - data->children.begin();
    // The parent's errors list its children's in their order: a new child
    // with errors lists them all again. Nothing of the stage changes before
    // every child passed.
    struct New {
        SdfPath path, comp;
        PcpPrimIndexPtr index;
    };
    std::vector<New> fresh;
    for (const TfToken& name : names) {
        SdfPath path = data->path.AppendChild(name);
        SdfPath comp = data->compPath.AppendChild(name);
        if (path.IsEmpty() || comp.IsEmpty()) continue;
        if (by_path_.count(path)) return false;
        PcpErrorVector errors;
        PcpPrimIndexPtr index = cache_->ComputePrimIndexPtr(comp, &errors);
        if (!errors.empty()) return false;
        fresh.push_back({std::move(path), std::move(comp), std::move(index)});
    }
    std::vector<Usd_PrimData*> made;
    for (New& n : fresh)
        if (Usd_PrimData* made_child = make_child(data, n.path, n.comp, std::move(n.index), todo))
            made.push_back(made_child);
    data->children.insert(data->children.begin() + place, made.begin(), made.end());
    if (noting_lists_ && !made.empty()) {
        lists_changed_.push_back(data->path);
        for (const Usd_PrimData* child : made) lists_changed_.push_back(child->path);
    }
    created->insert(created->end(), made.begin(), made.end());
    return true;
}

bool UsdStage::instances_reordered(const Usd_PrimData* data,
                                   const std::vector<std::pair<TfToken, std::size_t>>& kept_at) const {
    // The walk that numbers prototypes meets instances in namespace order:
    // only the children holding instances (being one, or above one) decide
    // it, and their order among themselves is all that matters. The prims
    // holding instances are found once a step, from the instances: a step
    // may list many parents again, and every instance it makes or composes
    // again sends it to the whole composition anyway (place_new_instances).
    if (!instance_holders_ || !placing_instances_later_) {
        instance_holders_.emplace();
        for (const Usd_PrimData* instance : instances_) {
            for (SdfPath p = instance->path; !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath()) {
                if (!instance_holders_->insert(p).second) break;
            }
        }
    }
    std::size_t last = 0;
    bool first = true;
    for (const auto& [name, at] : kept_at) {
        if (!instance_holders_->count(data->path.AppendChild(name))) continue;
        if (!first && at < last) return true;
        first = false;
        last = at;
    }
    return false;
}

Usd_PrimData* UsdStage::make_child(Usd_PrimData* parent, const SdfPath& path, const SdfPath& comp, PcpPrimIndexPtr index,
                                   std::deque<Usd_PrimData*>& todo) const {
    Usd_PrimData* child = make_prim(path);
    child->compPath = comp;
    child->cullDepth = parent->cullDepth;
    child->protoCompRoot = parent->protoCompRoot;
    child->protoStageRoot = parent->protoStageRoot;
    child->inPrototype = parent->inPrototype;
    child->index = std::move(index);
    fill_prim(child, parent, todo);
    // A name with no spec among the kept nodes is not a child (its
    // opinions were all local to an instance).
    bool has_spec = false;
    Usd_ForEachSpec(*child, TfToken(), [&](const Usd_SpecSite&) { return !(has_spec = true); });
    if (has_spec) return child;
    forget_prim(child);
    return nullptr;
}

void UsdStage::drop_subtree(Usd_PrimData* top) const {
    errors_current_ = false;
    std::vector<Usd_PrimData*> doomed{top};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        doomed.insert(doomed.end(), doomed[i]->children.begin(), doomed[i]->children.end());
    // Children first: the paths name the prims being erased.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        // An instance of the stage may go while instances are placed later
        // (its prototype stays as it is), and so may one not placed yet. The
        // one a prototype is built from is noted: the prototype is built
        // again, from it come back or from the next instance, or goes (see
        // place_new_instances).
        Usd_PrimData* d = *it;
        if (d->prototype || (d->instance && (!placing_instances_later_ || d->inPrototype)))
            instancing_touched_ = true;
        else if (d->instance && d->prototypeData && d->prototypeData->compPath == d->compPath)
            sources_dropped_.push_back(d->prototypeData);
        forget_prim(d);
    }
}

void UsdStage::forget_prim(Usd_PrimData* data) const {
    prims_with_errors_.erase(data);
    instances_.erase(data);
    // A copy: the entry owns the prim, and with it the path.
    const SdfPath path = data->path;
    by_path_.erase(path);
}

void UsdStage::compose_below(std::deque<Usd_PrimData*> todo) const {
    while (!todo.empty()) {
        Usd_PrimData* data = todo.front();
        todo.pop_front();
        if (!data->active || data->instance) continue;
        std::vector<Usd_PrimData*> created;
        list_children(data, {}, todo, &created);
        // Depth-first order for numbering prototypes as a walk of namespace meets them.
        for (auto it = created.rbegin(); it != created.rend(); ++it) todo.push_front(*it);
    }
}

const PcpErrorVector& UsdStage::composition_errors() const {
    if (errors_current_) return errors_;
    // In the order composing met them: a prim's children's errors when the
    // prim listed its children, prims depth first.
    errors_ = cache_->GetLayerStack()->GetLocalErrors();
    if (prims_with_errors_.empty()) {
        errors_current_ = true;
        return errors_;
    }
    std::vector<const Usd_PrimData*> todo{FindData(SdfPath::AbsoluteRootPath())};
    while (!todo.empty()) {
        const Usd_PrimData* data = todo.back();
        todo.pop_back();
        if (!data) continue;
        errors_.insert(errors_.end(), data->childErrors.begin(), data->childErrors.end());
        for (auto it = data->children.rbegin(); it != data->children.rend(); ++it) todo.push_back(*it);
    }
    errors_current_ = true;
    return errors_;
}

// ---- lookup ----

std::vector<SdfPath> UsdStage::GetPrimsComposedFrom(const SdfPath& path, bool below) const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::vector<SdfPath> readers;
    cache_->FindSiteReaders(path, &readers, below);
    // Prims below an instance are read through its prototype: the instance
    // stands for them.
    std::vector<SdfPath> out;
    for (const SdfPath& reader : readers) {
        if (reader.HasPrefix(path)) continue;
        const Usd_PrimData* data = FindData(reader);
        if (data && data->compPath == reader) out.push_back(reader);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<SdfPath> UsdStage::GetPrimsComposedFromAny(const std::vector<SdfPath>& paths) const {
    std::vector<SdfPath> todo = paths;
    std::set<SdfPath> seen(todo.begin(), todo.end());
    std::vector<SdfPath> readers;
    while (!todo.empty()) {
        const SdfPath path = todo.back();
        todo.pop_back();
        for (const SdfPath& reader : GetPrimsComposedFrom(path)) {
            if (!seen.insert(reader).second) continue;
            readers.push_back(reader);
            todo.push_back(reader);
        }
    }
    std::sort(readers.begin(), readers.end());
    return readers;
}

bool UsdStage::HasPrimsComposedFromElsewhere() const {
    Refresh();
    std::lock_guard lock(mutex_);
    return !prototypes_.empty() || cache_->HasArcsWithinRootStack();
}

const Usd_PrimData* UsdStage::FindData(const SdfPath& stagePath) const {
    auto it = by_path_.find(stagePath);
    return it == by_path_.end() ? nullptr : it->second.get();
}

SdfPath UsdStage::Resolved::ToStage(const SdfPath& p) const {
    SdfPath out = p;
    for (const auto& [proto, instance] : proxyMap)
        if (out.HasPrefix(proto)) out = out.ReplacePrefix(proto, instance);
    return out;
}

UsdStage::Resolved UsdStage::Resolve(const SdfPath& primPath) const {
    // Reads need no lock once the stage is current: edits, which change it,
    // have the stage to themselves.
    Refresh();
    Resolved r;
    if (primPath.IsEmpty()) return r;
    if (const Usd_PrimData* d = FindData(primPath)) {
        r.data = d;
        return r;
    }
    // Below an instance: the prototype's prim, seen through a proxy.
    SdfPath path = primPath;
    for (int guard = 0; guard < 256; ++guard) {
        const Usd_PrimData* instance = nullptr;
        for (SdfPath p = path.GetParentPath(); !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath()) {
            const Usd_PrimData* d = FindData(p);
            if (d) {
                if (d->instance && d->prototypeData) instance = d;
                break;
            }
        }
        if (!instance) return Resolved();
        SdfPath mapped = path.ReplacePrefix(instance->path, instance->prototypeData->path);
        r.proxyMap.insert(r.proxyMap.begin(), {instance->prototypeData->path, instance->path});
        if (const Usd_PrimData* d = FindData(mapped)) {
            r.data = d;
            r.proxy = true;
            return r;
        }
        path = mapped;
    }
    return Resolved();
}

UsdPrim UsdStage::GetPseudoRoot() const { return UsdPrim(WeakThis(), SdfPath::AbsoluteRootPath()); }

UsdPrim UsdStage::GetPrimAtPath(const SdfPath& path) const {
    if (!path.IsAbsoluteRootOrPrimPath() || !Resolve(path).data) return UsdPrim();
    return UsdPrim(WeakThis(), path);
}

UsdObject UsdStage::GetObjectAtPath(const SdfPath& path) const {
    if (path.IsPropertyPath()) {
        UsdProperty prop = GetPropertyAtPath(path);
        if (prop) return prop;
        return UsdObject();
    }
    return GetPrimAtPath(path);
}

UsdProperty UsdStage::GetPropertyAtPath(const SdfPath& path) const {
    UsdPrim prim = GetPrimAtPath(path.GetPrimPath());
    if (!prim) return UsdProperty();
    return prim.GetProperty(path.GetNameToken());
}

UsdAttribute UsdStage::GetAttributeAtPath(const SdfPath& path) const {
    UsdPrim prim = GetPrimAtPath(path.GetPrimPath());
    return prim ? prim.GetAttribute(path.GetNameToken()) : UsdAttribute();
}

UsdRelationship UsdStage::GetRelationshipAtPath(const SdfPath& path) const {
    UsdPrim prim = GetPrimAtPath(path.GetPrimPath());
    return prim ? prim.GetRelationship(path.GetNameToken()) : UsdRelationship();
}

UsdPrim UsdStage::GetDefaultPrim() const {
    TfToken name = root_layer_->GetDefaultPrim();
    if (name.IsEmpty()) return UsdPrim();
    SdfPath path = SdfPath::AbsoluteRootPath().AppendChild(name);
    if (path.IsEmpty()) path = SdfPath(name.GetString());
    if (path.IsEmpty() || !path.IsAbsolutePath()) return UsdPrim();
    return GetPrimAtPath(path);
}

void UsdStage::SetDefaultPrim(const UsdPrim& prim) { root_layer_->SetDefaultPrim(prim.GetPath().GetNameToken()); }
void UsdStage::ClearDefaultPrim() { root_layer_->ClearDefaultPrim(); }
bool UsdStage::HasDefaultPrim() const { return root_layer_->HasDefaultPrim(); }

UsdPrimRange UsdStage::Traverse() { return UsdPrimRange::Stage(shared_from_this()); }
UsdPrimRange UsdStage::Traverse(const Usd_PrimFlagsPredicate& predicate) {
    return UsdPrimRange::Stage(shared_from_this(), predicate);
}
UsdPrimRange UsdStage::TraverseAll() { return UsdPrimRange::Stage(shared_from_this(), UsdPrimAllPrimsPredicate); }

std::vector<UsdPrim> UsdStage::GetPrototypes() const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::vector<UsdPrim> out;
    for (const auto* proto : prototypes_) out.emplace_back(WeakThis(), proto->path);
    return out;
}

PcpErrorVector UsdStage::GetCompositionErrors() const {
    Refresh();
    std::lock_guard lock(mutex_);
    return composition_errors();
}

// ---- stage metadata ----

bool UsdStage::GetMetadata(const TfToken& key, VtValue* value) const {
    for (const auto& layer : {session_layer_, root_layer_}) {
        if (!layer) continue;
        const VtValue* v = layer->GetData().Get(SdfPath::AbsoluteRootPath(), key);
        if (v) {
            *value = *v;
            return true;
        }
    }
    return false;
}

bool UsdStage::HasAuthoredMetadata(const TfToken& key) const {
    VtValue v;
    return GetMetadata(key, &v);
}

bool UsdStage::SetMetadata(const TfToken& key, const VtValue& value) const {
    SdfLayerHandle layer = edit_target_.GetLayer();
    if (layer != root_layer_ && layer != session_layer_) layer = root_layer_;
    layer->SetField(SdfPath::AbsoluteRootPath(), key, value);
    return true;
}

namespace {
double number_of(const VtValue& v, double fallback) {
    if (v.IsHolding<double>()) return v.UncheckedGet<double>();
    if (v.IsHolding<float>()) return v.UncheckedGet<float>();
    if (v.IsHolding<int>()) return v.UncheckedGet<int>();
    return fallback;
}
}  // namespace

// Older layers say startFrame/endFrame.
double UsdStage::GetStartTimeCode() const {
    VtValue v;
    return GetMetadata(SdfFieldKeys().StartTimeCode, &v) || GetMetadata(TfToken("startFrame"), &v) ? number_of(v, 0.0) : 0.0;
}
double UsdStage::GetEndTimeCode() const {
    VtValue v;
    return GetMetadata(SdfFieldKeys().EndTimeCode, &v) || GetMetadata(TfToken("endFrame"), &v) ? number_of(v, 0.0) : 0.0;
}
void UsdStage::SetStartTimeCode(double time) { SetMetadata(SdfFieldKeys().StartTimeCode, time); }
void UsdStage::SetEndTimeCode(double time) { SetMetadata(SdfFieldKeys().EndTimeCode, time); }
bool UsdStage::HasAuthoredTimeCodeRange() const {
    return (HasAuthoredMetadata(SdfFieldKeys().StartTimeCode) || HasAuthoredMetadata(TfToken("startFrame"))) &&
           (HasAuthoredMetadata(SdfFieldKeys().EndTimeCode) || HasAuthoredMetadata(TfToken("endFrame")));
}
double UsdStage::GetTimeCodesPerSecond() const {
    VtValue v;
    if (GetMetadata(SdfFieldKeys().TimeCodesPerSecond, &v)) return number_of(v, 24.0);
    if (GetMetadata(SdfFieldKeys().FramesPerSecond, &v)) return number_of(v, 24.0);
    return 24.0;
}
void UsdStage::SetTimeCodesPerSecond(double value) const { SetMetadata(SdfFieldKeys().TimeCodesPerSecond, value); }
double UsdStage::GetFramesPerSecond() const {
    VtValue v;
    return GetMetadata(SdfFieldKeys().FramesPerSecond, &v) ? number_of(v, 24.0) : 24.0;
}
void UsdStage::SetFramesPerSecond(double value) const { SetMetadata(SdfFieldKeys().FramesPerSecond, value); }

// ---- loading ----

void UsdStage::Load(const SdfPath& path) {
    {
        std::lock_guard lock(mutex_);
        // Ancestors left out come in themselves (their payloads may hold
        // `path`), without the rest below them.
        for (const SdfPath& prefix : path.GetPrefixes())
            if (prefix != path && !prefix.IsAbsoluteRootPath() && !load_rule_includes(load_, load_rules_, prefix))
                load_rules_[prefix] = LoadRule::Only;
        set_load_rule(load_rules_, path, LoadRule::All);
    }
    apply_load_rules();
}

void UsdStage::Unload(const SdfPath& path) {
    {
        std::lock_guard lock(mutex_);
        set_load_rule(load_rules_, path, LoadRule::None);
    }
    apply_load_rules();
}

std::function<bool(const SdfPath&)> UsdStage::payload_predicate() const {
    return [load = load_, rules = load_rules_](const SdfPath& path) { return load_rule_includes(load, rules, path); };
}

void UsdStage::apply_load_rules() const {
    // Layer changes first, under the rules the cache holds (or, composing
    // whole, under the new ones): then only the loads are left to take.
    Refresh();
    std::lock_guard lock(mutex_);
    if (!recompose_loads()) compose();
}

UsdStage::LoadRules UsdStage::GetLoadRules() const {
    std::lock_guard lock(mutex_);
    return {load_, load_rules_};
}

std::set<SdfPath> UsdStage::GetLoadSet() const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::set<SdfPath> out;
    for (const auto& [path, p] : by_path_)
        if (p->hasPayloads && p->loaded && !p->inPrototype) out.insert(p->path);
    return out;
}

// ---- layers ----

void UsdStage::MuteLayer(const std::string& identifier) { SdfLayer::AddToMutedLayers(identifier); }
void UsdStage::UnmuteLayer(const std::string& identifier) { SdfLayer::RemoveFromMutedLayers(identifier); }
bool UsdStage::IsLayerMuted(const std::string& identifier) const { return SdfLayer::IsMuted(identifier); }

bool UsdStage::Save() {
    bool ok = true;
    for (const auto& layer : GetLayerStack(false))
        if (layer->IsDirty() && !layer->IsAnonymous()) ok = layer->Save() && ok;
    return ok;
}

void UsdStage::Reload() {
    std::set<SdfLayerHandle> layers;
    for (const auto& layer : GetUsedLayers()) layers.insert(layer);
    SdfLayer::ReloadLayers(layers);
    compose();
}

}  // namespace tovel::usd

#include "libs/usd/pcp/cache.hpp"

#include <algorithm>
#include <unordered_map>

#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

const char* PcpArcTypeName(PcpArcType type) {
    switch (type) {
        case PcpArcType::Root: return "root";
        case PcpArcType::Inherit: return "inherit";
        case PcpArcType::Variant: return "variant";
        case PcpArcType::Relocate: return "relocate";
        case PcpArcType::Reference: return "reference";
        case PcpArcType::Payload: return "payload";
        case PcpArcType::Specialize: return "specialize";
    }
    return "unknown";
}

namespace {

// A list op composed over the layers of a site, weakest first, keeping for
// each resulting item the layer whose opinion placed it.
template <class T>
struct Sourced {
    T item;
    std::size_t layer;
};

template <class T>
std::vector<Sourced<T>> compose_list(const PcpLayerStack& stack, const SdfPath& path, const TfToken& field) {
    std::vector<T> items;
    std::unordered_map<T, std::size_t, SdfListOpItemHasher<T>> source;
    const auto& layers = stack.GetLayers();
    for (std::size_t i = layers.size(); i-- > 0;) {
        const VtValue* value = layers[i]->GetData().Get(path, field);
        if (!value || !value->IsHolding<SdfListOp<T>>()) continue;
        const auto& op = value->UncheckedGet<SdfListOp<T>>();
        op.ApplyOperations(items);
        for (auto type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Prepended, SdfListOpType::Appended})
            for (const auto& item : op.GetItems(type)) source.insert_or_assign(item, i);
    }
    std::vector<Sourced<T>> out;
    out.reserve(items.size());
    for (auto& item : items) {
        auto it = source.find(item);
        out.push_back({item, it == source.end() ? 0 : it->second});
    }
    return out;
}

bool stack_has_spec(const PcpLayerStack& stack, const SdfPath& path) {
    for (const auto& layer : stack.GetLayers())
        if (layer->HasSpec(path)) return true;
    return false;
}

}  // namespace

struct PcpPrimIndex::Builder {
    PcpCache& cache;
    PcpPrimIndex& index;
    int depth;
    // The cached indexes this one grafts (an arc target's parent).
    std::vector<PcpCache::Key> consumed;
    // The layers its arcs found muted, by identifier.
    std::vector<std::string> muted_targets;

    // Children are kept in strength order as they are added (arc type,
    // then sibling number, then creation), so ordering is one walk.
    bool stronger(int a, int b) const {
        const auto& na = index.nodes_[a];
        const auto& nb = index.nodes_[b];
        if (na.arcType != nb.arcType) return na.arcType < nb.arcType;
        if (na.siblingNumber != nb.siblingNumber) return na.siblingNumber < nb.siblingNumber;
        return a < b;
    }

    // The strength order: a depth-first walk, strongest child first, with
    // specialized sites moved after everything else of the prim. When
    // `expand` is set, each node not yet expanded is expanded as the walk
    // reaches it, which is the node the strength order puts first among
    // those left; that holds while an expansion only adds nodes below the
    // node expanded. False, with the walk stopped, after an expansion that
    // added nodes elsewhere (implied class arcs): the caller walks again.
    bool walk_order(bool expand) {
        index.order_.clear();
        std::vector<int> deferred;
        // Explicit stack: the tree may be as deep as the arc limit allows.
        auto walk = [&](int start, bool defer_specializes) {
            std::vector<int> todo{start};
            while (!todo.empty()) {
                int n = todo.back();
                todo.pop_back();
                if (defer_specializes && n != start && index.nodes_[n].arcType == PcpArcType::Specialize) {
                    deferred.push_back(n);
                    continue;
                }
                index.order_.push_back(n);
                if (expand && !index.nodes_[n].expanded) {
                    std::size_t before = index.nodes_.size();
                    expand_arcs(n);
                    for (std::size_t m = before; m < index.nodes_.size(); ++m)
                        if (!descends_from(int(m), n)) return false;
                }
                const auto& children = index.nodes_[n].children;
                for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back(*it);
            }
            return true;
        };
        if (!walk(0, true)) return false;
        // Specialized sites are weaker than everything else of the prim.
        for (std::size_t i = 0; i < deferred.size(); ++i)
            if (!walk(deferred[i], false)) return false;
        return true;
    }

    void compute_order() { walk_order(false); }

    bool descends_from(int node, int ancestor) const {
        for (int m = node; m >= 0; m = index.nodes_[m].parent)
            if (m == ancestor) return true;
        return false;
    }

    void error(PcpErrorType type, const std::string& layer, const std::string& detail) {
        index.errors_.push_back(PcpMakeError(type, layer, index.path_.GetString(), detail));
    }

    bool room_for(std::size_t more) {
        if (index.nodes_.size() + more <= PcpCache::kMaxNodes) return true;
        error(PcpErrorType::IndexCapacityExceeded, "", "the prim index has too many nodes");
        return false;
    }

    int add_node(PcpNode node) {
        node.hasSpecs = stack_has_spec(*node.layerStack, node.path);
        index.nodes_.push_back(std::move(node));
        int id = int(index.nodes_.size() - 1);
        if (int parent = index.nodes_[id].parent; parent >= 0) {
            auto& children = index.nodes_[parent].children;
            children.insert(std::upper_bound(children.begin(), children.end(), id,
                                             [&](int a, int b) { return stronger(a, b); }),
                            id);
        }
        return id;
    }

    bool is_cycle(int parent, const PcpLayerStackPtr& stack, const SdfPath& target) {
        for (int m = parent; m >= 0; m = index.nodes_[m].parent) {
            const auto& node = index.nodes_[m];
            if (node.layerStack != stack) continue;
            SdfPath site = node.path.StripAllVariantSelections();
            if (site.HasPrefix(target) || target.HasPrefix(site)) return true;
        }
        return false;
    }

    // Adds an arc from node `parent` to `target` in `stack`, with the
    // target's ancestral opinions grafted beneath it.
    // The new arc node, or -1 when the arc is not added.
    int add_arc(int parent, PcpArcType type, int sibling, const PcpLayerStackPtr& stack, const SdfPath& target,
                 const PcpMapFunction& map_to_parent, const std::string& authored_in) {
        index.reads_.emplace_back(stack, target);
        const PcpNode& p = index.nodes_[parent];
        if (p.arcDepth + 1 > PcpCache::kMaxArcDepth) {
            error(PcpErrorType::ArcCapacityExceeded, authored_in, "arcs nest too deeply at <" + target.GetString() + ">");
            return -1;
        }
        if (is_cycle(parent, stack, target)) {
            error(PcpErrorType::ArcCycle, authored_in, "arc to <" + target.GetString() + "> forms a cycle");
            return -1;
        }
        PcpPrimIndexPtr ancestral;
        if (!target.GetParentPath().IsAbsoluteRootPath()) {
            ancestral = cache.compute_index(stack, target.GetParentPath(), depth + p.arcDepth + 1);
            consumed.push_back({stack.get(), target.GetParentPath()});
            for (const auto& e : ancestral->errors_) index.errors_.push_back(e);
        }
        if (!room_for(ancestral ? ancestral->nodes_.size() : 1)) return -1;
        // Check the target exists somewhere in what the arc brings in.
        bool exists = stack_has_spec(*stack, target);
        if (!exists && ancestral)
            for (const auto& node : ancestral->nodes_) {
                index.reads_.emplace_back(node.layerStack, node.path.AppendChild(target.GetNameToken()));
                if (stack_has_spec(*node.layerStack, index.reads_.back().second)) {
                    exists = true;
                    break;
                }
            }
        if (!exists && (type == PcpArcType::Reference || type == PcpArcType::Payload)) {
            error(PcpErrorType::UnresolvedPrimPath, authored_in,
                  "unresolved " + std::string(PcpArcTypeName(type)) + " prim path <" + target.GetString() + ">");
            return -1;
        }
        PcpNode node;
        node.arcType = type;
        node.layerStack = stack;
        node.path = target;
        node.parent = parent;
        node.siblingNumber = sibling;
        node.mapToParent = map_to_parent;
        node.mapToRoot = p.mapToRoot.Compose(map_to_parent);
        node.arcDepth = p.arcDepth + 1;
        node.introducedDepth = int(index.path_.GetPathElementCount());
        int root = add_node(std::move(node));
        if (!ancestral) return root;
        // Graft the ancestral tree's nodes below the new arc node, one level deeper.
        std::vector<int> remap(ancestral->nodes_.size(), -1);
        remap[0] = root;
        const TfToken& name = target.GetNameToken();
        for (std::size_t i = 1; i < ancestral->nodes_.size(); ++i) {
            const PcpNode& old = ancestral->nodes_[i];
            PcpNode copy;
            copy.arcType = old.arcType;
            copy.layerStack = old.layerStack;
            copy.path = old.path.AppendChild(name);
            copy.parent = remap[old.parent];
            copy.siblingNumber = old.siblingNumber;
            copy.mapToParent = old.mapToParent;
            copy.mapToRoot = index.nodes_[root].mapToRoot.Compose(old.mapToRoot);
            copy.arcDepth = index.nodes_[root].arcDepth + old.arcDepth;
            copy.introducedDepth = index.nodes_[root].introducedDepth;
            copy.impliedBy = old.impliedBy >= 0 ? remap[old.impliedBy] : -1;
            remap[i] = add_node(std::move(copy));
        }
        return root;
    }

    // A class reached through an arc also applies where that arc is
    // authored: the class path, mapped up through each arc, is inherited
    // there too, so a stronger layer stack can override the class.
    // `origin` is the class arc's own node: the implied copies stand or fall
    // with it where an index is culled (instancing).
    void add_implied(int n, PcpArcType type, int sibling, const SdfPath& target, int origin) {
        SdfPath path = target;
        for (int cur = n; index.nodes_[cur].parent >= 0; cur = index.nodes_[cur].parent) {
            path = index.nodes_[cur].mapToParent.MapSourceToTarget(path);
            if (path.IsEmpty()) return;
            int parent = index.nodes_[cur].parent;
            const PcpNode& a = index.nodes_[parent];
            bool present = false;
            for (int c : a.children) {
                const PcpNode& child = index.nodes_[c];
                present = present || (child.layerStack == a.layerStack && child.path == path && child.arcType == type);
            }
            // A site the index already holds brings nothing new through its
            // implied copy, and the copy would escape the cycle checks the
            // first one met along its own chain (a class whose members
            // inherit a prim inheriting that class would nest without end).
            for (const PcpNode& held : index.nodes_)
                present = present || (held.layerStack == a.layerStack && held.path == path);
            if (present || a.path.StripAllVariantSelections().HasPrefix(path)) continue;
            SdfPath site = a.path.StripAllVariantSelections();
            PcpMapFunction map = PcpMapFunction::Create(
                {{path, site}, {SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}}, {});
            int implied = add_arc(parent, type, 1000 + sibling, a.layerStack, path, map, "");
            if (implied >= 0) index.nodes_[implied].impliedBy = origin;
        }
    }

    void expand_arcs(int n) {
        index.nodes_[n].expanded = true;
        const PcpNode node = index.nodes_[n];  // copy: adding nodes reallocates
        const PcpLayerStack& stack = *node.layerStack;
        const auto& layers = stack.GetLayers();
        const SdfPath site = node.path;
        const SdfPath prim_path = site.StripAllVariantSelections();
        const auto& keys = SdfFieldKeys();

        auto class_arcs = [&](const TfToken& field, PcpArcType type) {
            int sibling = 0;
            for (const auto& [path, layer] : compose_list<SdfPath>(stack, site, field)) {
                SdfPath target = path.IsAbsolutePath() ? path : path.MakeAbsolutePath(prim_path);
                if (target.IsEmpty() || !target.IsPrimPath()) continue;
                PcpMapFunction map = PcpMapFunction::Create(
                    {{target, prim_path}, {SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}}, {});
                int this_sibling = sibling++;
                int origin = add_arc(n, type, this_sibling, node.layerStack, target, map, layers[layer]->GetIdentifier());
                add_implied(n, type, this_sibling, target, origin);
            }
        };

        auto asset_arcs = [&](auto tag, const TfToken& field, PcpArcType type) {
            using Item = typename decltype(tag)::type;
            int sibling = 0;
            auto items = compose_list<Item>(stack, site, field);
            if (!items.empty() && type == PcpArcType::Payload) {
                index.has_payloads_ = true;
                if (!cache.IsPayloadIncluded(index.path_)) return;
            }
            for (const auto& [item, layer_index] : items) {
                const SdfLayerRefPtr& layer = layers[layer_index];
                int this_sibling = sibling++;
                PcpLayerStackPtr target_stack = node.layerStack;
                if (!item.assetPath.empty()) {
                    SdfLayerRefPtr target_layer = SdfLayer::FindOrOpenRelativeToLayer(layer, item.assetPath);
                    if (!target_layer) {
                        error(PcpErrorType::InvalidAssetPath, layer->GetIdentifier(),
                              "could not open asset @" + item.assetPath + "@ for " + PcpArcTypeName(type));
                        continue;
                    }
                    if (target_layer->IsMuted()) {
                        muted_targets.push_back(target_layer->GetIdentifier());
                        error(PcpErrorType::MutedAssetPath, layer->GetIdentifier(),
                              "asset @" + item.assetPath + "@ is muted");
                        continue;
                    }
                    target_stack = cache.layer_stack_locked(
                        PcpLayerStackIdentifier(target_layer, {}, cache.GetLayerStackIdentifier().pathResolverContext));
                }
                SdfPath target = item.primPath;
                if (target.IsEmpty()) {
                    const auto& root_layer = target_stack->GetIdentifier().rootLayer;
                    TfToken default_prim = root_layer ? root_layer->GetDefaultPrim() : TfToken();
                    // The layer stack counts as used even while the arc finds nothing in it.
                    index.reads_.emplace_back(target_stack, SdfPath::AbsoluteRootPath());
                    if (default_prim.IsEmpty() || (target = SdfPath::AbsoluteRootPath().AppendChild(default_prim)).IsEmpty()) {
                        error(PcpErrorType::UnresolvedPrimPath, layer->GetIdentifier(),
                              "@" + item.assetPath + "@ names no prim and has no default prim");
                        continue;
                    }
                } else if (!target.IsAbsolutePath()) {
                    target = target.MakeAbsolutePath(SdfPath::AbsoluteRootPath());
                }
                if (target.IsEmpty() || !target.IsPrimPath()) {
                    index.reads_.emplace_back(target_stack, SdfPath::AbsoluteRootPath());
                    error(PcpErrorType::InvalidPrimPath, layer->GetIdentifier(), "bad prim path in arc");
                    continue;
                }
                SdfLayerOffset offset = stack.GetLayerOffset(layer_index) * item.layerOffset;
                double here = PcpLayerTimeCodesPerSecond(*layer);
                double there = target_stack->GetTimeCodesPerSecond();
                if (there > 0 && here != there) offset.scale *= here / there;
                PcpMapFunction::PathMap pairs{{target, prim_path}};
                // Paths outside the target keep their meaning within one layer
                // stack, and global classes keep theirs through an arc to a root prim.
                if (item.assetPath.empty() || target.GetParentPath().IsAbsoluteRootPath())
                    pairs.emplace_back(SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath());
                add_arc(n, type, this_sibling, target_stack, target, PcpMapFunction::Create(std::move(pairs), offset),
                        layer->GetIdentifier());
            }
        };

        class_arcs(keys.InheritPaths, PcpArcType::Inherit);
        asset_arcs(SdfTypeTag<SdfReference>{}, keys.References, PcpArcType::Reference);
        asset_arcs(SdfTypeTag<SdfPayload>{}, keys.Payload, PcpArcType::Payload);
        class_arcs(keys.Specializes, PcpArcType::Specialize);
    }

    std::string selection_for(const std::string& set) {
        const TfToken& field = SdfFieldKeys().VariantSelection;
        for (int n : index.order_) {
            const PcpNode& node = index.nodes_[n];
            for (const auto& layer : node.layerStack->GetLayers()) {
                const VtValue* value = layer->GetData().Get(node.path, field);
                if (!value || !value->IsHolding<SdfVariantSelectionMap>()) continue;
                const auto& map = value->UncheckedGet<SdfVariantSelectionMap>();
                if (auto it = map.find(set); it != map.end()) return it->second;
            }
        }
        return "";
    }

    void expand_variants(int n) {
        index.nodes_[n].variantsDone = true;
        const PcpNode node = index.nodes_[n];
        auto sets = compose_list<std::string>(*node.layerStack, node.path, SdfFieldKeys().VariantSetNames);
        int sibling = 0;
        for (const auto& [set, layer] : sets) {
            int this_sibling = sibling++;
            std::string selection = selection_for(set);
            if (selection.empty()) continue;
            SdfPath variant = node.path.AppendVariantSelection(set, selection);
            if (variant.IsEmpty()) continue;
            index.reads_.emplace_back(node.layerStack, variant);
            if (!stack_has_spec(*node.layerStack, variant)) continue;
            if (!room_for(1)) return;
            PcpNode child;
            child.arcType = PcpArcType::Variant;
            child.layerStack = node.layerStack;
            child.path = variant;
            child.parent = n;
            child.siblingNumber = this_sibling;
            child.mapToParent = PcpMapFunction::Identity();
            child.mapToRoot = node.mapToRoot;
            child.arcDepth = node.arcDepth;
            child.introducedDepth = int(index.path_.GetPathElementCount());
            add_node(std::move(child));
            compute_order();
        }
    }

    void run() {
        for (;;) {
            // Expand every node in strength order; walk again while an
            // expansion adds nodes away from the node it expanded.
            while (!walk_order(true)) {
            }
            // Then select variants, strongest site first. A site without
            // variants adds nothing, so the order stays and the next site
            // follows; one that adds variant nodes needs them expanded first.
            bool added = false;
            for (std::size_t i = 0; i < index.order_.size() && !added; ++i) {
                int n = index.order_[i];
                if (index.nodes_[n].variantsDone) continue;
                std::size_t before = index.nodes_.size();
                expand_variants(n);
                added = index.nodes_.size() != before;
            }
            if (!added) break;
        }
        // Nodes below the capacity limits may remain unexpanded; the order holds them all.
        compute_order();
    }
};

std::string PcpPrimIndex::GetSelectionAppliedForVariantSet(const std::string& set) const {
    for (int n : order_) {
        const PcpNode& node = nodes_[n];
        // Ancestral variant nodes (the selection made on a parent) do not count.
        if (node.arcType == PcpArcType::Variant && node.path.IsPrimVariantSelectionPath() &&
            node.path.GetVariantSelection().first == set)
            return node.path.GetVariantSelection().second;
    }
    return "";
}

PcpCache::PcpCache(const PcpLayerStackIdentifier& id, const std::string&, bool) : id_(id) {
    root_stack_ = layer_stack_locked(id);
}

PcpLayerStackPtr PcpCache::layer_stack_locked(const PcpLayerStackIdentifier& id) {
    std::lock_guard lock(mutex_);
    for (const auto& stack : stacks_)
        if (stack->GetIdentifier() == id) return stack;
    auto stack = PcpLayerStack::Compute(id);
    stacks_.push_back(stack);
    return stack;
}

PcpLayerStackPtr PcpCache::ComputeLayerStack(const PcpLayerStackIdentifier& id, PcpErrorVector* allErrors) {
    auto stack = layer_stack_locked(id);
    if (allErrors) allErrors->insert(allErrors->end(), stack->GetLocalErrors().begin(), stack->GetLocalErrors().end());
    return stack;
}

std::vector<PcpLayerStackPtr> PcpCache::GetUsedLayerStacks() const {
    std::lock_guard lock(mutex_);
    return stacks_;
}

void PcpCache::SetPayloadPredicate(std::function<bool(const SdfPath&)> include) {
    std::lock_guard lock(mutex_);
    include_payload_ = std::move(include);
    forget_indexes();
}

bool PcpCache::IsPayloadIncluded(const SdfPath& path) const { return !include_payload_ || include_payload_(path); }

void PcpCache::Clear() {
    std::lock_guard lock(mutex_);
    forget_indexes();
    stacks_.clear();
    root_stack_ = PcpLayerStack::Compute(id_);
    stacks_.push_back(root_stack_);
}

PcpPrimIndexPtr PcpCache::compute_index(const PcpLayerStackPtr& stack, const SdfPath& path, int depth) {
    std::lock_guard lock(mutex_);
    if (auto it = indexes_.find(Key{stack.get(), path}); it != indexes_.end()) return it->second.index;
    // Ancestors first, from the top, so no call recurses along the namespace.
    PcpPrimIndexPtr parent;
    for (const SdfPath& prefix : path.GetPrefixes()) {
        if (!prefix.IsPrimPath()) continue;
        if (auto it = indexes_.find(Key{stack.get(), prefix}); it != indexes_.end()) {
            parent = it->second.index;
            continue;
        }
        const Key key{stack.get(), prefix};
        // Composing a prim that needs itself (through an arc target's
        // ancestors or a class) would compose it again at each arc level,
        // which costs exponential time in the arc depth: the inner one is
        // cut short as a cycle.
        const bool reentered = std::find(in_progress_.begin(), in_progress_.end(), key) != in_progress_.end();
        if (reentered) order_dependent_ = true;
        in_progress_.push_back(key);
        auto index = std::make_shared<PcpPrimIndex>();
        index->path_ = prefix;
        PcpPrimIndex::Builder builder{*this, *index, depth, {}, {}};
        if (parent) builder.consumed.push_back({stack.get(), prefix.GetParentPath()});
        if (!parent) {
            PcpNode root;
            root.layerStack = stack;
            root.path = prefix;
            root.mapToParent = PcpMapFunction::Identity();
            root.mapToRoot = PcpMapFunction::Identity();
            builder.add_node(std::move(root));
        } else {
            const TfToken& name = prefix.GetNameToken();
            index->has_payloads_ = false;
            for (const PcpNode& old : parent->nodes_) {
                PcpNode copy = old;
                copy.path = old.path.AppendChild(name);
                copy.children.clear();
                copy.expanded = false;
                copy.variantsDone = false;
                builder.add_node(std::move(copy));
            }
        }
        // A prim moved here by relocation composes what its source had.
        for (std::size_t r : stack->GetRelocatesTo(prefix))
            if (const auto& [source, target] = stack->GetRelocates()[r]; depth <= kMaxArcDepth)
                builder.add_arc(0, PcpArcType::Relocate, 0, stack, source,
                                PcpMapFunction::Create({{source, target},
                                                        {SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}}, {}),
                                "");
        if (reentered) builder.error(PcpErrorType::ArcCycle, "", "composing the prim leads back into itself");
        if (depth <= kMaxArcDepth && !reentered && !(order_dependent_ && stop_when_order_dependent_)) builder.run();
        else builder.compute_order();
        parent = index;
        in_progress_.pop_back();
        for (std::string& muted : builder.muted_targets) muted_arc_users_[std::move(muted)].push_back(key);
        keep(key, index, std::move(builder.consumed));
    }
    return parent;
}

namespace {
// Every site an index read: its nodes' and the sites composing looked at besides.
std::vector<std::pair<const PcpLayerStack*, SdfPath>> reads_of(const PcpPrimIndex& index) {
    std::vector<std::pair<const PcpLayerStack*, SdfPath>> reads;
    reads.reserve(index.nodes_.size() + index.reads_.size());
    for (const auto& node : index.nodes_) reads.emplace_back(node.layerStack.get(), node.path);
    for (const auto& [stack, path] : index.reads_) reads.emplace_back(stack.get(), path);
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    return reads;
}
}  // namespace

void PcpCache::keep(const Key& key, PcpPrimIndexPtr index, std::vector<Key> consumed) {
    std::sort(consumed.begin(), consumed.end(), [](const Key& a, const Key& b) {
        return a.stack != b.stack ? std::less<>()(a.stack, b.stack) : a.path < b.path;
    });
    consumed.erase(std::unique(consumed.begin(), consumed.end()), consumed.end());
    auto [it, added] = indexes_.insert_or_assign(key, Entry{std::move(index), std::move(consumed)});
    if (reverse_edges_) add_reverse_edges(key, it->second);
}

bool PcpCache::reads_elsewhere(const Key& reader, const PcpLayerStack* stack, const SdfPath& site) const {
    // A variant's opinions are the prim's own namespace.
    return stack == root_stack_.get() && reader.stack == root_stack_.get() &&
           !reader.path.HasPrefix(site.StripAllVariantSelections());
}

void PcpCache::add_reverse_edges(const Key& key, const Entry& entry) {
    for (const auto& [stack, path] : reads_of(*entry.index)) {
        readers_[stack][path].push_back(key);
        if (reads_elsewhere(key, stack, path)) ++reads_elsewhere_;
    }
    for (const auto& c : entry.consumed) consumers_[c].push_back(key);
}

void PcpCache::build_reverse_edges() {
    if (reverse_edges_) return;
    reverse_edges_ = true;
    for (const auto& [key, entry] : indexes_) add_reverse_edges(key, entry);
}

void PcpCache::forget_indexes() {
    reverse_edges_ = false;
    order_dependent_ = false;
    muted_arc_users_.clear();
    indexes_.clear();
    readers_.clear();
    consumers_.clear();
    reads_elsewhere_ = 0;
}

namespace {
template <class Key>
bool remove_one(std::vector<Key>& keys, const Key& key) {
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return false;
    *it = std::move(keys.back());
    keys.pop_back();
    return true;
}
}  // namespace

void PcpCache::Invalidate(const SdfLayerHandle& layer, const SdfPath& path, std::vector<SdfPath>* dropped) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    std::vector<Key> todo;
    for (const auto& stack : stacks_) {
        if (!stack->HasLayer(layer)) continue;
        auto sites = readers_.find(stack.get());
        if (sites == readers_.end()) continue;
        for (auto it = sites->second.lower_bound(path); it != sites->second.end() && it->first.HasPrefix(path); ++it)
            todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    drop_indexes(std::move(todo), dropped);
}

void PcpCache::ChangePayloadPredicate(std::function<bool(const SdfPath&)> include, std::vector<SdfPath>* dropped) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    std::vector<Key> todo;
    for (const auto& [key, entry] : indexes_)
        if (entry.index->HasAnyPayloads() && IsPayloadIncluded(key.path) != (!include || include(key.path)))
            todo.push_back(key);
    include_payload_ = std::move(include);
    drop_indexes(std::move(todo), dropped);
}

void PcpCache::InvalidateDefaultPrimReaders(const SdfLayerHandle& layer, std::vector<SdfPath>* dropped) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    // An arc to a layer's default prim reads the root of the layer stack the
    // layer is the root of (whether or not the prim is there); no node sits
    // at a stack's root but the pseudo-root's, which no default prim makes.
    std::vector<Key> todo;
    for (Key& key : readers_of_stacks([&](const SdfLayerHandle& root) { return root == layer; }, true))
        if (!key.path.IsAbsoluteRootPath()) todo.push_back(std::move(key));
    drop_indexes(std::move(todo), dropped);
}

void PcpCache::InvalidateMutedArcUsers(const std::string& identifier, std::vector<SdfPath>* dropped) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    auto users = muted_arc_users_.find(identifier);
    if (users == muted_arc_users_.end()) return;
    std::vector<Key> todo = std::move(users->second);
    muted_arc_users_.erase(users);
    drop_indexes(std::move(todo), dropped);
}

void PcpCache::InvalidateLayerStackReaders(const std::string& identifier, std::vector<SdfPath>* dropped) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    drop_indexes(readers_of_stacks([&](const SdfLayerHandle& root) { return root && root->GetIdentifier() == identifier; },
                                   false),
                 dropped);
}

std::vector<PcpCache::Key> PcpCache::readers_of_stacks(const std::function<bool(const SdfLayerHandle& root)>& is,
                                                       bool root_only) const {
    std::vector<Key> keys;
    for (const auto& stack : stacks_) {
        if (!is(stack->GetIdentifier().rootLayer)) continue;
        auto sites = readers_.find(stack.get());
        if (sites == readers_.end()) continue;
        for (const auto& [site, readers] : sites->second)
            if (!root_only || site.IsAbsoluteRootPath()) keys.insert(keys.end(), readers.begin(), readers.end());
    }
    return keys;
}

void PcpCache::drop_indexes(std::vector<Key> todo, std::vector<SdfPath>* dropped) {
    while (!todo.empty()) {
        Key key = std::move(todo.back());
        todo.pop_back();
        auto it = indexes_.find(key);
        if (it == indexes_.end()) continue;
        if (auto users = consumers_.find(key); users != consumers_.end()) {
            todo.insert(todo.end(), users->second.begin(), users->second.end());
            consumers_.erase(users);
        }
        for (const auto& [stack, site] : reads_of(*it->second.index)) {
            auto& sites = readers_[stack];
            auto at = sites.find(site);
            if (at == sites.end()) continue;
            if (remove_one(at->second, key) && reads_elsewhere(key, stack, site)) --reads_elsewhere_;
            if (at->second.empty()) sites.erase(at);
        }
        // An index kept only for what it lent the dropped one goes too, in
        // any layer stack: composing from scratch would not make it. In the
        // root layer stack that is the parent of an internal arc's target
        // below a prim whose children the stage leaves out (an instance's
        // own, an inactive prim's): left cached, it would keep the layers it
        // reached among the used ones.
        for (const auto& c : it->second.consumed) {
            auto users = consumers_.find(c);
            if (users != consumers_.end()) remove_one(users->second, key);
            if (users != consumers_.end() && !users->second.empty()) continue;
            if (users != consumers_.end()) consumers_.erase(users);
            if (auto lent = indexes_.find(c); lent != indexes_.end() && !lent->second.asked) todo.push_back(c);
        }
        indexes_.erase(it);
        if (key.stack == root_stack_.get()) dropped->push_back(key.path);
    }
}

void PcpCache::PrepareForChanges() {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
}

void PcpCache::FindNodeUsers(const SdfLayerHandle& layer, const SdfPath& path, std::vector<SdfPath>* users) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    for (const auto& stack : stacks_) {
        if (!stack->HasLayer(layer)) continue;
        auto sites = readers_.find(stack.get());
        if (sites == readers_.end()) continue;
        auto at = sites->second.find(path);
        if (at == sites->second.end()) continue;
        for (const Key& key : at->second) {
            if (key.stack != root_stack_.get()) continue;
            auto it = indexes_.find(key);
            if (it == indexes_.end()) continue;
            for (const auto& node : it->second.index->nodes_)
                if (node.layerStack == stack && node.path == path) {
                    users->push_back(key.path);
                    break;
                }
        }
    }
}

void PcpCache::FindSiteReaders(const SdfPath& path, std::vector<SdfPath>* readers, bool below) {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    auto sites = readers_.find(root_stack_.get());
    if (sites == readers_.end()) return;
    for (auto it = sites->second.lower_bound(path);
         it != sites->second.end() && (below ? it->first.HasPrefix(path) : it->first == path); ++it)
        for (const Key& key : it->second)
            if (key.stack == root_stack_.get()) readers->push_back(key.path);
}

bool PcpCache::HasArcsWithinRootStack() {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    return reads_elsewhere_ > 0;
}

void PcpCache::DropUnusedLayerStacks() {
    std::lock_guard lock(mutex_);
    build_reverse_edges();
    std::erase_if(stacks_, [&](const PcpLayerStackPtr& stack) {
        if (stack == root_stack_) return false;
        auto sites = readers_.find(stack.get());
        if (sites != readers_.end() && !sites->second.empty()) return false;
        readers_.erase(stack.get());
        return true;
    });
}

PcpPrimIndexPtr PcpCache::ComputePrimIndexPtr(const SdfPath& path, PcpErrorVector* allErrors) {
    std::unique_lock lock(mutex_);
    auto index = compute_index(root_stack_, path, 0);
    if (auto it = indexes_.find(Key{root_stack_.get(), path}); it != indexes_.end()) it->second.asked = true;
    lock.unlock();
    if (allErrors && index) allErrors->insert(allErrors->end(), index->errors_.begin(), index->errors_.end());
    return index;
}

const PcpPrimIndex& PcpCache::ComputePrimIndex(const SdfPath& path, PcpErrorVector* allErrors) {
    return *ComputePrimIndexPtr(path, allErrors);
}

}  // namespace tovel::usd

// Change processing: after an edit that can change composition, the stage
// composes again only the prims the edit can reach, from what its layers
// recorded of their changes. Whatever is not handled here (edits of
// relocates and of value clips, a layer stack's relocates coming or going
// with a sublayer, changes the layers did not record, and the instancing
// changes below) recomposes the whole stage, which stays the reference this
// step must match. A stage with instances takes the step for edits that
// leave every prototype under its number and instancing key: instances may
// come, go or become plain. A prototype whose first instance goes (made
// plain, removed, given other arcs) is built from the one a walk of the
// whole stage meets next, provided that keeps its number among the others,
// and it goes with its last instance when it is the last prototype. A new
// instance a walk would meet before a prototype's first, or an instance
// inside a prototype, is left to the whole composition. What a prototype
// is built from, that instance itself, and what lies below an instance may
// change, and the prototype's prims compose again in place. Prims holding
// no instance may change their order among their siblings, unless an
// instance comes or composes again in the same step.

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {

namespace {

// Fields whose change the step leaves to the whole recomposition.
bool needs_whole(const TfToken& field) {
    const auto& keys = SdfFieldKeys();
    static const TfToken* const fields[] = {&keys.Clips, &keys.ClipSets, &keys.Relocates, &keys.LayerRelocates,
                                            &keys.PrefixSubstitutions, &keys.SuffixSubstitutions};
    for (const TfToken* f : fields)
        if (field == *f) return true;
    return false;
}

bool has_clips(const SdfLayerRefPtr& layer) {
    for (const auto& [path, spec] : layer->GetData().specs())
        if (spec.find(SdfFieldKeys().Clips) || spec.find(SdfFieldKeys().ClipSets)) return true;
    return false;
}

}  // namespace

bool UsdStage::replace_child(Usd_PrimData* old, std::deque<Usd_PrimData*>& todo) const {
    Usd_PrimData* parent = old->parent;
    if (!parent || !old->index->GetLocalErrors().empty()) return false;
    auto at = std::find(parent->children.begin(), parent->children.end(), old);
    if (at == parent->children.end()) return false;
    PcpErrorVector errors;
    PcpPrimIndexPtr index = cache_->ComputePrimIndexPtr(old->compPath, &errors);
    if (!errors.empty()) return false;
    const SdfPath path = old->path, comp = old->compPath;
    std::size_t position = std::size_t(at - parent->children.begin());
    drop_subtree(old);
    Usd_PrimData* child = make_child(parent, path, comp, std::move(index), todo);
    if (child) {
        parent->children[position] = child;
        if (noting_lists_ && !parent->inPrototype) lists_changed_.push_back(child->path);
        compose_below({child});
    } else {
        parent->children.erase(parent->children.begin() + std::ptrdiff_t(position));
        if (noting_lists_ && !parent->inPrototype) lists_changed_.push_back(parent->path);
    }
    return true;
}

bool UsdStage::note_change(const SdfLayerRefPtr& layer, const SdfCompositionChange& change,
                           std::vector<SdfPath>& dropped, std::vector<SdfPath>& relisted,
                           std::vector<AppendedChild>* appended) const {
    const PcpLayerStackPtr& local = cache_->GetLayerStack();
    const auto& keys = SdfFieldKeys();
    if (needs_whole(change.field)) return false;
    const SdfPath& path = change.path;
    const bool children_field = change.field == SdfChildrenKeys().PrimChildren || change.field == keys.PrimOrder;
    if (path.IsAbsoluteRootPath()) {
        // Sublayers are taken before any change (restack).
        if (children_field && local->HasLayer(layer)) relisted.push_back(path);
        if (change.field == keys.DefaultPrim) cache_->InvalidateDefaultPrimReaders(layer, &dropped);
        return true;
    }
    if (!path.IsPrimPath() && !path.IsPrimVariantSelectionPath()) return false;
    // No index reads children lists: only the prims listing children there change.
    if (children_field) {
        cache_->FindNodeUsers(layer, path, &relisted);
        return true;
    }
    // An empty over at a prim the root stack composes already leaves its
    // index as it is (see absorb_new_overs): only the lists naming it change.
    // A batch holding other changes too (a child defined below it, a field
    // that composes set elsewhere) would otherwise compose the prim's whole
    // subtree again.
    if (change.kind == SdfCompositionChange::Kind::NewOver && path.IsPrimPath() &&
        composed_at_own_root_stack_site(path) && only_in_root_layer_stack(layer)) {
        relist_parents(layer, path, relisted);
        cache_->FindNodeUsers(layer, path, &relisted);
        return true;
    }
    // A variant set or variant spec is read by the prim owning it.
    SdfPath site = path.IsPrimVariantSelectionPath() ? path.GetParentPath() : path;
    if (site.IsEmpty() || site.IsAbsoluteRootPath()) return false;
    cache_->Invalidate(layer, site, &dropped);
    const bool spec_change = change.kind != SdfCompositionChange::Kind::Field;
    if (!spec_change || !path.IsPrimPath()) return true;
    // A child appended at a parent composed from its own site: that parent
    // may take it in without listing its children again. Any other prim
    // composed from the site (one inheriting it, say) lists them again.
    const SdfPath parent = path.GetParentPath();
    if (appended && change.appended && !parent.IsAbsoluteRootPath() && composed_at_own_root_stack_site(parent) &&
        only_in_root_layer_stack(layer)) {
        std::vector<SdfPath> users;
        cache_->FindNodeUsers(layer, parent, &users);
        for (SdfPath& user : users) {
            if (user == parent) appended->push_back({parent, layer, path.GetNameToken()});
            else relisted.push_back(std::move(user));
        }
        return true;
    }
    // Saying "over" at a spec just made (as making a prim spec does, right
    // after) leaves its parent's list as the making left it. Only the last
    // child appended is looked at, so that many prims made below new ones
    // cost no search each; an "over" said later lists the children again.
    if (appended && change.kind == SdfCompositionChange::Kind::NewOver && !appended->empty() &&
        appended->back().layer == layer && appended->back().parent == parent &&
        appended->back().name == path.GetNameToken())
        return true;
    relist_parents(layer, path, relisted);
    return true;
}

void UsdStage::relist_parents(const SdfLayerRefPtr& layer, const SdfPath& path, std::vector<SdfPath>& relisted) const {
    const SdfPath parent = path.GetParentPath();
    if (!parent.IsAbsoluteRootPath()) cache_->FindNodeUsers(layer, parent, &relisted);
    else if (cache_->GetLayerStack()->HasLayer(layer)) relisted.push_back(parent);
}

bool UsdStage::restack(const std::vector<SdfLayerRefPtr>& changed, bool remuted, std::vector<SdfPath>& dropped,
                       std::vector<SdfPath>& relisted) const {
    const PcpLayerStackPtr& local = cache_->GetLayerStack();
    if (remuted) {
        // The layers muted or unmuted since: the prims whose arcs found one
        // muted, or open one muted now, compose again (an arc's own layer
        // muted is an error, not a stack).
        const std::set<std::string> now = SdfLayer::GetMutedLayers();
        std::vector<std::string> flipped;
        std::set_symmetric_difference(muted_set_.begin(), muted_set_.end(), now.begin(), now.end(),
                                      std::back_inserter(flipped));
        for (const std::string& identifier : flipped) {
            cache_->InvalidateMutedArcUsers(identifier, &dropped);
            cache_->InvalidateLayerStackReaders(identifier, &dropped);
        }
    }
    struct Restacked {
        PcpLayerStackPtr stack;
        std::shared_ptr<PcpLayerStack> fresh;
        std::vector<SdfLayerRefPtr> gone, came;
    };
    std::vector<Restacked> restacked;
    ArResolverContextBinder binder(context_);
    for (const auto& stack : cache_->GetUsedLayerStacks()) {
        // The stacks holding a layer whose sublayers changed; on a change of
        // muting, every stack.
        bool holds = remuted;
        for (const auto& layer : changed) holds = holds || stack->HasLayer(layer);
        if (!holds) continue;
        // Its readers went above; nothing will read it again.
        if (stack != local && stack->GetIdentifier().rootLayer && stack->GetIdentifier().rootLayer->IsMuted())
            continue;
        std::shared_ptr<PcpLayerStack> fresh = PcpLayerStack::Compute(stack->GetIdentifier());
        // Relocates that come or go with a layer move prims the layers it
        // holds opinions about do not name.
        if (!stack->GetRelocates().empty() || !fresh->GetRelocates().empty()) return false;
        const auto& before = stack->GetLayers();
        const auto& after = fresh->GetLayers();
        if (std::set<SdfLayerRefPtr>(before.begin(), before.end()).size() != before.size() ||
            std::set<SdfLayerRefPtr>(after.begin(), after.end()).size() != after.size())
            return false;
        // Layers both stacks hold, in each one's order.
        Restacked r{stack, std::move(fresh), {}, {}};
        std::vector<SdfLayerRefPtr> retimed, kept_before, kept_after;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const SdfLayerOffset* offset = r.fresh->GetLayerOffsetForLayer(before[i]);
            if (!offset) {
                r.gone.push_back(before[i]);
                continue;
            }
            // A layer under a new offset keeps its place: its opinions move in time.
            if (!(*offset == stack->GetLayerOffset(i))) retimed.push_back(before[i]);
            kept_before.push_back(before[i]);
        }
        for (const auto& layer : after) (stack->HasLayer(layer) ? kept_after : r.came).push_back(layer);
        r.came.insert(r.came.end(), retimed.begin(), retimed.end());
        // A layer whose place among the kept ones changed is stronger or
        // weaker than before against some of them: its opinions count as new.
        for (std::size_t i = 0; i < kept_before.size(); ++i)
            if (kept_before[i] != kept_after[i]) r.came.push_back(kept_before[i]);
        // Taken even with the same layers: its errors (a sublayer that
        // cannot be opened) may be new.
        restacked.push_back(std::move(r));
    }
    // A spec that says nothing but "over" and the names below it, at a prim
    // of the stage whose own site keeps specs from another layer of the root
    // stack, leaves the prim's index as it was: only the children lists it
    // names can change. Typical of a sublayer (`over "World" { ... }`): without
    // this, its opinion at /World would compose the whole stage again.
    const auto& keys = SdfFieldKeys();
    const auto& children = SdfChildrenKeys();
    const auto leaves_index = [&](const SdfLayerRefPtr& layer, const SdfLayerData& content, const SdfPath& path,
                                  const PcpLayerStack& stack) {
        for (const TfToken& field : content.ListFields(path)) {
            if (field == children.PrimChildren || field == children.PropertyChildren || field == keys.PrimOrder)
                continue;
            const VtValue* value = content.Get(path, field);
            if (field == keys.Specifier && value && value->IsHolding<SdfSpecifier>() &&
                value->UncheckedGet<SdfSpecifier>() == SdfSpecifier::Over)
                continue;
            // A property's own fields live on its own spec: anything else here
            // is metadata, which may compose.
            return false;
        }
        if (!composed_at_own_root_stack_site(path)) return false;
        for (const auto& other : stack.GetLayers())
            if (other != layer && other->HasSpec(path)) return true;
        return false;
    };
    // Whether a layer leaving `before` takes nothing from the list of
    // children composed at `path` (of the names it lists there, `only` if
    // given): each is listed there by a layer weaker than it, and it
    // reorders nothing there. Names compose weakest layer first, each where
    // it is first met, so the list is then as it was; a layer that only
    // named its children (as a sublayer merged down names /World's) leaves
    // a wide prim listed as it is. Few names are looked for.
    const auto names_stay = [&](const SdfLayerRefPtr& layer, const SdfLayerData& content, const SdfPath& path,
                                const TfToken* only, const PcpLayerStack& before) {
        if (content.Get(path, keys.PrimOrder)) return false;
        const VtValue* own = content.Get(path, children.PrimChildren);
        const TfTokenVector* listed =
            own && own->IsHolding<TfTokenVector>() ? &own->UncheckedGet<TfTokenVector>() : nullptr;
        const std::vector<TfToken> single = only ? std::vector<TfToken>{*only} : std::vector<TfToken>{};
        const TfTokenVector& names = only ? single : listed ? *listed : single;
        constexpr std::size_t kMostNames = 64;
        if (names.size() > kMostNames) return false;
        const auto& layers = before.GetLayers();
        const auto at = std::find(layers.begin(), layers.end(), layer);
        if (at == layers.end()) return false;
        for (const TfToken& name : names) {
            bool weaker_names_it = false;
            for (auto weaker = at + 1; weaker != layers.end() && !weaker_names_it; ++weaker) {
                const VtValue* list = (*weaker)->GetData().Get(path, children.PrimChildren);
                if (!list || !list->IsHolding<TfTokenVector>()) continue;
                const TfTokenVector& tokens = list->UncheckedGet<TfTokenVector>();
                weaker_names_it = std::find(tokens.begin(), tokens.end(), name) != tokens.end();
            }
            if (!weaker_names_it) return false;
        }
        return true;
    };
    const auto each_prim_spec = [&](const SdfLayerRefPtr& layer, const PcpLayerStack* shallow_in,
                                    const PcpLayerStack* left) {
        const SdfLayerData& content = layer->GetContentEvenIfMuted();
        for (const auto& [path, spec] : content.specs()) {
            const SdfSpecType type = spec.type();
            if (type != SdfSpecType::Prim && type != SdfSpecType::Variant && type != SdfSpecType::VariantSet) continue;
            if (shallow_in && type == SdfSpecType::Prim && leaves_index(layer, content, path, *shallow_in)) {
                // The lists naming it, and its own, are read again, but for
                // those a layer that left (`left` held it) takes nothing
                // from: their prims are only noted, as the prims the layer
                // held opinions about.
                const SdfPath parent = path.GetParentPath();
                if (!left || parent.IsAbsoluteRootPath() ||
                    !names_stay(layer, content, parent, &path.GetNameToken(), *left)) {
                    relist_parents(layer, path, relisted);
                } else {
                    cache_->FindNodeUsers(layer, parent, &lists_kept_);
                }
                cache_->FindNodeUsers(layer, path,
                                      !left || !names_stay(layer, content, path, nullptr, *left) ? &relisted
                                                                                                  : &lists_kept_);
                continue;
            }
            const SdfCompositionChange change{SdfCompositionChange::Kind::SpecAdded, path, TfToken()};
            if (!note_change(layer, change, dropped, relisted)) return false;
        }
        return true;
    };
    // What leaves is read against the stacks that still hold it; whether
    // a prim keeps specs, against the stack it is left with.
    for (const Restacked& r : restacked)
        for (const auto& layer : r.gone)
            if (!each_prim_spec(layer, r.stack == local ? r.fresh.get() : nullptr, r.stack.get())) return false;
    for (Restacked& r : restacked) *r.stack = std::move(*r.fresh);
    errors_current_ = false;
    for (const Restacked& r : restacked)
        for (const auto& layer : r.came)
            if (!each_prim_spec(layer, r.stack == local ? r.stack.get() : nullptr, nullptr)) return false;
    return true;
}

bool UsdStage::recompose_changes() const {
    lists_kept_.clear();
    if (used_counts_.size() != used_layers_.size()) return false;
    // The muted set is the process's: a layer muted elsewhere changes
    // nothing here, one of the root layer stack changes the stack.
    const bool remuted = SdfLayer::GetMutedLayersChangeCount() != muted_count_;
    if (remuted && root_layer_->IsMuted()) return false;
    if (cache_->HasOrderDependentIndexes()) return false;

    std::vector<SdfCompositionChange> changes;
    std::vector<const SdfLayerRefPtr*> change_layers;
    for (std::size_t i = 0; i < used_layers_.size(); ++i) {
        const SdfLayerRefPtr& layer = used_layers_[i];
        if (layer->GetCompositionChangeCount() == used_counts_[i]) continue;
        // Muting set the content aside: the layer leaves its stacks whole.
        if (remuted && layer->IsMuted()) continue;
        if (!layer->GetCompositionChangesSince(used_counts_[i], &changes)) return false;
        change_layers.resize(changes.size(), &layer);
    }

    // Stage paths of the prims whose indexes the changes dropped, and of the
    // prims whose children lists they touched. A new list of sublayers goes
    // first: the other changes are then read against the new stack.
    const auto& keys = SdfFieldKeys();
    std::vector<SdfPath> dropped, relisted;
    std::vector<SdfLayerRefPtr> restacked;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const SdfCompositionChange& change = changes[c];
        if (change.path.IsAbsoluteRootPath() && (change.field == keys.SubLayers || change.field == keys.SubLayerOffsets))
            restacked.push_back(*change_layers[c]);
    }
    if ((!restacked.empty() || remuted) && !restack(restacked, remuted, dropped, relisted)) return false;
    std::vector<AppendedChild> appended;
    for (std::size_t c = 0; c < changes.size(); ++c)
        if (!note_change(*change_layers[c], changes[c], dropped, relisted, &appended)) return false;
    // A spec removed takes the clips it named with it (any other change of
    // a clip set composed the stage whole above).
    for (std::size_t c = 0; c < changes.size(); ++c) {
        if (changes[c].kind != SdfCompositionChange::Kind::SpecRemoved) continue;
        const auto sources = clip_sources_.find(*change_layers[c]);
        if (sources == clip_sources_.end()) continue;
        std::erase_if(sources->second, [&](const auto& entry) { return entry.first.HasPrefix(changes[c].path); });
    }
    return recompose_dropped(dropped, relisted, appended);
}

bool UsdStage::recompose_loads() const {
    std::vector<SdfPath> dropped;
    cache_->ChangePayloadPredicate(payload_predicate(), &dropped);
    return recompose_dropped(dropped, {});
}

bool UsdStage::recompose_dropped(const std::vector<SdfPath>& dropped_indexes,
                                 const std::vector<SdfPath>& relisted_indexes,
                                 const std::vector<AppendedChild>& appended) const {
    // The changes name indexes. Below an instance they are its prototype's:
    // a prototype's prims compose from the indexes at the paths of the
    // instance it is built from, and are composed again in place like any
    // other prim (an edit there that makes or drops an instance in the
    // prototype still leaves the stage to compose(); instances given a new
    // instancing key are placed like new ones). Below any other instance
    // they compose no prim. An instance itself may compose again, the one a
    // prototype is built from too (see place_new_instances).
    std::unordered_map<SdfPath, const Usd_PrimData*, SdfPathHash> built_from;
    for (const Usd_PrimData* proto : prototypes_) built_from.emplace(proto->compPath, proto);
    // The prototype prim composed from the index at `comp`; empty when none
    // is. A prototype built from an instance inside another prototype sits
    // deeper in the composition namespace: its prims are the ones there.
    const auto prototype_prim_at = [&](const SdfPath& comp) {
        if (built_from.empty()) return SdfPath();
        for (SdfPath p = comp; !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath()) {
            const auto found = built_from.find(p);
            if (found == built_from.end()) continue;
            const SdfPath path = comp.ReplacePrefix(p, found->second->path);
            const Usd_PrimData* data = FindData(path);
            return data && data->compPath == comp ? path : SdfPath();
        }
        return SdfPath();
    };
    std::vector<SdfPath> dropped, relisted, kept;
    for (const SdfPath& path : relisted_indexes) {
        if (FindData(path)) relisted.push_back(path);
        if (SdfPath in_prototype = prototype_prim_at(path); !in_prototype.IsEmpty()) relisted.push_back(in_prototype);
    }
    for (const SdfPath& path : std::exchange(lists_kept_, {})) {
        if (FindData(path)) kept.push_back(path);
        if (SdfPath in_prototype = prototype_prim_at(path); !in_prototype.IsEmpty()) kept.push_back(in_prototype);
    }
    for (const SdfPath& path : dropped_indexes) {
        if (const Usd_PrimData* data = FindData(path)) {
            if (data->instance && !data->prototypeData) return false;
            dropped.push_back(path);
        } else if (SdfPath in_prototype = prototype_prim_at(path); !in_prototype.IsEmpty()) {
            // The index of a prototype itself is its source instance's.
            if (FindData(in_prototype)->prototype) return false;
            dropped.push_back(in_prototype);
        }
    }

    // Each dropped prim on the stage is composed again with what is below it,
    // by its parent listing its children again; one below another dropped
    // prim goes with that one, and a prototype's prim with the instance the
    // prototype is built from (built again from it or from the next one,
    // gone with it, or left to compose()).
    std::set<SdfPath> tops(dropped.begin(), dropped.end());
    auto under_top = [&](const SdfPath& path) {
        SdfPath p = path;
        // Prototypes built from instances inside prototypes nest no deeper
        // than there are prototypes.
        for (std::size_t jumps = 0; jumps <= prototypes_.size(); ++jumps) {
            for (; !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath()) {
                if (tops.count(p)) return true;
                if (p.GetParentPath().IsAbsoluteRootPath()) break;
            }
            const Usd_PrimData* root = p.IsEmpty() || p.IsAbsoluteRootPath() ? nullptr : FindData(p);
            if (!root || !root->prototype) return false;
            p = root->compPath;
        }
        return false;
    };
    std::map<SdfPath, std::set<TfToken>> lists;
    for (const SdfPath& path : relisted)
        if (FindData(path) && !under_top(path)) lists[path];
    // The children appended to each parent, which lists them all again when
    // it does for another change too, or when two layers appended to it.
    std::map<SdfPath, std::pair<SdfLayerRefPtr, std::vector<TfToken>>> appends;
    std::set<SdfPath> relist_instead;
    for (const AppendedChild& child : appended) {
        auto& [layer, names] = appends[child.parent];
        if (layer && layer != child.layer) relist_instead.insert(child.parent);
        layer = child.layer;
        names.push_back(child.name);
    }
    for (auto it = appends.begin(); it != appends.end();) {
        const SdfPath& path = it->first;
        if (!lists.count(path) && !relist_instead.count(path)) {
            ++it;
            continue;
        }
        if (FindData(path) && !under_top(path)) lists[path];
        it = appends.erase(it);
    }
    std::erase_if(appends, [&](const auto& entry) { return !FindData(entry.first) || under_top(entry.first); });
    std::vector<SdfPath> replaced;
    for (const SdfPath& path : tops) {
        if (under_top(path.GetParentPath())) continue;
        // A parent whose children list stays need not list them again (a
        // wide parent would make that the cost of every edit below it).
        if (auto it = lists.find(path.GetParentPath()); it != lists.end()) it->second.insert(path.GetNameToken());
        else replaced.push_back(path);
    }

    // From here on a false return leaves the stage to compose() (which
    // makes a new cache), so composing may stop at the first sign of an
    // order-dependent index.
    cache_->SetStopWhenOrderDependent(true);
    lists_changed_.clear();
    struct NotingLists {
        const UsdStage& stage;
        ~NotingLists() { stage.noting_lists_ = false; }
    } noting_lists{*this};
    noting_lists_ = true;
    instancing_touched_ = false;
    children_reordered_ = false;
    instance_holders_.reset();
    placing_instances_later_ = true;
    new_instances_.clear();
    sources_dropped_.clear();
    struct PlacedNow {
        const UsdStage& stage;
        ~PlacedNow() { stage.placing_instances_later_ = false; }
    } placed_now{*this};
    std::deque<Usd_PrimData*> todo;
    auto compose_created = [&](const std::vector<Usd_PrimData*>& created) {
        compose_below(std::deque<Usd_PrimData*>(created.begin(), created.end()));
    };
    for (const SdfPath& path : replaced) {
        // Listing a parent again, below, may have taken one off already.
        const auto found = by_path_.find(path);
        if (found == by_path_.end()) continue;
        Usd_PrimData* data = found->second.get();
        if (!replace_child(data, todo)) {
            std::vector<Usd_PrimData*> created;
            list_children(data->parent, {path.GetNameToken()}, todo, &created);
            compose_created(created);
        }
    }
    // Parents first: listing a parent again may drop or replace a prim listed after it.
    for (const auto& [path, rebuilt] : lists) {
        const auto found = by_path_.find(path);
        Usd_PrimData* data = found != by_path_.end() ? found->second.get() : nullptr;
        if (!data || !data->active || data->instance) continue;
        std::vector<Usd_PrimData*> created;
        list_children(data, rebuilt, todo, &created);
        compose_created(created);
    }
    for (const auto& [path, append] : appends) {
        const auto found = by_path_.find(path);
        Usd_PrimData* data = found != by_path_.end() ? found->second.get() : nullptr;
        if (!data || !data->active || data->instance) continue;
        std::vector<Usd_PrimData*> created;
        if (!append_children(data, append.first, append.second, todo, &created))
            list_children(data, {}, todo, &created);
        compose_created(created);
    }
    placing_instances_later_ = false;
    if (instancing_touched_ || !todo.empty()) return false;
    // New prototypes compose like the stage's first ones; an instance in
    // them (whose prototype's number a walk would give after every prototype
    // the stage's own prims make) is left to the whole composition.
    std::vector<SdfPath> prototypes_noted;
    if (!place_new_instances(todo, prototypes_noted)) return false;
    compose_below(std::move(todo));
    if (instancing_touched_) return false;
    if (cache_->HasOrderDependentIndexes()) return false;
    cache_->SetStopWhenOrderDependent(false);

    // The layers the composition now reaches: an arc removed may leave a
    // layer stack unused, one added may reach new layers.
    cache_->DropUnusedLayerStacks();
    std::set<SdfLayerRefPtr> layers;
    for (const auto& stack : cache_->GetUsedLayerStacks())
        for (const auto& layer : stack->GetLayers()) layers.insert(layer);
    // A layer newly in a stack (one used only as a clip before too) may name
    // clips of its own.
    for (const auto& layer : layers) {
        const bool newly = !std::binary_search(used_layers_.begin(), used_layers_.end(), layer) ||
                           (clip_layers_.contains(layer) && !clip_sources_.contains(layer));
        if (newly && has_clips(layer)) return false;
    }
    gather_clip_layers(layers);
    layers.insert(clip_layers_.begin(), clip_layers_.end());
    used_layers_.assign(layers.begin(), layers.end());
    note_layer_counts();
    for (const SdfPath& path : dropped) recomposed_.note(path);
    // A prototype built from another instance composes from that one's
    // paths (where payloads may be in that were not); one gone, with its
    // last instance, leaves its path to no prim.
    for (const SdfPath& path : prototypes_noted) recomposed_.note(path);
    for (const auto& [path, children] : lists) recomposed_.note(path, true);
    for (const auto& [path, append] : appends) recomposed_.note(path, true);
    for (const SdfPath& path : kept)
        if (!lists.count(path) && !appends.count(path) && FindData(path) && !under_top(path)) recomposed_.note(path, true);
    for (const SdfPath& path : lists_changed_) children_changed_.note(path);
    lists_changed_.clear();
    ++recompose_counts_.incremental;
    return true;
}

namespace {

// Where a walk of the whole stage meets stage prims: a prim's children are
// met, in their order, when the walk reaches the prim, and the walk reaches
// prims in pre-order. So a prim's place is its parent's pre-order place
// (the index of each prim on the way down, each raised by one), a 0, and
// its own index among the parent's children: keys compare as the walk
// meets them, and a parent met before another puts all its children first.
// Each parent's children are indexed once, so ordering many prims does not
// search a children list per comparison.
class DiscoveryOrder {
public:
    // Whether both are found where their parents list them and `a` is met first.
    bool before(const Usd_PrimData* a, const Usd_PrimData* b) {
        const std::vector<std::size_t>& ka = key(a);
        const std::vector<std::size_t>& kb = key(b);
        return !ka.empty() && !kb.empty() && ka < kb;
    }
    // Empty when the prim, or a prim above it, is not where its parent lists it.
    const std::vector<std::size_t>& key(const Usd_PrimData* prim) {
        const auto [at, made] = keys_.try_emplace(prim);
        if (!made || !prim->parent) return at->second;
        std::vector<std::size_t> key;
        for (const Usd_PrimData* p = prim->parent; p->parent; p = p->parent) {
            const std::size_t place = placeOf(p);
            if (place == 0) return at->second;
            key.push_back(place);
        }
        std::reverse(key.begin(), key.end());
        key.push_back(0);
        const std::size_t own = placeOf(prim);
        if (own == 0) return at->second;
        key.push_back(own);
        at->second = std::move(key);
        return at->second;
    }

private:
    // 1 + the index of `child` among its parent's children; 0 when not there.
    std::size_t placeOf(const Usd_PrimData* child) {
        const auto [at, made] = places_.try_emplace(child->parent);
        if (made) {
            const auto& children = child->parent->children;
            for (std::size_t i = 0; i < children.size(); ++i) at->second.try_emplace(children[i], i + 1);
        }
        const auto found = at->second.find(child);
        return found == at->second.end() ? 0 : found->second;
    }

    std::unordered_map<const Usd_PrimData*, std::unordered_map<const Usd_PrimData*, std::size_t>> places_;
    std::unordered_map<const Usd_PrimData*, std::vector<std::size_t>> keys_;
};

}  // namespace

bool UsdStage::place_new_instances(std::deque<Usd_PrimData*>& todo, std::vector<SdfPath>& noted) const {
    std::vector<Usd_PrimData*> sources_gone = std::exchange(sources_dropped_, {});
    if (new_instances_.empty() && sources_gone.empty()) return true;
    // New instances are placed against the order kept prims stood in: after
    // a reorder of kept prims they go to the whole composition.
    if (children_reordered_) return false;
    // The last note of a path is of the prim there now (one composed twice
    // was noted twice); a prim gone since, or made again as no instance,
    // is passed over.
    std::map<SdfPath, std::string> latest;
    for (auto& [path, key] : new_instances_) latest[path] = std::move(key);
    new_instances_.clear();
    std::vector<std::pair<Usd_PrimData*, const std::string*>> placed;
    for (const auto& [path, key] : latest) {
        const auto found = by_path_.find(path);
        if (found == by_path_.end()) continue;
        Usd_PrimData* data = found->second.get();
        if (data->instance && !data->prototypeData) placed.emplace_back(data, &key);
    }
    // The first instance of a prototype is a prim of the stage (not one in
    // a prototype), and it is the one the prototype is built from.
    const auto first_instance = [&](const Usd_PrimData* proto) -> const Usd_PrimData* {
        const Usd_PrimData* source = FindData(proto->compPath);
        return source && source->instance && source->prototypeData == proto && !source->inPrototype ? source : nullptr;
    };
    // Its prims compose afresh, as the whole composition would compose them
    // from that instance's paths.
    const auto build_from = [&](Usd_PrimData* proto, Usd_PrimData* source) {
        source->prototypeData = proto;
        for (Usd_PrimData* child : proto->children) drop_subtree(child);
        proto->children.clear();
        build_prototype(proto, source);
        todo.push_back(proto);
    };
    // An instance composed again where a prototype's first instance was,
    // with that prototype's arcs, is its first instance still.
    for (const auto& [data, key] : placed) {
        const auto it = prototype_by_key_.find(*key);
        if (it != prototype_by_key_.end() && it->second->compPath == data->compPath) build_from(it->second, data);
    }
    DiscoveryOrder order;
    std::unordered_map<const Usd_PrimData*, std::size_t> number;
    for (std::size_t i = 0; i < prototypes_.size(); ++i) number.emplace(prototypes_[i], i);
    std::sort(sources_gone.begin(), sources_gone.end());
    sources_gone.erase(std::unique(sources_gone.begin(), sources_gone.end()), sources_gone.end());
    for (const Usd_PrimData* proto : sources_gone)
        if (!number.count(proto)) return false;
    // A prototype whose first instance did not come back is built from the
    // instance a walk meets next among those of its arcs, kept or new; one
    // pass over the instances serves them all. An instance inside a
    // prototype is met after every prim of the stage (prototypes compose
    // after them): a prototype left with such ones only goes to the whole
    // composition.
    std::unordered_map<Usd_PrimData*, Usd_PrimData*> next;
    for (Usd_PrimData* proto : sources_gone)
        if (!first_instance(proto)) next.emplace(proto, nullptr);
    if (!next.empty()) {
        bool unplaceable = false;
        const auto meet = [&](Usd_PrimData* instance, Usd_PrimData* proto) {
            const auto it = next.find(proto);
            if (it == next.end()) return;
            if (instance->inPrototype || order.key(instance).empty()) unplaceable = true;
            else if (!it->second || order.before(instance, it->second)) it->second = instance;
        };
        for (Usd_PrimData* instance : instances_)
            if (instance->prototypeData) meet(instance, instance->prototypeData);
        for (const auto& [data, key] : placed) {
            const auto it = prototype_by_key_.find(*key);
            if (!data->prototypeData && it != prototype_by_key_.end()) meet(data, it->second);
        }
        if (unplaceable) return false;
        // Latest first: with the last prototype gone, the one before it is
        // the last, and may go too; one left before others would hand its
        // number to the next, which only the whole composition renumbers.
        std::vector<std::pair<Usd_PrimData*, Usd_PrimData*>> latest_first(next.begin(), next.end());
        std::sort(latest_first.begin(), latest_first.end(),
                  [&](const auto& a, const auto& b) { return number.at(a.first) > number.at(b.first); });
        for (const auto& chosen : latest_first) {
            // Named, not bound: a lambda below captures the prototype.
            Usd_PrimData* const proto = chosen.first;
            Usd_PrimData* const source = chosen.second;
            noted.push_back(proto->path);
            if (source) {
                build_from(proto, source);
                continue;
            }
            if (prototypes_.back() != proto) return false;
            for (Usd_PrimData* child : proto->children) drop_subtree(child);
            prototypes_.pop_back();
            std::erase_if(prototype_by_key_, [&](const auto& entry) { return entry.second == proto; });
            std::erase(sources_gone, proto);
            forget_prim(proto);
        }
    }
    // Prototypes are numbered in the order a walk meets their first
    // instances. Those that stayed keep their order among themselves (a
    // reorder of kept prims goes to the whole composition), so each one
    // built again must stand between its neighbours.
    for (const Usd_PrimData* proto : sources_gone) {
        const Usd_PrimData* source = first_instance(proto);
        const auto at = std::find(prototypes_.begin(), prototypes_.end(), proto);
        if (!source || at == prototypes_.end()) return false;
        if (at != prototypes_.begin()) {
            const Usd_PrimData* before = first_instance(*(at - 1));
            if (!before || !order.before(before, source)) return false;
        }
        if (at + 1 != prototypes_.end()) {
            const Usd_PrimData* after = first_instance(*(at + 1));
            if (!after || !order.before(source, after)) return false;
        }
    }
    // In the order the walk meets them; one found nowhere leaves the stage
    // to compose().
    for (const auto& [data, key] : placed)
        if (order.key(data).empty()) return false;
    std::vector<std::pair<Usd_PrimData*, const std::string*>> in_order = placed;
    std::sort(in_order.begin(), in_order.end(),
              [&](const auto& a, const auto& b) { return order.key(a.first) < order.key(b.first); });
    for (std::size_t i = 1; i < in_order.size(); ++i)
        if (!order.before(in_order[i - 1].first, in_order[i].first)) return false;
    for (const auto& [data, key] : in_order) {
        if (data->prototypeData) continue;
        if (const auto it = prototype_by_key_.find(*key); it != prototype_by_key_.end()) {
            const Usd_PrimData* source = first_instance(it->second);
            if (!source || !order.before(source, data)) return false;
            data->prototypeData = it->second;
            continue;
        }
        for (const Usd_PrimData* proto : prototypes_) {
            const Usd_PrimData* source = first_instance(proto);
            if (!source || !order.before(source, data)) return false;
        }
        data->prototypeData = make_prototype(data, *key, todo);
    }
    return true;
}

}  // namespace tovel::usd

#pragma once

// PcpCache: composes prim indexes for one root layer stack and keeps them
// (and every layer stack an arc reaches) until cleared. Safe to call from
// several threads at once.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/usd/pcp/layer_stack.hpp"
#include "libs/usd/pcp/prim_index.hpp"

namespace tovel::usd {

class PcpCache {
public:
    explicit PcpCache(const PcpLayerStackIdentifier& id, const std::string& fileFormatTarget = "", bool usd = true);

    const PcpLayerStackIdentifier& GetLayerStackIdentifier() const { return id_; }
    PcpLayerStackPtr GetLayerStack() const { return root_stack_; }
    PcpLayerStackPtr ComputeLayerStack(const PcpLayerStackIdentifier& id, PcpErrorVector* allErrors = nullptr);
    // The index of `path` in the root layer stack (computed once). An index
    // asked for here stays while what it was composed from stands; one
    // composed only for others (an arc target's parent, say) goes with the
    // last index it lent to.
    const PcpPrimIndex& ComputePrimIndex(const SdfPath& path, PcpErrorVector* allErrors = nullptr);
    PcpPrimIndexPtr ComputePrimIndexPtr(const SdfPath& path, PcpErrorVector* allErrors = nullptr);

    // Which prims' payloads are composed in. By default all are.
    void SetPayloadPredicate(std::function<bool(const SdfPath&)> include);
    bool IsPayloadIncluded(const SdfPath& path) const;

    // Every layer stack composed so far (the root one first).
    std::vector<PcpLayerStackPtr> GetUsedLayerStacks() const;
    // Drops every index and layer stack; the next computation starts afresh.
    void Clear();

    // Change processing. Drops every cached index that read a site at or
    // below `path` in a layer stack holding `layer`, and every index composed
    // from a dropped one (its namespace children, the prims grafting it
    // through an arc), so the next computation composes them again, and
    // every index no longer asked for that only a dropped one used. Appends
    // the paths of the root layer stack's dropped indexes to `dropped`.
    void Invalidate(const SdfLayerHandle& layer, const SdfPath& path, std::vector<SdfPath>* dropped);
    // Takes a new payload predicate and drops the indexes whose payloads it
    // includes or leaves out unlike the one before, as Invalidate does.
    void ChangePayloadPredicate(std::function<bool(const SdfPath&)> include, std::vector<SdfPath>* dropped);
    // The same for the indexes whose arcs found the layer `identifier`
    // muted: the prims its unmuting changes.
    void InvalidateMutedArcUsers(const std::string& identifier, std::vector<SdfPath>* dropped);
    // The same for the indexes that read anything of a layer stack whose
    // root layer is `identifier`: the prims whose arcs open that layer,
    // which its muting changes (a stage whose own root layer is muted
    // composes whole instead).
    void InvalidateLayerStackReaders(const std::string& identifier, std::vector<SdfPath>* dropped);
    // The same for the indexes that looked up the default prim of `layer`
    // (an arc naming the layer and no prim, found or not), with what was
    // composed from them: the prims a new default prim there changes.
    void InvalidateDefaultPrimReaders(const SdfLayerHandle& layer, std::vector<SdfPath>* dropped);
    // Builds now what change processing looks up (which indexes read each
    // site, which were composed from each), which it otherwise builds across
    // every cached index at the first change it processes: for a cache whose
    // stage is about to be edited.
    void PrepareForChanges();
    // Appends the paths of the root layer stack's cached indexes that have a
    // node at exactly `path` in a layer stack holding `layer`: the prims
    // whose children a children list or order there lists.
    void FindNodeUsers(const SdfLayerHandle& layer, const SdfPath& path, std::vector<SdfPath>* users);
    // Appends the paths of the root layer stack's cached indexes that read
    // a site at or below `path` (at it alone without `below`) of the root
    // layer stack: the prims composed from the opinions there, by namespace
    // or through an arc.
    void FindSiteReaders(const SdfPath& path, std::vector<SdfPath>* readers, bool below = true);
    // Whether a cached index of the root layer stack reads a site of that
    // stack other than its own namespace's (an internal reference, an
    // inherit, a specialize): then an opinion there reaches prims elsewhere.
    bool HasArcsWithinRootStack();
    // Forgets the layer stacks no cached index reads any longer (an arc to
    // them removed), as a composition from scratch would not reach them.
    void DropUnusedLayerStacks();
    // Whether some index was composed while composing itself (arcs that
    // lead back to a prim through a class or an arc target's ancestors):
    // what such indexes hold depends on the order prims were composed in,
    // so only composing the whole stage in its order gives them.
    bool HasOrderDependentIndexes() const { return order_dependent_; }
    // While set, indexes composed once that is found are left without their
    // arcs: the caller throws them away and composes as a whole instead,
    // and composing them out of order can take time exponential in the
    // arc depth.
    void SetStopWhenOrderDependent(bool stop) { stop_when_order_dependent_ = stop; }

    // Limits that keep hostile input from choosing how much work composing does.
    static constexpr int kMaxArcDepth = 128;
    static constexpr std::size_t kMaxNodes = 20000;

private:
    friend struct PcpPrimIndex::Builder;
    PcpPrimIndexPtr compute_index(const PcpLayerStackPtr& stack, const SdfPath& path, int depth);
    PcpLayerStackPtr layer_stack_locked(const PcpLayerStackIdentifier& id);

    PcpLayerStackIdentifier id_;
    PcpLayerStackPtr root_stack_;
    std::function<bool(const SdfPath&)> include_payload_;
    mutable std::recursive_mutex mutex_;
    std::vector<PcpLayerStackPtr> stacks_;
    struct Key {
        const PcpLayerStack* stack;
        SdfPath path;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<const void*>()(k.stack) * 31 + k.path.Hash(); }
    };
    struct Entry {
        PcpPrimIndexPtr index;
        std::vector<Key> consumed;  // the indexes this one was composed from
        // Asked for through ComputePrimIndex (a prim composes from it), not
        // only composed to lend to other indexes.
        bool asked = false;
    };
    std::unordered_map<Key, Entry, KeyHash> indexes_;
    // Reverse edges of the entries' reads, by layer stack and site (ordered,
    // so a site's descendants follow it), and of their consumed indexes.
    // Built at the first change processed, not while a stage composes as a
    // whole: most stages are never edited.
    bool reverse_edges_ = false;
    std::vector<Key> in_progress_;
    bool order_dependent_ = false;
    // Which indexes found each layer muted (stale keys are skipped when dropped).
    std::unordered_map<std::string, std::vector<Key>> muted_arc_users_;
    bool stop_when_order_dependent_ = false;
    std::unordered_map<const PcpLayerStack*, std::map<SdfPath, std::vector<Key>>> readers_;
    std::unordered_map<Key, std::vector<Key>, KeyHash> consumers_;
    void keep(const Key& key, PcpPrimIndexPtr index, std::vector<Key> consumed);
    void add_reverse_edges(const Key& key, const Entry& entry);
    void build_reverse_edges();
    // Whether `reader` reads `site` of `stack` through an arc inside the
    // root layer stack (not as its own namespace), and how many such reads
    // the reverse edges hold.
    bool reads_elsewhere(const Key& reader, const PcpLayerStack* stack, const SdfPath& site) const;
    std::size_t reads_elsewhere_ = 0;
    void forget_indexes();
    void drop_indexes(std::vector<Key> todo, std::vector<SdfPath>* dropped);
    // The indexes that read a site of a layer stack whose root layer `is`:
    // every site of it, or only its root.
    std::vector<Key> readers_of_stacks(const std::function<bool(const SdfLayerHandle& root)>& is, bool root_only) const;
};

}  // namespace tovel::usd

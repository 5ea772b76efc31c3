#pragma once

// UsdStage: the composed scene of a root layer (and a session layer above
// it). Composition happens when the stage opens and again at the first read
// after any of its layers changed, so a stage always shows its layers as
// they are: of the prims the recorded changes reach where it can, of the
// whole stage otherwise (see recompose_changes). Many threads may read one
// stage at once; edits need it alone.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libs/usd/pcp/cache.hpp"
#include "libs/usd/sdf/edit_journal.hpp"
#include "libs/usd/usd/object.hpp"
#include "libs/usd/usd/prim_data.hpp"

namespace tovel::usd {

class UsdPrimRange;

// Where edits go: a layer of the stage's local layer stack, with the offset
// that maps stage times to the layer's.
class UsdEditTarget {
public:
    UsdEditTarget() = default;
    UsdEditTarget(SdfLayerHandle layer, SdfLayerOffset offset = {}) : layer_(std::move(layer)), offset_(offset) {}
    bool IsValid() const { return layer_ != nullptr; }
    const SdfLayerHandle& GetLayer() const { return layer_; }
    // Maps stage times to layer times.
    const SdfLayerOffset& GetLayerOffset() const { return offset_; }
    bool operator==(const UsdEditTarget& o) const { return layer_ == o.layer_ && offset_ == o.offset_; }

private:
    SdfLayerHandle layer_;
    SdfLayerOffset offset_;
};

class UsdStage : public std::enable_shared_from_this<UsdStage> {
public:
    enum InitialLoadSet { LoadAll, LoadNone };
    // Load and Unload calls as rules by path: the rule at a path or its
    // nearest ancestor decides whether a prim's payloads are in; without
    // one, the initial load set does. "Only" loads the prim but not what is
    // below it (an ancestor of a prim loaded on its own).
    enum class LoadRule { All, Only, None };
    struct LoadRules {
        InitialLoadSet initial = LoadAll;
        std::map<SdfPath, LoadRule> rules;
    };

    // Null when the root layer cannot be read; GetOpenError() tells why.
    static UsdStageRefPtr Open(const std::string& filePath, InitialLoadSet load = LoadAll);
    static UsdStageRefPtr Open(const SdfLayerHandle& rootLayer, InitialLoadSet load = LoadAll);
    static UsdStageRefPtr Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer,
                               InitialLoadSet load = LoadAll);
    // Asset paths of the stage resolve under `pathResolverContext`.
    static UsdStageRefPtr Open(const std::string& filePath, const ArResolverContext& pathResolverContext,
                               InitialLoadSet load = LoadAll);
    static UsdStageRefPtr Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer,
                               const ArResolverContext& pathResolverContext, InitialLoadSet load = LoadAll);
    // A stage that loads what one with `rules` (another's GetLoadRules) loads.
    static UsdStageRefPtr Open(const SdfLayerHandle& rootLayer, const SdfLayerHandle& sessionLayer,
                               const ArResolverContext& pathResolverContext, const LoadRules& rules);
    const ArResolverContext& GetPathResolverContext() const { return context_; }
    static UsdStageRefPtr CreateNew(const std::string& identifier, InitialLoadSet load = LoadAll);
    static UsdStageRefPtr CreateInMemory(const std::string& identifier = "tmp.usda", InitialLoadSet load = LoadAll);
    // Why the last Open/CreateNew of this thread returned null.
    static const std::string& GetOpenError();

    ~UsdStage();

    SdfLayerHandle GetRootLayer() const { return root_layer_; }
    SdfLayerHandle GetSessionLayer() const { return session_layer_; }
    // The root layer stack, strongest first.
    SdfLayerHandleVector GetLayerStack(bool includeSessionLayers = true) const;
    // Every layer the stage's composition uses, sorted by identifier.
    SdfLayerHandleVector GetUsedLayers(bool includeClipLayers = true) const;
    bool HasLocalLayer(const SdfLayerHandle& layer) const;
    // A layer of the root layer stack that no other layer stack the stage
    // composes holds (a file both sublayered and referenced is in two): an
    // opinion at a path of it is an opinion of the stage's prim there.
    bool ComposesLayerOnlyLocally(const SdfLayerHandle& layer) const;

    UsdPrim GetPseudoRoot() const;
    UsdPrim GetPrimAtPath(const SdfPath& path) const;
    UsdObject GetObjectAtPath(const SdfPath& path) const;
    UsdProperty GetPropertyAtPath(const SdfPath& path) const;
    UsdAttribute GetAttributeAtPath(const SdfPath& path) const;
    UsdRelationship GetRelationshipAtPath(const SdfPath& path) const;
    UsdPrim GetDefaultPrim() const;
    void SetDefaultPrim(const UsdPrim& prim);
    void ClearDefaultPrim();
    bool HasDefaultPrim() const;

    UsdPrimRange Traverse();
    UsdPrimRange Traverse(const Usd_PrimFlagsPredicate& predicate);
    UsdPrimRange TraverseAll();
    std::vector<UsdPrim> GetPrototypes() const;
    // The instances of the prototype at `prototype` (none when no prototype
    // is there), on the stage and inside prototypes (nested instancing):
    // those on the stage first, then those inside prototypes, each by path.
    // Found among the stage's instances, however many other prims it has.
    std::vector<SdfPath> GetInstancesOfPrototype(const SdfPath& prototype) const;
    // Every prototype's instances, by the prototype's path, each in that order.
    std::map<SdfPath, std::vector<SdfPath>> GetInstancesByPrototype() const;
    PcpErrorVector GetCompositionErrors() const;

    // Stage metadata (the session layer's opinion over the root layer's).
    bool GetMetadata(const TfToken& key, VtValue* value) const;
    bool HasAuthoredMetadata(const TfToken& key) const;
    bool SetMetadata(const TfToken& key, const VtValue& value) const;
    double GetStartTimeCode() const;
    double GetEndTimeCode() const;
    void SetStartTimeCode(double time);
    void SetEndTimeCode(double time);
    bool HasAuthoredTimeCodeRange() const;
    double GetTimeCodesPerSecond() const;
    void SetTimeCodesPerSecond(double value) const;
    double GetFramesPerSecond() const;
    void SetFramesPerSecond(double value) const;
    UsdInterpolationType GetInterpolationType() const { return interpolation_; }
    void SetInterpolationType(UsdInterpolationType type) { interpolation_ = type; }

    // Payload loading: `path` and its descendants.
    void Load(const SdfPath& path = SdfPath::AbsoluteRootPath());
    void Unload(const SdfPath& path = SdfPath::AbsoluteRootPath());
    std::set<SdfPath> GetLoadSet() const;
    LoadRules GetLoadRules() const;

    // Edits: the target must be a layer of the local layer stack; any other
    // is refused and the old one kept.
    const UsdEditTarget& GetEditTarget() const { return edit_target_; }
    bool SetEditTarget(const UsdEditTarget& target);
    UsdEditTarget GetEditTargetForLocalLayer(const SdfLayerHandle& layer) const;

    UsdPrim DefinePrim(const SdfPath& path, const TfToken& typeName = TfToken());
    UsdPrim OverridePrim(const SdfPath& path);
    UsdPrim CreateClassPrim(const SdfPath& path);
    bool RemovePrim(const SdfPath& path);

    void MuteLayer(const std::string& identifier);
    void UnmuteLayer(const std::string& identifier);
    bool IsLayerMuted(const std::string& identifier) const;
    // Readies change processing now rather than at the first edit that
    // changes composition, which would otherwise pay for every prim composed
    // so far: for a stage opened to be edited.
    void PrepareForEdits() const;
    // Writes each dirty file layer of the local layer stack but the session layer.
    bool Save();
    void Reload();

    // The composed stage as one layer: prototypes as Flattened_Prototype_N.
    SdfLayerRefPtr Flatten(bool addSourceFileComment = true) const;
    // False when the file cannot be written; GetExportError() tells why.
    bool Export(const std::string& filename, bool addSourceFileComment = true) const;
    // Why the last Export of this thread returned false (the file and the cause).
    static const std::string& GetExportError();
    bool ExportToString(std::string* result, bool addSourceFileComment = true) const;

    // ---- internal ----
    struct Resolved {
        const Usd_PrimData* data = nullptr;
        bool proxy = false;
        // For instance proxies: prototype prefix -> instance prefix, innermost first.
        std::vector<std::pair<SdfPath, SdfPath>> proxyMap;
        SdfPath ToStage(const SdfPath& p) const;
    };
    Resolved Resolve(const SdfPath& primPath) const;
    const Usd_PrimData* FindData(const SdfPath& stagePath) const;
    // Recomposes when a layer changed in a way that can alter composition
    // since the last composition.
    void Refresh() const;
    PcpCache& GetPcpCache() const { return *cache_; }
    // How often the stage composed itself as a whole, and how often it
    // composed only what changes reached (see recompose_changes).
    struct RecomposeCounts {
        std::uint64_t whole = 0;
        std::uint64_t incremental = 0;
    };
    RecomposeCounts GetRecomposeCounts() const { return recompose_counts_; }
    // The prims change processing composed again in place, each noted by its
    // stage path (children_only where only its children list was read
    // again), with the count it moved the stage to: beside the paths its
    // layers' journals name, these are the prims whose arcs read what an
    // edit changed. A whole composition is noted as such (see SdfEditJournal).
    std::uint64_t GetRecomposedCount() const { return recomposed_.count(); }
    bool GetRecomposedPrimsSince(std::uint64_t since, std::vector<SdfEditedPath>* out) const {
        return recomposed_.edited_since(since, out);
    }
    // The prims whose list of children came out otherwise (a name more or
    // less, or another order) when change processing listed them again, each
    // noted by its stage path, with the count it moved the stage to. A prim
    // listed again whose children came out as they were is not noted: a
    // reader that listed a wide prim's children need not list them again
    // after an edit that only restated them (a new layer's over of the
    // prim). A prim composed afresh is noted too, whatever it lists. Only
    // the stage's own prims are told, not those of a prototype or below an
    // instance, and a whole composition is noted as such.
    std::uint64_t GetChildListChangeCount() const { return children_changed_.count(); }
    bool GetChildListChangesSince(std::uint64_t since, std::vector<SdfEditedPath>* out) const {
        return children_changed_.edited_since(since, out);
    }
    UsdStageWeakPtr WeakThis() const { return const_cast<UsdStage*>(this)->weak_from_this(); }
    // The stage prims outside `path` composed from opinions at or below it
    // (at it alone without `below`) through an arc (an internal reference,
    // an inherit, a specialize), sorted: what an edit there changes besides
    // its own prims.
    std::vector<SdfPath> GetPrimsComposedFrom(const SdfPath& path, bool below = true) const;
    // The prims composed so from any of `paths` (at or below them), and
    // those composed from those in turn, each once, sorted: every prim an
    // edit there changes through arcs.
    std::vector<SdfPath> GetPrimsComposedFromAny(const std::vector<SdfPath>& paths) const;
    // Whether some stage prim is composed through such an arc at all, or
    // shares a prototype.
    bool HasPrimsComposedFromElsewhere() const;
    // Refuses authoring on instance proxies and prototypes (with a message).
    bool CheckEditable(const SdfPath& primPath) const;
    // The spec path in the edit target's layer for a stage path.
    SdfPath EditPath(const SdfPath& stagePath) const { return stagePath; }

private:
    UsdStage() = default;
    void compose() const;
    void populate() const;
    Usd_PrimData* make_prim(const SdfPath& path) const;
    // Composes a prim's own facts from its index (prototypes it makes go to `todo`).
    void fill_prim(Usd_PrimData* data, Usd_PrimData* parent, std::deque<Usd_PrimData*>& todo) const;
    // The next prototype, numbered after those there are, built from
    // `source`, its first instance, under `key` (it goes to `todo`).
    Usd_PrimData* make_prototype(const Usd_PrimData* source, const std::string& key,
                                 std::deque<Usd_PrimData*>& todo) const;
    // What prototype `proto` takes from `source`, the instance it is built
    // from: the index its prims compose from and the facts of its root.
    void build_prototype(Usd_PrimData* proto, const Usd_PrimData* source) const;
    // Gives the instances composing made while `placing_instances_later_`
    // their prototypes, as a walk of the whole stage would: one composed
    // again where a prototype's first instance was, with its arcs, builds
    // that prototype again (its prims are composed afresh), one joins the
    // prototype of its arcs when it comes after that prototype's first
    // instance, and one makes the next prototype when it comes after every
    // prototype's first instance. A prototype whose first instance went is
    // built from the next one a walk meets, kept or new, and goes with its
    // last instance when it is the last prototype. False (the stage left
    // for compose()) otherwise, and when a prototype so built would take
    // another number. Prototypes to compose go to `todo`; those built from
    // another instance, or gone, go to `noted` (by their paths).
    bool place_new_instances(std::deque<Usd_PrimData*>& todo, std::vector<SdfPath>& noted) const;
    // Lists `data`'s children from its index: a child whose name stays, whose
    // index is still the cache's and whom `rebuilt` does not name keeps its
    // prim and everything below it; any other is composed afresh (and added
    // to `created`); a child no longer listed goes with its descendants.
    void list_children(Usd_PrimData* data, const std::set<TfToken>& rebuilt, std::deque<Usd_PrimData*>& todo,
                       std::vector<Usd_PrimData*>* created) const;
    // A child whose spec `layer` made at `parent`'s own site, its name going
    // last in the layer's list there (see note_change).
    struct AppendedChild {
        SdfPath parent;
        SdfLayerRefPtr layer;
        TfToken name;
    };
    // Takes in the children `layer` appended, in the order of `names`, to its
    // list at `data`'s own site, placing them among the children the prim
    // has without listing those again: a wide parent would otherwise pay for
    // all its children at every add below it. Holds when no site of the prim
    // reorders its children, no other site names the new ones, and the
    // layer's name before them is a child no weaker site names (the new ones
    // then follow it in the composed order). False, with nothing changed,
    // otherwise; the new children go to `created`.
    bool append_children(Usd_PrimData* data, const SdfLayerRefPtr& layer, const std::vector<TfToken>& names,
                         std::deque<Usd_PrimData*>& todo, std::vector<Usd_PrimData*>* created) const;
    // Lists the children of each prim of `todo` and of each prim it creates.
    void compose_below(std::deque<Usd_PrimData*> todo) const;
    // The child of `parent` at `path` (composition path `comp`) composed
    // from `index`; null (and nothing kept) when no node of it has a spec.
    Usd_PrimData* make_child(Usd_PrimData* parent, const SdfPath& path, const SdfPath& comp, PcpPrimIndexPtr index,
                             std::deque<Usd_PrimData*>& todo) const;
    // Composes `old` (and what is below it) again in its place among its
    // parent's children, when neither its old index nor its new one reports
    // errors (the parent's list of them stays as it is); false otherwise,
    // with nothing changed.
    bool replace_child(Usd_PrimData* old, std::deque<Usd_PrimData*>& todo) const;
    void drop_subtree(Usd_PrimData* top) const;
    // The one place a prim leaves the stage's records: its entry, its note
    // among the prims with errors and its place among the instances.
    void forget_prim(Usd_PrimData* data) const;
    // Whether the children of `data` that hold instances stand in another
    // order among themselves than before (`kept_at`: each kept child's name
    // and former index, in the new order).
    bool instances_reordered(const Usd_PrimData* data,
                             const std::vector<std::pair<TfToken, std::size_t>>& kept_at) const;
    const PcpErrorVector& composition_errors() const;
    // Composes again only the prims the layers' recorded composition
    // changes can reach; false (the stage left for compose()) for anything
    // it does not handle.
    bool recompose_changes() const;
    // After the load rules changed: composes again the prims whose payloads
    // came or went, with what is below them; false as recompose_changes.
    bool recompose_loads() const;
    // Composes again the prims whose indexes were dropped and lists the
    // children of the prims whose indexes are in `relisted_indexes` again
    // (prototype prims too); a prim given `appended` children and not
    // relisted takes them in place (append_children). False as
    // recompose_changes.
    bool recompose_dropped(const std::vector<SdfPath>& dropped_indexes, const std::vector<SdfPath>& relisted_indexes,
                           const std::vector<AppendedChild>& appended = {}) const;
    // What one recorded change of `layer` reaches: the prims whose indexes
    // it drops (`dropped`) and those whose children lists it touches
    // (`relisted`), or, given `appended`, the child a parent composed at its
    // own site only gains there; false for a change only the whole
    // composition handles.
    bool note_change(const SdfLayerRefPtr& layer, const SdfCompositionChange& change, std::vector<SdfPath>& dropped,
                     std::vector<SdfPath>& relisted, std::vector<AppendedChild>* appended = nullptr) const;
    // A prim spec of `layer` at `path` came or went: the prims listing
    // children where its parent is go into `relisted`.
    void relist_parents(const SdfLayerRefPtr& layer, const SdfPath& path, std::vector<SdfPath>& relisted) const;
    // After a change of sublayers or their offsets (in `changed`), or of
    // the muted layers (`remuted`): computes the layer stacks holding them
    // again in place (the indexes keep pointing at them), and each prim
    // spec of a layer that came, went, changed place or took a new offset
    // in one counts as added there, or removed (against the stacks as they
    // were; a muted layer's content is set aside, not gone), and the prims
    // whose arcs open a layer muted or unmuted compose again. False (the
    // stage left for compose()) when a layer is in a stack twice or
    // relocates take part.
    bool restack(const std::vector<SdfLayerRefPtr>& changed, bool remuted, std::vector<SdfPath>& dropped,
                 std::vector<SdfPath>& relisted) const;
    // Whether a used layer changed how it composes, or the muted set changed,
    // since the counts were noted.
    bool used_layers_changed() const;
    // Takes in layer changes that only added empty overs to prims already
    // composed; false when the stage must recompose.
    bool absorb_new_overs() const;
    // The prim at `path` when it is composed already, outside prototypes and
    // instances, from its own site in the root layer stack, of which some
    // layer already said something: an empty over there leaves its index as
    // it is. Null otherwise.
    const Usd_PrimData* composed_at_own_root_stack_site(const SdfPath& path) const;
    // Whether `layer` is in the root layer stack and in no other stack the
    // stage composes (where an over may be what an arc found missing there).
    bool only_in_root_layer_stack(const SdfLayerRefPtr& layer) const;
    void note_layer_counts() const;
    // An anonymous layer holding the flattening's layer metadata.
    SdfLayerRefPtr flattened_layer_metadata(bool addSourceFileComment) const;

    SdfLayerRefPtr root_layer_;
    SdfLayerRefPtr session_layer_;
    ArResolverContext context_;
    InitialLoadSet load_ = LoadAll;
    std::map<SdfPath, LoadRule> load_rules_;
    static bool load_rule_includes(InitialLoadSet load, const std::map<SdfPath, LoadRule>& rules, const SdfPath& path);
    static void set_load_rule(std::map<SdfPath, LoadRule>& rules, const SdfPath& path, LoadRule rule);
    // Which payloads the cache includes: the load rules as they stand now.
    std::function<bool(const SdfPath&)> payload_predicate() const;
    // Takes in new load rules: the prims they load or unload, or the whole stage.
    void apply_load_rules() const;
    UsdEditTarget edit_target_;
    UsdInterpolationType interpolation_ = UsdInterpolationTypeLinear;

    mutable std::recursive_mutex mutex_;
    mutable std::unique_ptr<PcpCache> cache_;
    mutable std::unordered_map<SdfPath, std::unique_ptr<Usd_PrimData>, SdfPathHash> by_path_;
    mutable std::vector<Usd_PrimData*> prototypes_;
    mutable std::map<std::string, Usd_PrimData*> prototype_by_key_;
    // Set when composing made or dropped an instance or a prototype in a way
    // only the whole composition redoes, or reordered children: prototypes
    // are numbered, and built from their first instance, in the order a walk
    // of the whole stage meets them.
    mutable bool instancing_touched_ = false;
    // Kept prims holding no instance stand in another order since the
    // change began (the instances' order among themselves is kept).
    mutable bool children_reordered_ = false;
    // Every instance, on the stage and inside prototypes: what the walk for
    // a prototype's next instance, for the prims holding instances, and for
    // a prototype's instances looks through instead of every prim.
    mutable std::unordered_set<Usd_PrimData*> instances_;
    // The prims that are or hold an instance, found once a step by
    // instances_reordered.
    mutable std::optional<std::unordered_set<SdfPath, SdfPathHash>> instance_holders_;
    // While change processing composes prims: an instance made is noted in
    // `new_instances_` (path and prototype key) and given its prototype by
    // place_new_instances once every list is read.
    mutable bool placing_instances_later_ = false;
    mutable std::vector<std::pair<SdfPath, std::string>> new_instances_;
    // The prototypes whose first instance went meanwhile.
    mutable std::vector<Usd_PrimData*> sources_dropped_;
    // Built from the prims' childErrors when asked for after a change.
    mutable PcpErrorVector errors_;
    mutable bool errors_current_ = false;
    // The prims whose childErrors hold any (and perhaps some gone since):
    // with none, the errors are the layer stack's own and no walk of every
    // prim builds them.
    mutable std::unordered_set<const Usd_PrimData*> prims_with_errors_;
    mutable RecomposeCounts recompose_counts_;
    mutable SdfEditJournal recomposed_;
    mutable SdfEditJournal children_changed_;
    // While change processing composes in place: the prims whose children
    // list came out otherwise, noted in children_changed_ once it succeeds.
    mutable bool noting_lists_ = false;
    // The prims (as index paths) a layer that left the stack held opinions
    // about but took nothing from the children lists of: noted as listed
    // again, without listing them.
    mutable std::vector<SdfPath> lists_kept_;
    mutable std::vector<SdfPath> lists_changed_;
    mutable std::vector<SdfLayerRefPtr> used_layers_;  // keeps every layer composition reached alive
    mutable std::set<SdfLayerRefPtr> clip_layers_;
    // The value clips (and manifests) each composed layer's specs name, by
    // layer and spec: a composition in place keeps the clips of the layers
    // still used, less those of specs it removed (a clip set edited, or a
    // layer with clips newly reached, composes the stage whole).
    mutable std::map<SdfLayerRefPtr, std::map<SdfPath, std::vector<SdfLayerRefPtr>>> clip_sources_;
    // clip_layers_ from clip_sources_, for the layers in `used`; sources of
    // layers no longer used go.
    void gather_clip_layers(const std::set<SdfLayerRefPtr>& used) const;
    // Composition change count of each used layer (as used_layers_) and the
    // muted set's change count when last composed or found current.
    mutable std::vector<std::uint64_t> used_counts_;
    mutable std::uint64_t muted_count_ = 0;
    mutable std::set<std::string> muted_set_;  // the muted layers at muted_count_
    // The global layer change count when the stage was last found current:
    // reads skip every check while nothing anywhere changed.
    mutable std::atomic<std::uint64_t> seen_changes_{~std::uint64_t(0)};
    // Prim definitions by type and applied schemas, shared by prims alike.
    mutable std::map<std::string, std::unique_ptr<UsdPrimDefinition>> definitions_;
};

}  // namespace tovel::usd

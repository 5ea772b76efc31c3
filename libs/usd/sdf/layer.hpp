#pragma once

// SdfLayer: one layer of scene description, read from or written to one file
// (or anonymous, living in memory only).
//
// Layers are shared: a process-wide registry maps identifiers to the layers
// currently alive, so FindOrOpen returns the layer already open (with any
// unsaved edits) instead of reading the file again. The registry does not
// keep layers alive: a layer lives as long as some SdfLayerRefPtr holds it
// (a stage holds every layer it uses). SdfLayerHandle and the spec handles
// name a layer without holding it, and read false once it is gone.
//
// Every edit goes through this class (spec handles call back into it), so
// the dirty flag is exact: Save writes only a dirty layer, atomically.
// Errors while opening or saving are kept in GetLastError()/thrown as
// std::runtime_error naming the file.
//
// The registry is safe to use from any thread; a layer's content is not
// locked, so edit one layer from one thread at a time.

#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libs/usd/sdf/children_mark.hpp"
#include "libs/usd/sdf/edit_journal.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/tf/ref_ptr.hpp"
#include "libs/usd/tf/weak_ptr.hpp"

namespace tovel::usd {

class SdfLayer;
class SdfFileFormat;
struct SdfTextWriteHooks;
class SdfPrimSpec;
class SdfSpec;
class SdfAttributeSpec;
class SdfRelationshipSpec;
class SdfPropertySpec;
using SdfLayerRefPtr = TfRefPtr<SdfLayer>;
using SdfLayerHandle = TfWeakPtr<SdfLayer>;
using SdfLayerRefPtrVector = std::vector<SdfLayerRefPtr>;
using SdfLayerHandleVector = std::vector<SdfLayerHandle>;
using SdfLayerHandleSet = std::set<SdfLayerHandle>;

// A layer's content as a save would write it, taken so that the file can be
// written on another thread while the layer goes on taking edits (a
// server's background save holds back no edit for the length of a write).
// The copy shares every spec's fields with the layer (copy on write), so
// taking one costs a pass over the specs, not over their values. See
// SdfLayer::TakeSaveImage and SdfLayer::NoteSaveImageWritten.
class SdfLayerSaveImage {
public:
    // False for an image of a clean layer: there is nothing to write.
    [[nodiscard]] bool HasContent() const { return format_ != nullptr; }
    // The layer's file, written atomically; false (GetLastError() says why)
    // when it could not be. `before_replacing`, when given, is handed the
    // written temporary file (synced, as it will be) just before it
    // replaces the layer's, and may call the replacement off by answering
    // false. Writes of one layer's file never interleave, and an image
    // older than the content the file last took (from a newer image or a
    // Save) writes nothing and succeeds: the file already holds newer
    // content.
    bool Write(const std::function<bool(const std::string& written)>& before_replacing = {});
    [[nodiscard]] const std::string& GetPath() const { return path_; }
    [[nodiscard]] const std::string& GetLastError() const { return error_; }

private:
    friend class SdfLayer;
    // What the layer and its images share of its file's writes. The file
    // remembers which of the layer's changes it last took, so a write of
    // older content never replaces newer: counting writes instead would
    // let an image taken while an older one is being written judge itself
    // stale and write nothing.
    class FileWrites {
    public:
        // Runs `write` under the file's lock, unless the file already took
        // a later change of the layer than `change_count`; `wrote` says
        // whether it ran and succeeded. False only when `write` failed.
        bool WriteUnlessNewer(std::uint64_t change_count, const std::function<bool()>& write, bool& wrote);
        // Runs `reread`, which reads the file into the layer and gives the
        // layer's change count after it (none when the read failed), under
        // the file's lock: no write lands between the read and the note
        // that the file holds that change, and an image taken before it
        // writes nothing over what was read.
        bool ReadHolding(const std::function<std::optional<std::uint64_t>()>& reread);

    private:
        std::mutex mutex_;  // held through each write
        bool taken_ = false;
        std::uint64_t taken_change_count_ = 0;
    };
    std::string path_;
    const SdfFileFormat* format_ = nullptr;
    SdfLayerData data_;
    std::uint64_t change_count_ = 0;
    std::shared_ptr<FileWrites> writes_;
    bool written_ = false;
    std::string error_;
};

// One change that can alter how a layer composes, as the layer records it
// for stages to recompose only what it reaches.
struct SdfCompositionChange {
    enum class Kind {
        NewOver,      // a prim spec created without fields (or its specifier set to "over")
        Field,        // `field` of the spec at `path` set or cleared
        SpecAdded,    // a variant set or variant spec created
        SpecRemoved,  // the spec at `path` and everything below it deleted
    };
    Kind kind = Kind::Field;
    SdfPath path;
    TfToken field;
    // A new prim spec whose name went last in its parent's list of children,
    // which did not name it before: a stage can place that one child without
    // reading the whole list again.
    bool appended = false;
};

struct SdfLayerRegistry;

// While one is alive, the layers its thread finds, opens and creates are
// those of a registry of its own, empty at first, not the process's shared
// one: a stage opened meanwhile reads its files afresh and shares no layer
// with stages elsewhere. Layers carry no lock of their own, so a thread that
// only needs to read files while others edit or reload the shared layers of
// the same files opens them here. Scopes nest; layers opened in one stay
// usable after it ends (finding them again does not).
class SdfLayerRegistryScope {
public:
    SdfLayerRegistryScope();
    ~SdfLayerRegistryScope();
    SdfLayerRegistryScope(const SdfLayerRegistryScope&) = delete;
    SdfLayerRegistryScope& operator=(const SdfLayerRegistryScope&) = delete;

private:
    std::shared_ptr<SdfLayerRegistry> outer_;
};

class SdfLayer : public std::enable_shared_from_this<SdfLayer> {
public:
    using FileFormatArguments = std::map<std::string, std::string>;

    // The open layer for `identifier`, or the layer read from it. Returns
    // null when it cannot be found or read; OpenError() tells why.
    static SdfLayerRefPtr FindOrOpen(const std::string& identifier, const FileFormatArguments& args = {});
    // The layer `asset_path` names when authored in `anchor` (sublayers,
    // references, payloads resolve this way).
    static SdfLayerRefPtr FindOrOpenRelativeToLayer(const SdfLayerHandle& anchor, const std::string& asset_path);
    // Like FindOrOpen, but throws std::runtime_error with the reason.
    static SdfLayerRefPtr OpenOrThrow(const std::string& identifier);
    // The open layer for `identifier`, or null.
    static SdfLayerRefPtr Find(const std::string& identifier);
    // A new empty layer that will be saved to `path`; null if a layer with
    // that identifier is already open or the format cannot write.
    static SdfLayerRefPtr CreateNew(const std::string& path);
    // "anon:0x...:tag"; a tag ending in ".usda" (etc.) selects the format.
    static SdfLayerRefPtr CreateAnonymous(const std::string& tag = "");
    // The reason the last FindOrOpen/CreateNew of this thread failed.
    static const std::string& OpenError();
    static SdfLayerHandleSet GetLoadedLayers();

    // Muting is by identifier and applies to layers opened later too: a
    // muted layer reads as empty until unmuted.
    static void AddToMutedLayers(const std::string& identifier);
    static void RemoveFromMutedLayers(const std::string& identifier);
    static bool IsMuted(const std::string& identifier);
    static std::set<std::string> GetMutedLayers();
    // Muted in the registry the layer was opened in.
    bool IsMuted() const;

    // Reloads each dirty-or-changed layer of `layers`; true if all succeeded.
    static bool ReloadLayers(const std::set<SdfLayerHandle>& layers, bool force = false);

    ~SdfLayer();
    SdfLayer(const SdfLayer&) = delete;
    SdfLayer& operator=(const SdfLayer&) = delete;

    const std::string& GetIdentifier() const { return identifier_; }
    // The file (for a package member, "pkg.usdz[member]"); "" for anonymous layers.
    const std::string& GetRealPath() const { return real_path_; }
    std::string GetDisplayName() const;
    bool IsAnonymous() const { return anonymous_; }
    const SdfFileFormat* GetFileFormat() const { return format_; }
    const FileFormatArguments& GetFileFormatArguments() const { return args_; }
    // `asset_path` anchored to this layer: relative paths are taken from the
    // layer's folder (or its folder inside its package).
    std::string ComputeAbsolutePath(const std::string& asset_path) const;
    // `asset` as authored in this layer, with its resolved path filled in
    // ("" when the asset does not exist).
    SdfAssetPath ResolveAssetPath(const SdfAssetPath& asset) const;

    bool IsDirty() const { return dirty_; }
    // Grows with every change of the content (edits, reloads, muting), so a
    // reader can tell whether what it composed from the layer is stale.
    std::uint64_t GetChangeCount() const { return change_count_; }
    // Grows only with changes that can alter how the layer composes: specs
    // of prims and variants created or removed, children lists, arcs,
    // variant selections, the fields that decide a prim's type, kind,
    // activation and instancing, layer-level metadata that composition
    // reads, whole-content replacement, reload and muting. Attribute and
    // relationship edits and prim metadata composition ignores leave it as
    // it is, so a composed stage stays valid across them.
    std::uint64_t GetCompositionChangeCount() const { return composition_change_count_; }
    // Internal: when every composition change after count `since` only added
    // empty "over" prim specs or set a prim's typeName or active, true with
    // (path, field) of each (field empty for a new over; entries may repeat);
    // false when any other change happened or the record of them is gone.
    // A stage checks these against what it composed to avoid recomposing.
    bool GetNewOverSpecsSince(std::uint64_t since, std::vector<std::pair<SdfPath, TfToken>>* changes) const;
    // Internal: every composition change after count `since`, oldest first,
    // appended to `changes`; false when one of them was not recorded (layer
    // metadata, whole-content replacement, reload, muting) or the record of
    // them is gone.
    bool GetCompositionChangesSince(std::uint64_t since, std::vector<SdfCompositionChange>* changes) const;
    // Counts edits of the content, each noted by the path it wrote
    // (see SdfEditJournal): a reader that built something from the layer at
    // one count asks what the edits after it touched.
    std::uint64_t GetEditCount() const { return journal_.count(); }
    bool GetEditedPathsSince(std::uint64_t since, std::vector<SdfEditedPath>* edits) const {
        return journal_.edited_since(since, edits);
    }
    // Grows with every composition change of a layer some stage composes
    // from (see MarkComposedFrom) and every muting change, so a stage can
    // skip the per-layer check when nothing it could use changed. Edits of
    // layers no stage composes from (a flattening's output) leave it alone.
    static std::uint64_t GetGlobalChangeCount();
    // Grows with every change of the muted set.
    static std::uint64_t GetMutedLayersChangeCount();
    // Internal: a stage composes from this layer, so its composition changes
    // count in the global change count from now on (for good: a layer once
    // composed from may be again, and a spare count costs one check).
    // Called before the stage notes the layer's counts.
    void MarkComposedFrom() const { composed_from_.store(true, std::memory_order_release); }
    // Writes a dirty layer to its file (atomically). A clean layer writes
    // nothing and succeeds. False for anonymous layers and write failures;
    // GetLastError() tells why.
    bool Save(bool force = false);
    // What Save would write now, for a caller that writes it without
    // holding the layer: false, with GetLastError(), where Save would fail
    // before writing (an anonymous or muted layer, a format that cannot be
    // written). A clean layer gives an image without content unless `force`.
    bool TakeSaveImage(SdfLayerSaveImage& image, bool force = false) const;
    // After `image`, taken from this layer, was written: the layer is clean
    // again, and its file's time noted, when its content has not changed
    // since the image was taken. A layer edited (or read again) meanwhile
    // keeps what it has, dirty or as its reload left it.
    void NoteSaveImageWritten(const SdfLayerSaveImage& image);
    // Re-reads the file, dropping unsaved edits. Skips an unchanged clean
    // layer unless `force`.
    bool Reload(bool force = false);
    // Whether the layer's file has been written since the layer last read
    // or wrote it: by another program, whose content the layer does not
    // hold. False for an anonymous layer. Safe on any thread.
    bool WrittenSinceRead() const;
    // Writes the layer to another file; the layer's own identity is unchanged.
    bool Export(const std::string& path) const;
    // Internal: writes the layer as text to `path` while `hooks` make it a
    // prim at a time (see SdfTextWriteHooks), so a flattening streams into
    // its file without the whole flattened layer in memory. False (with
    // GetLastError) when the path's format is not text or the write fails;
    // no file is left then.
    bool ExportWhileBuilding(const std::string& path, const SdfTextWriteHooks& hooks);
    // Internal, for such a layer: removes the spec at `path` alone, without
    // touching its parent's children list or specs below it (a prim written
    // out is dropped in constant time).
    void DropWrittenSpec(const SdfPath& path);
    bool ExportToString(std::string* out) const;
    std::string ExportToString() const;
    // Replaces the content with the text-format layer in `text`. On a parse
    // error the layer is unchanged and false is returned.
    bool ImportFromString(const std::string& text);
    // Replaces the content with that of a layer read from `path`.
    bool Import(const std::string& path);
    void TransferContent(const SdfLayerHandle& source);
    void Clear();
    bool IsEmpty() const;
    const std::string& GetLastError() const { return last_error_; }

    // ---- specs ----
    SdfPrimSpec GetPseudoRoot();
    std::vector<SdfPrimSpec> GetRootPrims();
    SdfPrimSpec GetPrimAtPath(const SdfPath& path);
    SdfPropertySpec GetPropertyAtPath(const SdfPath& path);
    SdfAttributeSpec GetAttributeAtPath(const SdfPath& path);
    SdfRelationshipSpec GetRelationshipAtPath(const SdfPath& path);
    SdfSpec GetObjectAtPath(const SdfPath& path);
    // Removes a root prim and everything under it.
    bool RemoveRootPrim(const SdfPrimSpec& prim);

    // ---- raw field access (what the spec handles use) ----
    bool HasSpec(const SdfPath& path) const { return data_.HasSpec(path); }
    SdfSpecType GetSpecType(const SdfPath& path) const { return data_.GetSpecType(path); }
    bool HasField(const SdfPath& path, const TfToken& field) const { return data_.HasField(path, field); }
    VtValue GetField(const SdfPath& path, const TfToken& field) const;
    template <class T>
    T GetFieldAs(const SdfPath& path, const TfToken& field, const T& fallback = T()) const {
        return data_.GetAs<T>(path, field, fallback);
    }
    void SetField(const SdfPath& path, const TfToken& field, const VtValue& value);
    void EraseField(const SdfPath& path, const TfToken& field);
    std::vector<TfToken> ListFields(const SdfPath& path) const { return data_.ListFields(path); }
    // Creates a spec (its parent must exist) and lists it among the parent's children.
    bool CreateSpec(const SdfPath& path, SdfSpecType type);
    // Deletes a spec, its descendants, and its entry in the parent's children.
    bool DeleteSpec(const SdfPath& path);
    const SdfLayerData& GetData() const { return data_; }
    // The content whether or not the layer is muted: a muted layer's is set
    // aside until it is unmuted, which is what a stage that composed it
    // needs to know what muting took away.
    const SdfLayerData& GetContentEvenIfMuted() const { return muted_data_ ? *muted_data_ : data_; }
    // Replaces the whole content (readers use this); marks the layer dirty.
    void SetData(SdfLayerData data);

    std::set<double> ListTimeSamplesForPath(const SdfPath& path) const;
    bool QueryTimeSample(const SdfPath& path, double time, VtValue* value) const;

    // ---- layer metadata ----
    std::vector<std::string> GetSubLayerPaths() const;
    void SetSubLayerPaths(const std::vector<std::string>& paths);
    void InsertSubLayerPath(const std::string& path, int index = -1);
    void RemoveSubLayerPath(int index);
    std::vector<SdfLayerOffset> GetSubLayerOffsets() const;
    SdfLayerOffset GetSubLayerOffset(int index) const;
    void SetSubLayerOffset(const SdfLayerOffset& offset, int index);

    TfToken GetDefaultPrim() const;
    void SetDefaultPrim(const TfToken& name);
    bool HasDefaultPrim() const;
    void ClearDefaultPrim();
    VtDictionary GetCustomLayerData() const;
    void SetCustomLayerData(const VtDictionary& data);
    std::string GetDocumentation() const;
    void SetDocumentation(const std::string& text);
    std::string GetComment() const;
    void SetComment(const std::string& text);
    // The authored timeCodesPerSecond; else the authored framesPerSecond
    // (a layer that only says its frame rate counts time in frames); else 24.
    double GetTimeCodesPerSecond() const;
    void SetTimeCodesPerSecond(double value);
    bool HasTimeCodesPerSecond() const;
    double GetFramesPerSecond() const;  // 24 when unauthored
    bool HasFramesPerSecond() const;
    double GetStartTimeCode() const;
    double GetEndTimeCode() const;
    bool HasStartTimeCode() const;
    bool HasEndTimeCode() const;
    void SetStartTimeCode(double value);
    void SetEndTimeCode(double value);
    SdfRelocates GetRelocates() const;
    void SetRelocates(const SdfRelocates& relocates);
    bool HasRelocates() const;

    // Every asset path the layer names for composition: sublayers,
    // references and payloads, as authored.
    std::set<std::string> GetExternalReferences() const;
    std::set<std::string> GetCompositionAssetDependencies() const { return GetExternalReferences(); }

    // Internal: the format the layer was read with / is written with.
    struct Access;

private:
    friend class SdfChildrenMark;

    SdfLayer() = default;
    void init_pseudo_root();
    // Hands the marks on the list `field` of `path` (every list of `path`
    // when null, and of the specs below it with `below`) the list as it
    // stands, right before a change other than an append.
    void hand_over_marked(const SdfPath& path, const TfToken* field, bool below = false);
    // The same for every mark, before the content is replaced whole.
    void hand_over_all_marked();
    void mark_dirty() { dirty_ = true; bump(); }
    // Takes `data` as the content. For a layer a stage composes from, what
    // composes differently is recorded as the edits making it would have
    // been, so the stage composes again only what changed.
    void replace_data(SdfLayerData data);
    // An edit of `field` at `path`: a value edit or a composition one.
    void mark_field_dirty(const SdfPath& path, const TfToken& field);
    // A spec of `type` at `path` created or deleted.
    void mark_spec_dirty(const SdfPath& path, SdfSpecType type, bool created);
    void mark_prim_spec_created(const SdfPath& path, bool appended);
    void bump();
    // Every edit of the content is journalled once it is made, so that a
    // reader that takes the edit count finds what it counts written. A layer
    // no stage composes from keeps no journal (a flattening's output, a
    // cook's layers): nothing reads it.
    void journal_edit(const SdfPath& path, bool children_only = false);
    void journal_whole_edit();
    void note_composition_change();
    static bool read_from(const SdfFileFormat* format, const std::string& resolved, SdfLayerData& out,
                          std::string& error);
    bool write_file(const std::string& path, const SdfFileFormat* format, std::string& error) const;
    // Whether a save can be made (false, with last_error_, where it fails
    // before writing), and whether it has anything to `write`.
    bool save_checked(bool force, bool& write) const;
    static SdfLayerRefPtr register_layer(SdfLayerRefPtr layer);
    static SdfLayerRefPtr make_layer(const std::string& identifier, const std::string& real_path,
                                     const SdfFileFormat* format);
    void set_sublayers(const std::vector<std::string>& paths, std::vector<SdfLayerOffset> offsets);

    std::shared_ptr<SdfLayerRegistry> registry_;  // the one it was opened in
    std::string identifier_;
    std::string real_path_;
    std::string anchor_;  // what relative asset paths are anchored to
    bool anonymous_ = false;
    bool dirty_ = false;
    const SdfFileFormat* format_ = nullptr;
    FileFormatArguments args_;
    SdfLayerData data_;
    // Content set aside while the layer is muted.
    std::optional<SdfLayerData> muted_data_;
    bool muted_dirty_ = false;
    // Read by WrittenSinceRead on any thread while a save or reload sets it.
    std::atomic<std::int64_t> file_mtime_{0};
    std::shared_ptr<SdfLayerSaveImage::FileWrites> file_writes_ = std::make_shared<SdfLayerSaveImage::FileWrites>();
    std::uint64_t change_count_ = 0;
    std::uint64_t composition_change_count_ = 0;
    mutable std::atomic<bool> composed_from_{false};
    // Composition changes by the composition count they moved to; every
    // change up to changes_floor_ is unknown.
    struct RecordedChange {
        std::uint64_t count;
        SdfCompositionChange change;
    };
    std::vector<RecordedChange> changes_;
    std::uint64_t changes_floor_ = 0;
    void record_change(SdfCompositionChange::Kind kind, const SdfPath& path, const TfToken& field = TfToken(),
                       bool appended = false);
    mutable std::string last_error_;
    SdfEditJournal journal_;
    // The marks (see SdfChildrenMark) only appends have reached so far.
    // Taking a mark reads the layer, and the layers several stages compose
    // (a sublayer two scenes share) are read from several threads at once:
    // the list has a lock of its own, and a count an edit reads first.
    std::vector<std::shared_ptr<SdfChildrenMarkState>> marks_;
    std::mutex marks_mutex_;
    std::atomic<std::size_t> mark_count_{0};
};

}  // namespace tovel::usd

// The spec handles the layer hands out, so one include gives the whole API.
#include "libs/usd/sdf/spec.hpp"

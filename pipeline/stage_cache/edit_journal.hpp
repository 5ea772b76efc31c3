#pragma once

// EditJournal: what an authoring operation needs to take back everything it
// did when a later step refuses or a save fails. Before its first write to a
// place the operation records that place's prior state (a prim subtree of a
// layer, a layer's own metadata, a file, the process-wide muted list); the
// record is of what is touched, never a copy of a whole layer. roll_back
// restores the records newest first, so where two records overlap the older
// (more original) one has the last word.
//
// Recording must come before the write it guards: a place written before it
// is recorded cannot be restored.

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/marked_spec.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovel {

class EditJournal {
public:
    EditJournal() = default;
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // The subtree at `path` in `layer` (absent or not) and the spec that lists
    // it. When `path`'s parents have no spec yet, the subtree recorded is that
    // of the highest missing one, since the write will create them.
    void record_prim(const usd::SdfLayerHandle& layer, const usd::SdfPath& path);
    // The fields and children lists of the spec at `path` alone, not what
    // lies below it: for a write that sets values there and may add
    // children (each recorded with record_prim), where a subtree's record
    // would copy every spec below a wide parent.
    void record_spec_fields(const usd::SdfLayerHandle& layer, const usd::SdfPath& path);
    // The layer's own metadata: sublayers, custom layer data, default prim,
    // the order of its root prims.
    void record_layer_metadata(const usd::SdfLayerHandle& layer);
    // The file's bytes, or that it did not exist (a rollback then removes it).
    void record_file(const std::filesystem::path& file);
    // The process-wide muted-layer list.
    void record_muted_layers();

    // Records the layer's file, then saves the layer. A failed save leaves
    // the file as it was (saves are atomic). Under DeferredLayerSaves the
    // file is neither read nor written: the caller's later save covers it.
    [[nodiscard]] bool save(const usd::SdfLayerHandle& layer);

    // What the places recorded in `layer` hold now, as one place-image record
    // (see place_images); none when nothing was recorded there or a place
    // cannot be written as one.
    [[nodiscard]] std::optional<std::string> places_record(const usd::SdfLayerHandle& layer) const;
    // Whether `layer` was clean when this journal first met it.
    [[nodiscard]] bool was_clean(const usd::SdfLayerHandle& layer) const;

    // Restores every record, newest first, and forgets them.
    void roll_back();
    // Puts the recorded prims and layer metadata back, newest first, and
    // keeps the records; layers stay dirty (nothing is read from disk), so
    // the caller saves them. For histories: what was recorded before an edit
    // brings the places it touched back to their text of that moment.
    void restore_specs() const;
    // What the records hold, roughly, in bytes (paths, fields and values).
    [[nodiscard]] std::size_t recorded_bytes() const;
    // Forgets the records: the operation succeeded.
    void commit();
    // Takes over `later`'s records as made after this journal's own (a
    // layer keeps the state this journal first met it in); `later` is left
    // empty.
    void append(EditJournal&& later);
    // Nothing recorded yet.
    [[nodiscard]] bool empty() const { return entries_.empty() && layers_.empty(); }

private:
    struct SpecRecord {
        usd::SdfPath path;
        usd::SdfSpecData data;
    };
    // The spec that lists a recorded subtree: its wide children lists are
    // marked, not held, so that the operation's appends (a child added under
    // a parent of thousands) copy nothing.
    struct ListerRecord {
        usd::SdfPath path;
        MarkedSpec spec;
    };
    struct Entry {
        enum class Kind { Subtree, Spec, File, Muted } kind;
        usd::SdfLayerHandle layer;
        usd::SdfPath path;
        std::vector<SpecRecord> specs;  // Subtree: every spec at or below `path`
        std::filesystem::path file;
        std::optional<std::vector<std::byte>> bytes;
        std::set<std::string> muted;
        std::optional<ListerRecord> lister;  // Spec: the one spec, if there was one
    };
    struct LayerState {
        usd::SdfLayerHandle layer;
        bool was_dirty = false;
    };

    void note_layer(const usd::SdfLayerHandle& layer);
    [[nodiscard]] std::optional<usd::SdfSpecData> recorded_spec(const usd::SdfLayerHandle& layer,
                                                                const usd::SdfPath& path) const;
    // Creates `path` and its ancestors where the layer lacks them and this
    // journal has their record.
    void restore_missing_specs(const usd::SdfLayerHandle& layer, const usd::SdfPath& path) const;
    void record_spec(const usd::SdfLayerHandle& layer, const usd::SdfPath& path);
    static void restore_spec(const usd::SdfLayerHandle& layer, const usd::SdfPath& path,
                             const std::optional<ListerRecord>& lister);
    static void restore_subtree(const usd::SdfLayerHandle& layer, const usd::SdfPath& path,
                                const std::vector<SpecRecord>& specs);

    std::vector<Entry> entries_;
    std::vector<LayerState> layers_;
};

}  // namespace tovel

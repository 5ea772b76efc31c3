/*
 * Keeps what specs, subtrees, files and the muted-layer set held before an operation, so that the
 * operation can be undone. A caller records a place before changing it; entries lie in call order,
 * beside the dirty state of each layer as first noted. Undoing walks the entries backwards, so the
 * oldest record of a place has the last word. `roll_back` puts back every kind of entry and
 * empties the journal, while `restore_specs` puts back specs alone and keeps the entries for
 * another run. `commit` drops the records and lets the edits stand.
 */
#include "pipeline/stage_cache/edit_journal.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_subtree.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_cache/place_images.hpp"
#include "pipeline/stage_cache/recorded_field_bytes.hpp"

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>

namespace tovel {

using usd::SdfLayerHandle;
using usd::SdfPath;

// Only the first call for a layer counts, so the flag tells whether the layer was dirty before the
// operation. It must therefore run before the layer's first edit.
void EditJournal::note_layer(const SdfLayerHandle& layer) {
    for (const LayerState& state : layers_) {
        if (state.layer == layer) return;
    }
    layers_.push_back({layer, layer->IsDirty()});
}

void EditJournal::record_spec(const SdfLayerHandle& layer, const SdfPath& path) {
    Entry entry{Entry::Kind::Spec, layer, path, {}, {}, {}, {}, {}};
    // A missing spec still gets an entry, with no lister: `restore_spec` passes over it, and
    // `places_record` hands it on with a null `before`.
    if (const usd::SdfSpecData* spec = layer->GetData().GetSpec(path)) {
        entry.lister = ListerRecord{path, MarkedSpec::take(layer, path, *spec)};
    }
    entries_.push_back(std::move(entry));
}

void EditJournal::record_prim(const SdfLayerHandle& layer, const SdfPath& path) {
    if (!layer || path.IsEmpty() || path.IsAbsoluteRootPath()) return;
    note_layer(layer);
    SdfPath top = path;
    // Climbs to the highest ancestor that does not exist yet, since the edit may create those too.
    // Recording /A/B/C when only /A exists ends with `top` at /A/B, so undoing removes /A/B and
    // not just /A/B/C.
    while (!top.GetParentPath().IsAbsoluteRootPath() && !top.GetParentPath().IsEmpty() &&
           !layer->HasSpec(top.GetParentPath())) {
        top = top.GetParentPath();
    }
    // The parent is recorded before the subtree, so the backwards walk restores it after the
    // subtree. Its recorded children lists then settle the order that deleting and creating specs
    // may have changed.
    record_spec(layer, top.GetParentPath());
    Entry entry{Entry::Kind::Subtree, layer, top, {}, {}, {}, {}, {}};
    for (const auto& [spec_path, spec] : subtree_specs(layer->GetData(), top)) entry.specs.push_back({spec_path, *spec});
    // Parents before children, so each spec's parent exists when it is made.
    std::stable_sort(entry.specs.begin(), entry.specs.end(), [](const SpecRecord& a, const SpecRecord& b) {
        return a.path.GetPathElementCount() < b.path.GetPathElementCount();
    });
    entries_.push_back(std::move(entry));
}

// A missing spec leaves no entry here, so this cannot undo the creation of one; `record_prim` does
// that.
void EditJournal::record_spec_fields(const SdfLayerHandle& layer, const SdfPath& path) {
    if (!layer || path.IsEmpty() || !layer->HasSpec(path)) return;
    note_layer(layer);
    record_spec(layer, path);
}

void EditJournal::record_layer_metadata(const SdfLayerHandle& layer) {
    if (!layer) return;
    note_layer(layer);
    // Layer metadata is held as fields of the spec at the root path.
    record_spec(layer, SdfPath::AbsoluteRootPath());
}

void EditJournal::record_file(const std::filesystem::path& file) {
    // An entry that keeps no bytes tells `roll_back` to remove the file.
    Entry entry{Entry::Kind::File, {}, {}, {}, file, {}, {}, {}};
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        entry.bytes = read_file_bytes(file);
        // A file that exists but cannot be read is not recorded as absent:
        // a rollback must never delete what it could not read.
        if (!entry.bytes) return;
    }
    entries_.push_back(std::move(entry));
}

void EditJournal::record_muted_layers() {
    Entry entry{Entry::Kind::Muted, {}, {}, {}, {}, {}, usd::SdfLayer::GetMutedLayers(), {}};
    entries_.push_back(std::move(entry));
}

bool EditJournal::save(const SdfLayerHandle& layer) {
    if (!layer) return false;
    // The dirty flag and the file's bytes both have to be taken before `save_layer` runs, as it
    // may change either.
    note_layer(layer);
    if (!DeferredLayerSaves::active() && !layer->GetRealPath().empty()) {
        record_file(layer->GetRealPath());
        // The save drops the layer's edit log: a rollback of the file brings
        // it back, with its records.
        record_file(layer_edit_log_file(layer->GetRealPath()));
    }
    return save_layer(layer);
}

std::optional<std::string> EditJournal::places_record(const SdfLayerHandle& layer) const {
    std::vector<RecordedPlace> places;
    // The lists of marked specs as what the operation changed of them; a
    // deque keeps each where the places point.
    std::deque<std::vector<std::pair<usd::TfToken, ChildrenChange>>> lists;
    for (const Entry& entry : entries_) {
        // The muted set belongs to no place in a layer, so an operation that touched it gets no
        // record of places at all.
        if (entry.kind == Entry::Kind::Muted) return std::nullopt;
        if (entry.layer != layer || (entry.kind != Entry::Kind::Subtree && entry.kind != Entry::Kind::Spec)) continue;
        const RecordedPlace::Kind kind =
            entry.kind == Entry::Kind::Subtree ? RecordedPlace::Kind::Subtree : RecordedPlace::Kind::Spec;
        // The first record of a place is what it held before the operation.
        const bool seen = std::any_of(places.begin(), places.end(), [&](const RecordedPlace& place) {
            // The kind counts as well as the path: one path can be recorded both as a lone spec
            // and as a subtree, and both are kept.
            return place.kind == kind && place.path == entry.path;
        });
        if (seen) continue;
        const usd::SdfSpecData* before = nullptr;
        for (const SpecRecord& spec : entry.specs) {
            if (spec.path == entry.path) before = &spec.data;
        }
        const std::vector<std::pair<usd::TfToken, ChildrenChange>>* changes = nullptr;
        if (entry.lister) {
            before = &entry.lister->spec.fields();
            if (entry.lister->spec.marked()) {
                // Compares the record with the spec as the layer holds it now, so this has to be
                // called while the layer still shows what the operation left.
                changes = &lists.emplace_back(entry.lister->spec.list_changes(layer->GetData().GetSpec(entry.path)));
            }
        }
        places.push_back({kind, entry.path, before, changes});
    }
    if (places.empty()) return std::nullopt;
    return place_image_record(layer, places);
}

// Also false for a layer the journal never noted.
bool EditJournal::was_clean(const SdfLayerHandle& layer) const {
    for (const LayerState& state : layers_) {
        if (state.layer == layer) return !state.was_dirty;
    }
    return false;
}

// Never creates the spec: when it is gone, nothing happens. `restore_specs` brings it back first
// where a record allows.
void EditJournal::restore_spec(const SdfLayerHandle& layer, const SdfPath& path,
                               const std::optional<ListerRecord>& lister) {
    if (!lister || !layer->HasSpec(path)) return;
    lay_spec_fields(layer, path, lister->spec.whole(layer->GetData().GetSpec(path)));
}

void EditJournal::restore_subtree(const SdfLayerHandle& layer, const SdfPath& path,
                                  const std::vector<SpecRecord>& specs) {
    // The same specs as recorded: their fields are put back in place, and
    // the layer's namespace does not change at all.
    const std::size_t now = subtree_specs(layer->GetData(), path).size();
    // Equal counts alone prove nothing: with /A and /A/B recorded and /A and /A/C there now, both
    // are 2, but /A/B is missing and the subtree is rebuilt. Two empty sides count as the same,
    // and nothing is done.
    const bool same_specs = now == specs.size() && std::all_of(specs.begin(), specs.end(), [&](const SpecRecord& record) {
                                const usd::SdfSpecData* current = layer->GetData().GetSpec(record.path);
                                return current != nullptr && current->type() == record.data.type();
                            });
    if (same_specs) {
        for (const SpecRecord& record : specs) lay_spec_fields(layer, record.path, record.data);
        return;
    }
    // Takes away whatever the operation added below as well. When nothing was recorded the loop
    // after it has no work, and the deletion is the whole restore.
    if (layer->HasSpec(path)) layer->DeleteSpec(path);
    for (const SpecRecord& record : specs) {
        // A spec whose parent could not be made is left out, and so are those below it. The top is
        // exempt, as its parent is not part of this record.
        if (record.path != path && !layer->HasSpec(record.path.GetParentPath())) continue;
        if (!layer->HasSpec(record.path)) {
            // Variant specs hang off their set, not their path parent; the
            // raw spec is put back and the children fields restored below
            // list it again.
            if (!layer->CreateSpec(record.path, record.data.type())) continue;
        }
        // SetField only overwrites the recorded fields, so any other field the spec holds has to
        // be erased first.
        for (const usd::TfToken& field : layer->ListFields(record.path)) layer->EraseField(record.path, field);
        for (const auto& [field, value] : record.data.fields) layer->SetField(record.path, field, value);
    }
}

void EditJournal::roll_back() {
    // Newest first: if a field was 1 when first recorded and 2 when recorded again, the walk sets
    // 2 and then 1.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        switch (entry->kind) {
            case Entry::Kind::Subtree:
                if (entry->layer) restore_subtree(entry->layer, entry->path, entry->specs);
                break;
            case Entry::Kind::Spec:
                if (entry->layer) restore_spec(entry->layer, entry->path, entry->lister);
                break;
            case Entry::Kind::File: {
                std::error_code error;
                if (entry->bytes) {
                    (void)write_file_atomically(entry->file, *entry->bytes);
                } else {
                    // Given `error`, the call does not throw when the removal fails, so the rest
                    // of the rollback still runs.
                    std::filesystem::remove(entry->file, error);
                }
                break;
            }
            case Entry::Kind::Muted: {
                // Changes only the difference. With {a, b} recorded and {b, c} muted now, c is
                // unmuted, a is muted and b is left alone.
                const std::set<std::string> now = usd::SdfLayer::GetMutedLayers();
                for (const std::string& name : now) {
                    if (!entry->muted.contains(name)) usd::SdfLayer::RemoveFromMutedLayers(name);
                }
                for (const std::string& name : entry->muted) {
                    if (!now.contains(name)) usd::SdfLayer::AddToMutedLayers(name);
                }
                break;
            }
        }
    }
    // A layer that was clean matches its (restored) file again: reading it
    // back also clears the dirty flag the restore left.
    for (const LayerState& state : layers_) {
        // Needs the loop above to be finished, because reloading reads the file that a File entry
        // may just have put back.
        if (state.layer && !state.was_dirty && !state.layer->GetRealPath().empty()) state.layer->Reload(true);
        // A dirty layer's logged edits lie on its restored file again.
        if (state.layer && state.was_dirty) restamp_layer_edits(state.layer);
    }
    // The records are spent, so a second rollback does nothing.
    commit();
}

// Searches oldest first, so the answer is the earliest recorded state of the spec. Entries that
// found no spec there are passed over.
std::optional<usd::SdfSpecData> EditJournal::recorded_spec(const SdfLayerHandle& layer, const SdfPath& path) const {
    for (const Entry& entry : entries_) {
        if (entry.layer != layer || (entry.kind != Entry::Kind::Spec && entry.kind != Entry::Kind::Subtree)) continue;
        if (entry.lister && entry.lister->path == path) {
            return entry.lister->spec.whole(layer->GetData().GetSpec(path));
        }
        for (const SpecRecord& record : entry.specs) {
            if (record.path == path) return record.data;
        }
    }
    return std::nullopt;
}

void EditJournal::restore_missing_specs(const SdfLayerHandle& layer, const SdfPath& path) const {
    // Unlike a rollback, a history restore may run after these were taken
    // away (an undo deleted the over it had created): they come back from
    // their records, highest first.
    std::vector<SdfPath> missing;
    // For /A/B/C with only /A present this collects /A/B/C and then /A/B; the loop below reads
    // them in reverse, so each parent exists before its child.
    for (SdfPath parent = path; !parent.IsEmpty() && !parent.IsAbsoluteRootPath() &&
                                                !layer->HasSpec(parent);
         parent = parent.GetParentPath()) {
        missing.push_back(parent);
    }
    for (auto parent = missing.rbegin(); parent != missing.rend(); ++parent) {
        const std::optional<usd::SdfSpecData> data = recorded_spec(layer, *parent);
        // Stops at the first spec that has no record or cannot be made, since those after it lie
        // below it.
        if (!data || !layer->CreateSpec(*parent, data->type())) return;
        for (const auto& [field, value] : data->fields) layer->SetField(*parent, field, value);
    }
}

// Unlike `roll_back`, leaves files, the muted set and dirty flags to the caller and keeps the
// entries, so it can run more than once.
void EditJournal::restore_specs() const {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (!entry->layer) continue;
        if (entry->kind == Entry::Kind::Subtree) {
            // An empty record means the subtree did not exist, so there is nothing that would need
            // its ancestors back.
            if (!entry->specs.empty()) restore_missing_specs(entry->layer, entry->path.GetParentPath());
            restore_subtree(entry->layer, entry->path, entry->specs);
        }
        if (entry->kind == Entry::Kind::Spec) {
            if (entry->lister) restore_missing_specs(entry->layer, entry->path);
            restore_spec(entry->layer, entry->path, entry->lister);
        }
    }
}

// An estimate: field names, muted layer names and the noted layers are not counted.
std::size_t EditJournal::recorded_bytes() const {
    std::size_t bytes = sizeof(EditJournal);
    for (const Entry& entry : entries_) {
        bytes += sizeof(Entry) + entry.path.GetString().size();
        if (entry.bytes) bytes += entry.bytes->size();
        for (const SpecRecord& spec : entry.specs) {
            bytes += sizeof(SpecRecord) + spec.path.GetString().size();
            for (const auto& [field, value] : spec.data.fields) bytes += recorded_field_bytes(value);
        }
        if (entry.lister) {
            bytes += sizeof(ListerRecord) + entry.lister->path.GetString().size();
            for (const auto& [field, value] : entry.lister->spec.fields().fields) bytes += recorded_field_bytes(value);
        }
    }
    return bytes;
}

void EditJournal::commit() {
    entries_.clear();
    layers_.clear();
}

// The later entries go behind these, so the backwards walk undoes them first. For a layer both
// journals noted, the dirty state held here stays because it is the older one: clean here and
// dirty in `later` remains clean.
void EditJournal::append(EditJournal&& later) {
    for (Entry& entry : later.entries_) entries_.push_back(std::move(entry));
    for (const LayerState& state : later.layers_) {
        const bool known = std::any_of(layers_.begin(), layers_.end(),
                                       [&](const LayerState& mine) { return mine.layer == state.layer; });
        if (!known) layers_.push_back(state);
    }
    // Its entries have been moved from, so `later` is emptied and has nothing left to roll back.
    later.commit();
}

}  // namespace tovel

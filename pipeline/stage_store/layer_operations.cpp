#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/layer_cycles.hpp"
#include "pipeline/stage_store/layer_files.hpp"
#include "pipeline/stage_store/layer_text.hpp"
#include "pipeline/stage_store/merge_into_lower.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/prim_writes.hpp"
#include "pipeline/stage_store/sublayer_entries.hpp"

#include <cctype>
#include <limits>
#include <set>
#include <system_error>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;
using usd::SdfPath;
using Kind = LayerOperation::Kind;

namespace {

std::vector<SdfPath> root_prim_paths(const SdfLayerHandle& layer) {
    std::vector<SdfPath> paths;
    for (const usd::SdfPrimSpec& prim : layer->GetRootPrims()) {
        if (prim) paths.push_back(prim.GetPath());
    }
    return paths;
}

// Runs the shared steps of one layer operation on a scene.
class LayerOperationRun {
public:
    LayerOperationRun(const std::string& scene, const LayerOperation& operation)
        : frame_(scene, std::nullopt), operation_(operation) {}

    bool run() {
        if (!frame_.ready() || !load_root()) return false;
        if (operation_.kind == Kind::MergeDown && !prepare_merge()) return false;
        // The stack is about to change: a layer taken out of it, merged or
        // cleared must not hold edits in its log only, where no open of
        // the scene would find them. The files get them first.
        for (const SdfLayerHandle& layer : frame_.stage->GetLayerStack(false)) {
            if (!flush_layer_edits(layer)) return false;
        }
        switch (operation_.kind) {
            case Kind::Add: return add();
            case Kind::Remove: return remove();
            case Kind::Move: return move();
            case Kind::Mute: return mute();
            case Kind::SetActive: return find_sublayer_entry(root_, sublayers_, operation_.identifier).has_value();
            case Kind::Clear: return clear();
            case Kind::MergeDown: return merge_down();
            case Kind::Import: return import_new_layer();
            default: return false;
        }
    }

private:
    bool load_root() {
        root_ = layer_operation_root_layer(frame_.stage).lock();
        if (!root_) return false;
        sublayers_ = root_->GetSubLayerPaths();
        offsets_ = root_->GetSubLayerOffsets();
        offsets_.resize(sublayers_.size());
        return true;
    }

    // The list as edited, each layer with the time offset it was listed
    // with (a new one with none).
    void insert_sublayer(std::size_t at, std::string path, const usd::SdfLayerOffset& offset = {}) {
        sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(at), std::move(path));
        offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at), offset);
    }
    std::pair<std::string, usd::SdfLayerOffset> erase_sublayer(std::size_t at) {
        std::pair<std::string, usd::SdfLayerOffset> erased{std::move(sublayers_[at]), offsets_[at]};
        sublayers_.erase(sublayers_.begin() + static_cast<std::ptrdiff_t>(at));
        offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(at));
        return erased;
    }
    void swap_sublayers(std::size_t a, std::size_t b) {
        std::swap(sublayers_[a], sublayers_[b]);
        std::swap(offsets_[a], offsets_[b]);
    }
    void write_sublayers() {
        root_->SetSubLayerPaths(sublayers_);
        for (std::size_t i = 0; i < offsets_.size(); ++i) {
            if (!(root_->GetSubLayerOffset(static_cast<int>(i)) == offsets_[i])) {
                root_->SetSubLayerOffset(offsets_[i], static_cast<int>(i));
            }
        }
    }

    // Saves the root with the new list (and what else was recorded). The
    // cached stage stays: it takes a new list of sublayers, or a new set of
    // muted layers, as a change of its stack.
    bool commit_sublayers() {
        frame_.journal.record_layer_metadata(root_);
        write_sublayers();
        return commit({});
    }
    bool commit(std::vector<SdfLayerHandle> saved_first) {
        saved_first.push_back(root_);
        return frame_.finish_saving(saved_first);
    }

    // Moves the root's own prims into Layers/base.usda (listed weakest) when
    // the root still holds the whole scene, as layered editing needs.
    bool prepare_layer_stack() {
        if (!root_content_requires_layer_stack_initialization(root_)) return true;
        if (!operation_.move_root_content_to_base_layer) return false;
        const fs::path base_path = layer_directory(root_, frame_.scene) / "base.usda";
        std::error_code error;
        if (fs::exists(fs::symlink_status(base_path, error))) return false;
        fs::create_directories(base_path.parent_path(), error);
        if (error) return false;
        frame_.journal.record_file(base_path);
        const std::vector<SdfPath> prims = root_prim_paths(root_);
        const SdfLayerRefPtr base = SdfLayer::CreateNew(base_path.string());
        if (!base) return false;
        if (root_->HasDefaultPrim()) base->SetDefaultPrim(root_->GetDefaultPrim());
        // The moved samples are read at the rate they were written at.
        const SdfPath pseudo_root = SdfPath::AbsoluteRootPath();
        for (const usd::TfToken& rate : {usd::SdfFieldKeys().TimeCodesPerSecond, usd::SdfFieldKeys().FramesPerSecond}) {
            if (root_->HasField(pseudo_root, rate)) {
                base->SetField(pseudo_root, rate, root_->GetField(pseudo_root, rate));
            }
        }
        for (const SdfPath& path : prims) {
            if (!usd::SdfCopySpec(root_, path, base, path)) return false;
        }
        // The base layer sits in the layer folder: its paths are read from there.
        rebase_asset_paths(base, layer_folder(root_), layer_folder(base));
        if (!frame_.journal.save(base)) return false;
        frame_.journal.record_layer_metadata(root_);
        for (const SdfPath& path : prims) {
            frame_.journal.record_prim(root_, path);
            root_->RemoveRootPrim(root_->GetPrimAtPath(path));
        }
        insert_sublayer(sublayers_.size(), layer_relative_layer_path(root_, frame_.scene, base_path));
        write_sublayers();
        if (!frame_.journal.save(root_)) return false;
        invalidate_editable_stage_cache(frame_.scene);
        frame_.stage = editable_stage_for_scene(frame_.scene);
        return frame_.stage && load_root();
    }

    // A new layer file in the layer folder, recorded so that a rollback
    // deletes it; `content` (when given) is its content.
    SdfLayerRefPtr create_layer_file(const fs::path& path, const SdfLayerRefPtr& content) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) return {};
        frame_.journal.record_file(path);
        SdfLayerRefPtr layer = SdfLayer::CreateNew(path.string());
        if (!layer) return {};
        if (content) layer->TransferContent(content);
        return frame_.journal.save(layer) ? layer : SdfLayerRefPtr();
    }

    bool add() {
        if (!prepare_layer_stack()) return frame_.fail();
        const fs::path path = unique_layer_file_path(root_, frame_.scene, operation_.name);
        if (!create_layer_file(path, {})) return frame_.fail();
        insert_sublayer(0, layer_relative_layer_path(root_, frame_.scene, path));
        return commit_sublayers();
    }

    bool remove() {
        const std::optional<SublayerEntry> entry = find_sublayer_entry(root_, sublayers_, operation_.identifier);
        if (!entry) return false;
        std::set<std::string> muted = muted_layers_from_root(root_);
        muted.erase(operation_.identifier);
        muted.erase(entry->authored);
        muted.erase(entry->resolved);
        if (const SdfLayerRefPtr layer = layer_for_identifier(frame_.stage, operation_.identifier)) {
            muted.erase(layer->GetIdentifier());
        }
        frame_.journal.record_layer_metadata(root_);
        set_muted_layers_on_root(root_, muted);
        erase_sublayer(entry->index);
        return commit_sublayers();
    }

    bool move() {
        const std::optional<SublayerEntry> entry = find_sublayer_entry(root_, sublayers_, operation_.identifier);
        if (!entry) return false;
        const std::size_t i = entry->index;
        const std::size_t n = sublayers_.size();
        const std::string& direction = operation_.direction;
        if (direction.starts_with("index:")) {
            const std::optional<std::int64_t> target = parse_decimal_integer(std::string_view(direction).substr(6));
            if (!target || *target < 0 || static_cast<std::size_t>(*target) >= n) return false;
            const auto t = static_cast<std::size_t>(*target);
            if (t == i) return false;
            auto [moved, offset] = erase_sublayer(i);
            insert_sublayer(t, std::move(moved), offset);
        } else if (direction == "up") {
            if (i == 0) return false;
            swap_sublayers(i, i - 1);
        } else if (direction == "down") {
            if (i + 1 == n) return false;
            swap_sublayers(i, i + 1);
        } else {
            return false;
        }
        return commit_sublayers();
    }

    // Unmuting drops the root's own values of every property the layer
    // authors, so that the layer's values show.
    void clear_root_property_specs_shadowing_layer(const SdfLayerHandle& layer) {
        if (!layer || layer == SdfLayerHandle(root_)) return;
        std::vector<usd::SdfPrimSpec> stack = layer->GetRootPrims();
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty()) {
            const usd::SdfPrimSpec prim = stack.back();
            stack.pop_back();
            if (!prim) continue;
            frame_.journal.record_prim(root_, prim.GetPath());
            for (const usd::SdfPropertySpec& property : prim.GetProperties()) {
                if (property) remove_layer_property_spec(root_, prim.GetPath(), property.GetNameToken());
            }
            std::vector<usd::SdfPrimSpec> children = prim.GetNameChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }

    bool mute() {
        const std::optional<SublayerEntry> entry = find_sublayer_entry(root_, sublayers_, operation_.identifier);
        if (!entry) return false;
        std::vector<std::string> aliases{operation_.identifier, entry->authored, entry->resolved};
        if (entry->layer) aliases.push_back(entry->layer->GetIdentifier());
        const std::set<std::string> before = muted_layers_from_root(root_);
        std::set<std::string> muted = before;
        frame_.journal.record_muted_layers();
        for (const std::string& alias : aliases) {
            if (alias.empty()) continue;
            set_layer_muted_in_process(root_, alias, operation_.muted);
            if (operation_.muted) {
                muted.insert(alias);
            } else {
                muted.erase(alias);
            }
        }
        if (!operation_.muted && !entry->resolved.empty()) {
            if (const SdfLayerRefPtr layer = SdfLayer::FindOrOpen(entry->resolved)) clear_root_property_specs_shadowing_layer(layer);
        }
        if (muted == before) return frame_.fail();
        frame_.journal.record_layer_metadata(root_);
        set_muted_layers_on_root(root_, muted);
        return commit({});
    }

    bool clear() {
        const SdfLayerRefPtr layer = layer_for_identifier(frame_.stage, operation_.identifier);
        if (!layer || layer_is_muted_for_root(root_, operation_.identifier, layer)) return false;
        for (const SdfPath& path : root_prim_paths(layer)) {
            frame_.journal.record_prim(layer, path);
            layer->RemoveRootPrim(layer->GetPrimAtPath(path));
        }
        return frame_.finish_saving({layer});
    }

    // The pair a merge joins and the content the lower layer takes, made
    // before anything is written (the stack's logged edits saved among it),
    // and checked there: making the content is most of a merge's cost.
    bool prepare_merge() {
        std::optional<MergeDownPair> pair = merge_down_pair(root_, sublayers_, operation_.identifier);
        if (!pair) return false;
        if (layer_is_muted_for_root(root_, operation_.identifier, pair->upper.layer) ||
            layer_is_muted_for_root(root_, pair->lower_authored, pair->lower)) {
            return false;
        }
        SdfLayerRefPtr content = merged_upper_content(*pair);
        if (!content || merged_content_cycle(*pair, content)) return false;
        merge_.emplace(PreparedMerge{std::move(*pair), std::move(content)});
        return true;
    }

    bool merge_down() {
        if (!merge_) return false;
        const SublayerEntry& entry = merge_->pair.upper;
        const SdfLayerRefPtr& upper = entry.layer;
        const SdfLayerRefPtr& lower = merge_->pair.lower;
        merge_into_lower(frame_.journal, lower, merge_->content);
        std::set<std::string> muted = muted_layers_from_root(root_);
        muted.erase(operation_.identifier);
        muted.erase(entry.authored);
        muted.erase(entry.resolved);
        muted.erase(upper->GetIdentifier());
        frame_.journal.record_layer_metadata(root_);
        set_muted_layers_on_root(root_, muted);
        erase_sublayer(entry.index);
        write_sublayers();
        // The lower layer first: a failed root save then takes it back too.
        // The cached stage stays: it takes the lower layer's new content
        // where it differs, and the shorter stack, as changes of its layers.
        return commit({lower});
    }

    // A new layer file made from USDA text, listed strongest; refused when
    // the text names assets outside the project or adds a composition
    // diagnostic, on its own or to the scene.
    bool import_new_layer() {
        if (operation_.contents.empty()) return false;
        const SdfLayerRefPtr scratch = SdfLayer::CreateAnonymous("VornAuthoredImport.usda");
        if (!scratch || !scratch->ImportFromString(operation_.contents)) return false;
        if (operation_.name.empty()) return false;
        const fs::path intended = layer_directory(root_, frame_.scene) / (sanitize_layer_stem(operation_.name) + ".usda");
        if (!authored_layer_references_are_project_scoped(scratch, frame_.scene, intended.string())) return false;
        if (!prepare_layer_stack()) return frame_.fail();
        const std::vector<std::string> before = openusd_composition_diagnostics(frame_.scene);
        const fs::path path = unique_layer_file_path(root_, frame_.scene, operation_.name);
        if (!create_layer_file(path, scratch)) return frame_.fail();
        if (!openusd_composition_diagnostics(path.string()).empty()) return frame_.fail();
        frame_.journal.record_layer_metadata(root_);
        insert_sublayer(0, layer_relative_layer_path(root_, frame_.scene, path));
        write_sublayers();
        if (!composition_diagnostics_do_not_regress(before, openusd_composition_diagnostics(frame_.scene))) {
            return frame_.fail();
        }
        return commit({});
    }

    struct PreparedMerge {
        MergeDownPair pair;
        SdfLayerRefPtr content;  // what the lower layer takes in
    };

    OperationFrame frame_;
    const LayerOperation& operation_;
    std::optional<PreparedMerge> merge_;
    SdfLayerRefPtr root_;
    std::vector<std::string> sublayers_;
    std::vector<usd::SdfLayerOffset> offsets_;  // one per entry of sublayers_
};

}  // namespace

bool UsdStageStore::apply_layer_operation(const std::string& scene, const LayerOperation& operation) const {
    const auto kind = static_cast<std::int32_t>(operation.kind);
    if (kind < 0 || kind > 7) return false;
    // Checked before anything is written: a stack that composes itself
    // cannot be read back. A merge checks the content it makes, first.
    if (operation.kind != Kind::MergeDown && layer_operation_layer_cycle(scene, operation)) return false;
    if (operation.kind == Kind::Import && !operation.identifier.empty()) {
        return !operation.contents.empty() && UsdStageStore().import_layer_text(scene, operation.identifier, operation.contents);
    }
    return LayerOperationRun(scene, operation).run();
}

}  // namespace tovel

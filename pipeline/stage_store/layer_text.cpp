/*
 * Exports and imports the text of a scene's layers, and holds the two checks that decide whether
 * new text may stay: its asset paths must lie in the project scope, and composition must report no
 * message it did not report before. An import parses into a scratch layer, checks paths, records
 * what it will replace, swaps the content in, then composes the scene again to compare
 * diagnostics. The frame's journal ties this together, since a refusal after the swap is undone
 * from it. Exports and diagnostics take the same scene lock as imports.
 */
#include "pipeline/stage_store/layer_text.hpp"

#include "libs/base/file_bytes.hpp"
#include "libs/usd/pcp/cache.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfLayer;
using usd::SdfLayerRefPtr;

// Builds a fresh cache on each call, so the answer comes from the layers as they are now, unsaved
// edits included. That lets an import call it on both sides of its swap and compare the two lists.
std::vector<std::string> openusd_composition_diagnostics(const std::string& scene_path) {
    const SdfLayerRefPtr root = SdfLayer::FindOrOpen(scene_path);
    if (!root) return {"Could not open the OpenUSD root layer " + scene_path};
    const usd::PcpLayerStackIdentifier id(root);
    usd::PcpCache cache(id, "", true);
    usd::PcpErrorVector errors;
    const usd::PcpLayerStackPtr stack = cache.ComputeLayerStack(id, &errors);
    if (stack) {
        // Computing the layer stack reports stack errors alone. Errors about relocates can need a
        // prim index, so both ends of each relocate are indexed too, with a set keeping a path
        // named by several layers to one computation.
        std::set<usd::SdfPath> relocated;
        for (const SdfLayerRefPtr& layer : stack->GetLayers()) {
            for (const auto& [source, target] : layer->GetRelocates()) {
                if (!source.IsEmpty()) relocated.insert(source);
                if (!target.IsEmpty()) relocated.insert(target);
            }
        }
        for (const usd::SdfPath& path : relocated) (void)cache.ComputePrimIndex(path, &errors);
    }
    std::set<std::string> texts;
    for (const usd::PcpErrorBasePtr& error : errors) {
        if (!error) continue;
        std::string text = error->ToString();
        if (!text.empty()) texts.insert(std::move(text));
    }
    return {texts.begin(), texts.end()};
}

// Compares messages, not counts: with A and B before, B alone passes, while B and C fails because
// C is new. A scene that was already broken can therefore still take imports.
bool composition_diagnostics_do_not_regress(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::set<std::string> known(before.begin(), before.end());
    return std::all_of(after.begin(), after.end(), [&](const std::string& message) { return known.contains(message); });
}

namespace {

// Compares path text without touching the disk, so both paths must already be absolute and
// normalised. With scope /p/shot, /p/shot itself and /p/shot/tex/a.png are inside, and
// /p/shot2/a.png is not.
bool is_inside(const fs::path& scope, const fs::path& candidate) {
    // Element by element: a sibling folder whose name merely starts with the
    // scope's name is outside.
    auto at = candidate.begin();
    for (const fs::path& part : scope) {
        // A scope ending in a separator yields an empty last element, which would match nothing in
        // the candidate.
        if (part.empty()) continue;
        if (at == candidate.end() || *at != part) return false;
        ++at;
    }
    return true;
}

}  // namespace

fs::path scene_project_scope_folder(const std::string& scene_path) {
    const std::optional<fs::path> project = nearest_project_root(scene_path);
    std::error_code error;
    const fs::path scope = project ? *project : fs::path(scene_directory(scene_path));
    const fs::path absolute = fs::absolute(scope, error);
    return (error ? scope : absolute).lexically_normal();
}

bool asset_path_in_project_scope(const std::string& scene_path, const fs::path& base, const std::string& asset_path) {
    if (asset_path.starts_with("vorn://") || asset_path.starts_with("skerry://") || asset_path.starts_with("tovel-store://")) {
        return true;
    }
    // An empty path is refused here, whereas the layer check below skips empty references.
    if (asset_path.empty() || asset_path.find("://") != std::string::npos) return false;
    std::error_code error;
    const fs::path path(asset_path);
    // Normalising before the scope test folds the ".." parts: from base /p/shot/layers with scope
    // /p/shot, "../tex/a.png" gives /p/shot/tex/a.png and passes, while "../../a.png" gives
    // /p/a.png and fails.
    const fs::path candidate = fs::absolute(path.has_root_directory() ? path : base / path, error).lexically_normal();
    return !error && is_inside(scene_project_scope_folder(scene_path), candidate);
}

bool authored_layer_references_are_project_scoped(const usd::SdfLayerHandle& layer, const std::string& scene_path,
                                                  const std::string& anchor) {
    if (!layer) return false;
    std::error_code error;
    const fs::path scope = scene_project_scope_folder(scene_path);
    // The anchor is a file, so its name is dropped: /p/shot/sub/look.usda resolves references from
    // /p/shot/sub.
    const fs::path base = anchor.empty() ? fs::path(scene_directory(scene_path))
                                         : fs::absolute(anchor, error).lexically_normal().parent_path();
    if (error) return false;
    for (const std::string& reference : layer->GetExternalReferences()) {
        if (reference.empty() || reference.starts_with("vorn://") || reference.starts_with("skerry://")) continue;
        if (reference.find("://") != std::string::npos) return false;
        // Rooted paths are refused even when they point into the scope; references have to be
        // relative.
        if (fs::path(reference).has_root_directory()) return false;
        const fs::path candidate = fs::absolute(base / reference, error).lexically_normal();
        if (error || !is_inside(scope, candidate)) return false;
    }
    return true;
}

std::optional<std::string> UsdStageStore::export_layer_text(const std::string& scene, const std::string& layer_id) const {
    const auto lock = scene_lock(scene);
    const SdfLayerRefPtr layer = layer_for_identifier(editable_stage_for_scene(scene), layer_id);
    if (!layer) return std::nullopt;
    const std::string& real_path = layer->GetRealPath();
    // A clean text layer is returned as the bytes of its file, which keeps comments and formatting
    // that a serialisation would lose. A dirty layer, another file format or a failed read goes on
    // to the export below.
    if (!layer->IsDirty() && !real_path.empty() && fs::path(real_path).extension() == ".usda") {
        if (const std::optional<std::vector<std::byte>> bytes = read_file_bytes(real_path)) {
            return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        }
    }
    std::string text;
    if (!layer->ExportToString(&text)) return std::nullopt;
    return text;
}

std::optional<std::string> UsdStageStore::export_root_layer_text(const std::string& scene) const {
    return export_layer_text(scene, "");
}

std::vector<std::string> UsdStageStore::composition_diagnostics(const std::string& scene) const {
    const auto lock = scene_lock(scene);
    return openusd_composition_diagnostics(scene);
}

bool UsdStageStore::import_layer_text(const std::string& scene, const std::string& layer_id, const std::string& text) const {
    // Without a layer id the frame opens no edit scope and skips its edit-layer check, so that
    // check is made below. Returns before the first journal record leave the layer and the cached
    // stage as they were.
    OperationFrame frame(scene, std::nullopt);
    if (!frame.ready()) return false;
    const SdfLayerRefPtr target = layer_for_identifier(frame.stage, layer_id);
    if (!target || !is_edit_layer_enabled(scene, layer_id)) return false;
    // Parsing into a separate layer means malformed text is refused before the target is touched.
    const SdfLayerRefPtr parsed = SdfLayer::CreateAnonymous("VornAuthoredImport.usda");
    if (!parsed || !parsed->ImportFromString(text)) return false;
    const std::string anchor = target->GetRealPath().empty() ? target->GetIdentifier() : target->GetRealPath();
    if (!authored_layer_references_are_project_scoped(parsed, scene, anchor)) return false;
    // Must be taken before the transfer, as the baseline for the comparison after it.
    const std::vector<std::string> before = openusd_composition_diagnostics(scene);
    // Everything the text replaces is recorded first: the layer's own
    // metadata and every root prim it or the text has. A refusal here, or a
    // later one in a batch, brings back the layer and its file.
    frame.journal.record_layer_metadata(target);
    // Prims found only in the text are recorded against the target as well, so a rollback removes
    // them: a target with /A and /B taking a text with /B and /C records /A, /B and /C.
    for (const SdfLayerRefPtr& layer : {target, parsed}) {
        for (const usd::SdfPrimSpec& prim : layer->GetRootPrims()) {
            if (prim) frame.journal.record_prim(target, prim.GetPath());
        }
    }
    // The cached stage stays: it takes the layer's new content where it
    // differs from the old, as edits of it.
    target->TransferContent(parsed);
    if (!composition_diagnostics_do_not_regress(before, openusd_composition_diagnostics(scene))) return frame.fail();
    if (!frame.finish_saving({target})) return false;
    // A new text of the root may list other layers as muted: the process
    // mutes them as an open of the scene does, and the stage follows.
    apply_muted_layers_from_root(scene);
    return true;
}

bool UsdStageStore::import_root_layer_text(const std::string& scene, const std::string& text) const {
    return import_layer_text(scene, "", text);
}

}  // namespace tovel

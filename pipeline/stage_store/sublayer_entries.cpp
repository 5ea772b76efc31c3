#include "pipeline/stage_store/sublayer_entries.hpp"

#include "libs/usd/pcp/layer_stack.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usdUtils/stitch.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/layer_retime.hpp"

#include <algorithm>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerOffset;
using usd::SdfLayerRefPtr;

namespace {

// A layer's time code rate, as the stack stretches it.
double rate_of(const usd::SdfLayerHandle& layer) { return usd::PcpLayerTimeCodesPerSecond(*layer); }

// The times the root reads its sublayer `index` at: its offset as listed,
// stretched from the sublayer's time code rate to the root's.
SdfLayerOffset read_offset(const usd::SdfLayerHandle& root, std::size_t index, const SdfLayerRefPtr& layer) {
    const SdfLayerOffset offset = root->GetSubLayerOffset(static_cast<int>(index));
    return layer ? offset * rate_stretch(rate_of(root), rate_of(layer)) : offset;
}

// Opinions of `layer` to land in the lower layer of a merge: read from the
// lower layer's folder and at its times. A layer's own time code rate goes
// with it: the lower layer keeps its own, and the times are moved to it.
void moved_into_lower(const SdfLayerRefPtr& part, const usd::SdfLayerHandle& layer, const SdfLayerOffset& in_root,
                      const MergeDownPair& pair) {
    const usd::SdfPath root = usd::SdfPath::AbsoluteRootPath();
    part->EraseField(root, usd::SdfFieldKeys().TimeCodesPerSecond);
    part->EraseField(root, usd::SdfFieldKeys().FramesPerSecond);
    rebase_asset_paths(part, layer_folder(layer), layer_folder(pair.lower));
    retime_layer_content(part, moved_content_times(in_root, pair.lower_offset, rate_of(layer), rate_of(pair.lower)));
}

// What lies below the upper layer, as the root's stack read it: the layers
// whose opinions the merge brings (strongest first, each with the offset it
// was read at in the upper layer's times), and the sublayers it cannot
// bring, muted or missing at any depth, written into `kept` as the upper
// layer would list them itself (the path from its folder, the offset it
// would author), so the lower layer can list them still. A sublayer that
// leads back to a layer above it (the root's among them) is a cycle the
// stack leaves out, and so does the walk.
struct UpperSublayers {
    std::vector<std::pair<SdfLayerRefPtr, SdfLayerOffset>> merged;
    SdfLayerRefPtr kept = SdfLayer::CreateAnonymous("TovelMergeDownKept.usda");
};
void walk_sublayers(const usd::SdfLayerHandle& layer, const SdfLayerOffset& in_upper, const usd::SdfLayerHandle& upper,
                    std::vector<const SdfLayer*>& chain, UpperSublayers& out) {
    const std::vector<std::string> paths = layer->GetSubLayerPaths();
    const double parent_rate = rate_of(layer);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SdfLayerRefPtr sub = SdfLayer::FindOrOpenRelativeToLayer(layer, paths[i]);
        const double own = sub ? rate_of(sub) : parent_rate;
        const SdfLayerOffset authored = layer->GetSubLayerOffset(static_cast<int>(i));
        const SdfLayerOffset read = in_upper * authored * rate_stretch(parent_rate, own);
        if (sub && !sub->IsMuted()) {
            if (std::find(chain.begin(), chain.end(), sub.get()) != chain.end()) continue;
            out.merged.emplace_back(sub, read);
            chain.push_back(sub.get());
            walk_sublayers(sub, read, upper, chain, out);
            chain.pop_back();
            continue;
        }
        const SdfLayerRefPtr named = SdfLayer::CreateAnonymous("TovelMergeDownNamed.usda");
        named->SetSubLayerPaths({paths[i]});
        rebase_asset_paths(named, layer_folder(layer), layer_folder(upper));
        const int at = static_cast<int>(out.kept->GetSubLayerPaths().size());
        out.kept->InsertSubLayerPath(named->GetSubLayerPaths().front(), at);
        out.kept->SetSubLayerOffset(read * rate_stretch(own, rate_of(upper)), at);
    }
}

// Layer metadata that belongs to its file (what it is, where its time runs
// and what it lists), which a layer whose opinions are merged into another
// keeps; the rest (relocates, root prim order) is opinion and comes along.
bool file_metadata(const usd::TfToken& field) {
    const auto& keys = usd::SdfFieldKeys();
    for (const usd::TfToken& own : {keys.DefaultPrim, keys.Documentation, keys.Comment, keys.CustomLayerData,
                                    keys.StartTimeCode, keys.EndTimeCode, keys.TimeCodesPerSecond,
                                    keys.FramesPerSecond, keys.FramePrecision, keys.SubLayers, keys.SubLayerOffsets}) {
        if (field == own) return true;
    }
    return false;
}

}  // namespace

std::optional<SublayerEntry> find_sublayer_entry(const usd::SdfLayerHandle& root, const std::vector<std::string>& sublayers,
                                                 const std::string& identifier) {
    for (std::size_t i = 0; i < sublayers.size(); ++i) {
        const std::string resolved = resolve_sublayer_path(root, sublayers[i]).string();
        SdfLayerRefPtr layer = SdfLayer::FindOrOpen(resolved);
        if (identifier == sublayers[i] || identifier == resolved || (layer && identifier == layer->GetIdentifier())) {
            const SdfLayerOffset offset = read_offset(root, i, layer);
            return SublayerEntry{i, sublayers[i], resolved, std::move(layer), offset};
        }
    }
    return std::nullopt;
}

std::optional<MergeDownPair> merge_down_pair(const usd::SdfLayerHandle& root, const std::vector<std::string>& sublayers,
                                             const std::string& identifier) {
    std::optional<SublayerEntry> upper = find_sublayer_entry(root, sublayers, identifier);
    if (!upper || upper->index + 1 >= sublayers.size() || !upper->layer) return std::nullopt;
    const std::string& lower_authored = sublayers[upper->index + 1];
    SdfLayerRefPtr lower = SdfLayer::FindOrOpen(resolve_sublayer_path(root, lower_authored).string());
    if (!lower) return std::nullopt;
    const SdfLayerOffset lower_offset = read_offset(root, upper->index + 1, lower);
    return MergeDownPair{std::move(*upper), lower_authored, std::move(lower), lower_offset, root};
}

SdfLayerRefPtr merged_upper_content(const MergeDownPair& pair) {
    const SdfLayerRefPtr merged = SdfLayer::CreateAnonymous("TovelMergeDown.usda");
    if (!merged) return {};
    const usd::SdfLayerHandle upper = pair.upper.layer;
    merged->TransferContent(upper);
    // The upper layer's sublayers are part of what it brings: their
    // opinions come in below its own and above the lower layer's, where the
    // root read them. One that is muted or missing, at any depth, stays
    // listed.
    UpperSublayers below;
    if (!below.kept) return {};
    std::vector<const SdfLayer*> chain{pair.root.operator->(), upper.operator->()};
    walk_sublayers(upper, SdfLayerOffset(), upper, chain, below);
    merged->SetSubLayerPaths({});
    moved_into_lower(merged, upper, pair.upper.offset, pair);
    for (const auto& [layer, in_upper] : below.merged) {
        const SdfLayerRefPtr part = SdfLayer::CreateAnonymous("TovelMergeDownPart.usda");
        if (!part) return {};
        part->TransferContent(layer);
        for (const usd::TfToken& field : part->ListFields(usd::SdfPath::AbsoluteRootPath())) {
            if (file_metadata(field)) part->EraseField(usd::SdfPath::AbsoluteRootPath(), field);
        }
        moved_into_lower(part, layer, pair.upper.offset * in_upper, pair);
        usd::UsdUtilsStitchLayers(merged, part, usd::UsdUtilsStitchTimeSamples::AsComposed);
    }
    const SdfLayerRefPtr& listed = below.kept;
    if (!listed->GetSubLayerPaths().empty()) {
        moved_into_lower(listed, upper, pair.upper.offset, pair);
        merged->SetSubLayerPaths(listed->GetSubLayerPaths());
        const std::vector<SdfLayerOffset> offsets = listed->GetSubLayerOffsets();
        for (std::size_t i = 0; i < offsets.size(); ++i) merged->SetSubLayerOffset(offsets[i], static_cast<int>(i));
    }
    return merged;
}


}  // namespace tovel

#include "pipeline/stage_store/asset_path_rebase.hpp"

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/vt/array.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfAssetPath;
using usd::SdfPath;
using usd::VtValue;

namespace {

class AssetPathRebase {
public:
    AssetPathRebase(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

    std::string path(const std::string& authored) const {
        if (authored.empty() || authored.find("://") != std::string::npos || authored.find('[') != std::string::npos ||
            fs::path(authored).has_root_directory()) {
            return authored;
        }
        // Lexical, as a layer reads its paths from where it was opened.
        const fs::path moved = (from_ / authored).lexically_normal().lexically_relative(to_);
        if (moved.empty()) return authored;
        const std::string text = moved.generic_string();
        return text.starts_with("../") || !authored.starts_with("./") ? text : "./" + text;
    }

    // The value with its asset paths rewritten; nothing when it holds none.
    std::optional<VtValue> value(const VtValue& value) const {
        if (value.IsHolding<SdfAssetPath>()) {
            return VtValue(SdfAssetPath(path(value.UncheckedGet<SdfAssetPath>().GetAssetPath())));
        }
        if (value.IsHolding<usd::VtArray<SdfAssetPath>>()) {
            usd::VtArray<SdfAssetPath> out = value.UncheckedGet<usd::VtArray<SdfAssetPath>>();
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = SdfAssetPath(path(out[i].GetAssetPath()));
            return VtValue(std::move(out));
        }
        if (value.IsHolding<usd::SdfReferenceListOp>()) {
            return VtValue(arcs(value.UncheckedGet<usd::SdfReferenceListOp>()));
        }
        if (value.IsHolding<usd::SdfPayloadListOp>()) return VtValue(arcs(value.UncheckedGet<usd::SdfPayloadListOp>()));
        if (value.IsHolding<usd::SdfPayload>()) {
            usd::SdfPayload payload = value.UncheckedGet<usd::SdfPayload>();
            payload.assetPath = path(payload.assetPath);
            return VtValue(std::move(payload));
        }
        if (value.IsHolding<usd::SdfTimeSampleMap>()) {
            usd::SdfTimeSampleMap samples = value.UncheckedGet<usd::SdfTimeSampleMap>();
            bool any = false;
            for (auto& [time, sample] : samples) {
                if (std::optional<VtValue> moved = this->value(sample)) {
                    sample = std::move(*moved);
                    any = true;
                }
            }
            return any ? std::optional<VtValue>(VtValue(std::move(samples))) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    template <class Op>
    Op arcs(Op op) const {
        for (auto type : {usd::SdfListOpType::Explicit, usd::SdfListOpType::Added, usd::SdfListOpType::Prepended,
                          usd::SdfListOpType::Appended, usd::SdfListOpType::Deleted, usd::SdfListOpType::Ordered}) {
            if (op.GetItems(type).empty()) continue;
            typename Op::ItemVector items = op.GetItems(type);
            for (auto& item : items) item.assetPath = path(item.assetPath);
            op.SetItems(type, std::move(items));
        }
        return op;
    }

    fs::path from_;
    fs::path to_;
};

}  // namespace

fs::path layer_folder(const usd::SdfLayerHandle& layer) {
    const std::string& real = layer ? layer->GetRealPath() : std::string();
    return real.empty() ? fs::path() : fs::path(real).lexically_normal().parent_path();
}

void rebase_asset_paths(const usd::SdfLayerHandle& layer, const fs::path& from, const fs::path& to) {
    if (!layer || from.empty() || to.empty() || from == to) return;
    const AssetPathRebase rebase(from, to);
    std::vector<std::string> sublayers = layer->GetSubLayerPaths();
    if (!sublayers.empty()) {
        for (std::string& sublayer : sublayers) sublayer = rebase.path(sublayer);
        layer->SetSubLayerPaths(sublayers);
    }
    std::vector<SdfPath> paths;
    for (const auto& [path, spec] : layer->GetData().specs()) paths.push_back(path);
    for (const SdfPath& path : paths) {
        for (const usd::TfToken& field : layer->ListFields(path)) {
            if (std::optional<VtValue> moved = rebase.value(layer->GetField(path, field))) {
                layer->SetField(path, field, *moved);
            }
        }
    }
}

}  // namespace tovel

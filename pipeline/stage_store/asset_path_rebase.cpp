/*
 * Rewrites the relative asset paths of a layer so that they name the same files when read from
 * another folder. Sublayer paths are handled as a list of their own; other values pass through a
 * visitor that unwraps arrays, references, payloads, time samples and dictionaries until it
 * reaches single paths. Each path is joined to the old folder and expressed from the new one by
 * text alone, without looking at the disk.
 */
#include "pipeline/stage_store/asset_path_rebase.hpp"

#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/vt/array.hpp"
#include "libs/usd/vt/dictionary.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/layer_value_rewrite.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfAssetPath;
using usd::VtValue;

namespace {

class AssetPathRebase {
public:
    AssetPathRebase(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

    std::string path(const std::string& authored) const {
        if (authored.empty() || authored.find("://") != std::string::npos || fs::path(authored).has_root_directory()) {
            return authored;
        }
        // A file inside a package ("a.usdz[textures/b.png]"): the package's
        // own path is read from the folder, the rest from the package.
        const std::size_t open = authored.find('[');
        // The split is at the first bracket, so nested package parts stay whole: from /p to /p/L,
        // "a.usdz[textures/b.png]" becomes "../a.usdz[textures/b.png]". A name such as "a[1].png"
        // does not end in a bracket and is treated as a plain file.
        if (open != std::string::npos && open > 0 && authored.ends_with(']')) {
            return path(authored.substr(0, open)) + authored.substr(open);
        }
        const std::optional<std::string> moved = relative_to_folder(from_ / authored, to_);
        if (!moved) return authored;
        // A leading "./" ties a path to the layer, while a bare one may be searched for, so the
        // form is kept. From /p/L to /p, "./a.png" becomes "./L/a.png" and "a.png" becomes
        // "L/a.png"; a result starting with "../" needs no prefix.
        return moved->starts_with("../") || !authored.starts_with("./") ? *moved : "./" + *moved;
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
        // A reference within the same layer has an empty assetPath, which path() returns
        // unchanged, so it stays internal.
        const auto moved = [this](auto& arc) { arc.assetPath = path(arc.assetPath); };
        if (std::optional<VtValue> arcs = with_each_arc_in(value, moved)) return arcs;
        // Samples, and dictionaries (value clips, asset info, custom data),
        // hold asset paths among their entries.
        if (value.IsHolding<usd::SdfTimeSampleMap>()) return entries(value.UncheckedGet<usd::SdfTimeSampleMap>());
        if (value.IsHolding<usd::VtDictionary>()) return entries(value.UncheckedGet<usd::VtDictionary>());
        return std::nullopt;
    }

private:
    // Works on its own copy of the map and calls value() for each entry, which carries the rewrite
    // into nested dictionaries. An empty result means no entry held an asset path, not that the
    // texts came out equal.
    template <class Map>
    std::optional<VtValue> entries(Map map) const {
        bool any = false;
        for (auto& [key, entry] : map) {
            if (std::optional<VtValue> moved = value(entry)) {
                entry = std::move(*moved);
                any = true;
            }
        }
        return any ? std::optional<VtValue>(VtValue(std::move(map))) : std::nullopt;
    }

    fs::path from_;
    fs::path to_;
};

}  // namespace

std::optional<std::string> relative_to_folder(const fs::path& file, const fs::path& base) {
    // Both sides absolute (from the working folder, as written) before the
    // comparison: a relative side would make no path, or a wrong one.
    std::error_code error;
    const fs::path from = fs::absolute(base, error).lexically_normal();
    if (error) return std::nullopt;
    const fs::path relative = fs::absolute(file, error).lexically_normal().lexically_relative(from);
    if (error) return std::nullopt;
    // An empty path means there is no relative way, such as between different roots; a file equal
    // to the base gives "." instead.
    if (relative.empty()) return std::nullopt;
    return relative.generic_string();
}

// Run it once per move, because it takes the paths as written in `from`. From /p to /p/L,
// "tex/a.png" becomes "../tex/a.png"; a second run would read that from /p again and give
// "../../tex/a.png".
void rebase_asset_paths(const usd::SdfLayerHandle& layer, const fs::path& from, const fs::path& to) {
    if (!layer || from.empty() || to.empty() || from == to) return;
    const AssetPathRebase rebase(from, to);
    std::vector<std::string> sublayers = layer->GetSubLayerPaths();
    if (!sublayers.empty()) {
        for (std::string& sublayer : sublayers) sublayer = rebase.path(sublayer);
        layer->SetSubLayerPaths(sublayers);
    }
    rewrite_layer_values(layer, [&rebase](const VtValue& value) { return rebase.value(value); });
}

}  // namespace tovel

/*
 * Follows UsdShade connections upstream from an input to the texture it reads.
 * connected_shade_source takes one hop from an attribute to a prim; the recursive walks for the
 * file path, the texture shader and the 2D transforms chain those hops, passing a growing depth so
 * that a cyclic network still ends. resolve_asset_uri turns an asset path into text, and
 * authored_layer_directory can supply the first folder it searches. No state outlives a call.
 */
#include "pipeline/cook/material_texture_inputs.hpp"

#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include "libs/usd/gf/vec.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

namespace {

// Ids are lowercased here, so the walks compare against lowercase text: "UsdUVTexture" is matched
// as "usduvtexture".
std::string shader_id(const UsdShadeShader& shader) {
    TfToken id;
    if (!shader.GetShaderId(&id)) return {};
    return ascii_lowercase(id.GetString());
}

std::optional<SdfAssetPath> asset_path_of(const UsdShadeInput& input) {
    if (!input) return std::nullopt;
    SdfAssetPath path;
    if (!input.Get(&path) || path.GetAssetPath().empty()) return std::nullopt;
    return path;
}

}  // namespace

// Only the first connection target counts, and it must name a property, since a bare prim path
// names no output.
std::optional<ShadeSource> connected_shade_source(const UsdAttribute& attribute) {
    if (!attribute) return std::nullopt;
    SdfPathVector targets;
    if (!attribute.GetConnections(&targets) || targets.empty()) return std::nullopt;
    const SdfPath& target = targets.front();
    if (!target.IsPropertyPath()) return std::nullopt;
    UsdPrim prim = attribute.GetPrim().GetStage()->GetPrimAtPath(target.GetPrimPath());
    if (!prim) return std::nullopt;
    std::string name = target.GetName();
    // "outputs:" is 8 characters, so "outputs:rgb" becomes "rgb", the bare name that GetOutput is
    // asked for later; other names stay whole.
    if (name.starts_with("outputs:")) name.erase(0, 8);
    return ShadeSource{prim, TfToken(name)};
}

GfVec4f texture_scale(const UsdShadeShader& texture) {
    GfVec4f scale(1.0f, 1.0f, 1.0f, 1.0f);
    if (const UsdShadeInput input = texture ? texture.GetInput(TfToken("scale")) : UsdShadeInput();
        !input || !input.Get(&scale)) {
        return GfVec4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    return scale;
}

namespace {

// The walks may branch on every input at every level, so a cyclic network with
// a few inputs per node would take exponential time within the depth bounds. A
// walk is a pure function of (node, output, depth) on one stage: remembering
// the ones that came back empty keeps the first-found result and bounds the
// work by nodes x outputs x depth.
using EmptyWalks = std::set<std::tuple<std::string, std::string, int>>;

std::optional<SdfAssetPath> asset_path_walk(const UsdPrim& source, const TfToken& output_name, int depth,
                                            EmptyWalks& empty);

std::optional<SdfAssetPath> asset_path_step(const UsdPrim& source, const TfToken& output_name, int depth,
                                            EmptyWalks& empty) {
    // Counting from 0, depths 0 to 8 are examined and a prim reached at 9 ends the branch.
    if (depth >= 9 || !source) return std::nullopt;
    if (const UsdShadeShader shader(source); shader) {
        const std::string id = shader_id(shader);
        if (id == "usduvtexture" || id.find("image_") != std::string::npos) {
            // A texture node without a usable file is not the end: the search goes on through its
            // inputs below.
            for (const char* name : {"file", "filename"}) {
                if (auto path = asset_path_of(shader.GetInput(TfToken(name)))) return path;
            }
        }
        auto follow = [&](const UsdShadeInput& input) -> std::optional<SdfAssetPath> {
            if (!input) return std::nullopt;
            auto connected = connected_shade_source(input.GetAttr());
            if (!connected) return std::nullopt;
            return asset_path_walk(connected->prim, connected->output_name, depth + 1, empty);
        };
        // These names are tried in order before the rest, so where both lead to a file, "fg" wins
        // over "bg".
        for (const char* name : {"in", "input", "value", "fg", "bg"}) {
            if (auto path = follow(shader.GetInput(TfToken(name)))) return path;
        }
        // The named inputs come round again, but their failed walks are already in `empty` for
        // this depth and return at once.
        for (const UsdShadeInput& input : shader.GetInputs()) {
            if (auto path = follow(input)) return path;
        }
        return std::nullopt;
    }
    // Only a node graph uses the output name: it picks the output whose inner connection is
    // followed.
    if (const UsdShadeNodeGraph graph(source); graph) {
        const UsdShadeOutput output = graph.GetOutput(output_name);
        if (!output) return std::nullopt;
        auto connected = connected_shade_source(output.GetAttr());
        if (!connected) return std::nullopt;
        return asset_path_walk(connected->prim, connected->output_name, depth + 1, empty);
    }
    return std::nullopt;
}

std::optional<SdfAssetPath> asset_path_walk(const UsdPrim& source, const TfToken& output_name, int depth,
                                            EmptyWalks& empty) {
    if (!source) return std::nullopt;
    // Depth belongs in the key because a node that failed near the limit may succeed higher up: at
    // depth 8 its inputs are out of reach, at depth 3 they are not.
    auto key = std::make_tuple(source.GetPath().GetString(), output_name.GetString(), depth);
    if (empty.contains(key)) return std::nullopt;
    auto found = asset_path_step(source, output_name, depth, empty);
    // Only failures are stored; a find is passed straight up through the callers and ends the
    // search.
    if (!found) empty.insert(std::move(key));
    return found;
}

std::optional<UsdShadeShader> texture_shader_walk(const UsdPrim& source, int depth, EmptyWalks& empty) {
    if (depth > 16 || !source) return std::nullopt;
    auto key = std::make_tuple(source.GetPath().GetString(), std::string(), depth);
    if (empty.contains(key)) return std::nullopt;
    auto through = [&](const std::vector<UsdShadeInput>& inputs) -> std::optional<UsdShadeShader> {
        for (const UsdShadeInput& input : inputs) {
            auto connected = connected_shade_source(input.GetAttr());
            if (!connected) continue;
            if (auto found = texture_shader_walk(connected->prim, depth + 1, empty)) return found;
        }
        return std::nullopt;
    };
    std::optional<UsdShadeShader> found;
    if (const UsdShadeShader shader(source); shader) {
        const std::string id = shader_id(shader);
        if (id == "usduvtexture" || id == "image" || id.ends_with("_image")) return shader;
        found = through(shader.GetInputs());
    } else if (const UsdShadeNodeGraph graph(source); graph) {
        found = through(graph.GetInputs());
    }
    if (!found) empty.insert(std::move(key));
    return found;
}

}  // namespace

std::optional<SdfAssetPath> texture_asset_path_from_source(const UsdPrim& source, const TfToken& output_name, int depth) {
    // A new set for each search, as its entries hold only while the stage stays as it is.
    EmptyWalks empty;
    return asset_path_walk(source, output_name, depth, empty);
}

std::optional<UsdShadeShader> texture_shader_from_source(const UsdPrim& source, int depth) {
    EmptyWalks empty;
    return texture_shader_walk(source, depth, empty);
}

// Starts at the given node and recurses towards the source of the coordinates. A prim that is no
// transform node gives none, which ends the chain without voiding the transforms already found.
std::optional<UvTransform> uv_transform_from_source(const UsdPrim& source, int depth) {
    if (depth > 16 || !source) return std::nullopt;
    const UsdShadeShader shader(source);
    if (!shader) return std::nullopt;
    if (shader_id(shader) != "usdtransform2d") return std::nullopt;
    GfVec2f scale(1.0f, 1.0f), translation(0.0f, 0.0f);
    float rotation = 0.0f;
    if (auto input = shader.GetInput(TfToken("scale")); input && !input.Get(&scale)) scale = GfVec2f(1.0f, 1.0f);
    if (auto input = shader.GetInput(TfToken("translation")); input && !input.Get(&translation))
        translation = GfVec2f(0.0f, 0.0f);
    if (auto input = shader.GetInput(TfToken("rotation")); input && !input.Get(&rotation)) rotation = 0.0f;
    const UvTransform node = uv_transform_from_node({scale[0], scale[1]}, {translation[0], translation[1]}, rotation);
    if (auto in = shader.GetInput(TfToken("in"))) {
        if (auto connected = connected_shade_source(in.GetAttr())) {
            // The inner node feeds this one, so it acts on the coordinates first. The argument
            // order matters: scaling 1 by 2 and then adding 3 gives 5, adding 3 and then scaling
            // gives 8.
            if (auto inner = uv_transform_from_source(connected->prim, depth + 1))
                return compose_uv_transforms(node, *inner);
        }
    }
    return node;
}

std::string resolve_asset_uri(const std::string& scene_path, const SdfAssetPath& asset,
                              const std::optional<fs::path>& authored_folder, const std::optional<fs::path>& base_folder) {
    if (!asset.GetResolvedPath().empty()) return asset.GetResolvedPath();
    const std::string& text = asset.GetAssetPath();
    if (text.empty()) return {};
    if (is_store_uri(text)) return text;
    if (fs::path(text).has_root_directory()) return text;
    std::vector<fs::path> candidates;
    // With /show/look as the authored folder, "../tex/wood.png" becomes /show/tex/wood.png.
    for (const auto* folder : {&authored_folder, &base_folder}) {
        if (*folder) candidates.push_back(((*folder)->lexically_normal() / text).lexically_normal());
    }
    // Added whatever the other folders are, so the list is never empty and front() below is valid.
    candidates.push_back((fs::path(scene_directory(scene_path)) / text).lexically_normal());
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        const fs::file_status status = fs::status(candidate, error);
        if (!error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none)
            return candidate.string();
    }
    return candidates.front().string();
}

std::optional<fs::path> authored_layer_directory(const UsdAttribute& attribute) {
    if (!attribute) return std::nullopt;
    for (const SdfPropertySpec& spec : attribute.GetPropertyStack()) {
        if (spec.IsDormant()) continue;
        SdfLayerRefPtr layer = spec.GetLayer();
        if (!layer) continue;
        const std::string& text = layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
        // An anonymous layer lives in memory and has no folder, so a weaker layer on disk may
        // answer instead.
        if (text.empty() || text.starts_with("anon:")) continue;
        fs::path path(text);
        std::error_code error;
        // A relative identifier is taken from the working directory; if that fails, the next layer
        // is tried.
        if (!path.has_root_directory()) path = fs::absolute(path, error);
        if (error) continue;
        return path.lexically_normal().parent_path();
    }
    return std::nullopt;
}

}  // namespace tovel

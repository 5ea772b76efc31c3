// The derived-artifact manifest and the "RECP" recipe, chosen by the first byte.

#include "engine/core/artifacts/derived_artifact_manifest.hpp"
#include "engine/core/artifacts/derived_artifact_recipe.hpp"
#include "engine/core/tests/cooked_scene_samples.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

constexpr fuzz::Decoder decoders[] = {
    [](std::span<const std::byte> in) { (void)decode_derived_artifact_manifest(in); },
    [](std::span<const std::byte> in) { (void)decode_derived_artifact_recipe(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    const DerivedArtifactDescriptor d = test::sample_descriptor();
    DerivedArtifactDescriptor cooking = d;
    cooking.artifact_id = "gpu-2";
    cooking.state = DerivedArtifactState::cooking;
    const DerivedArtifactDescriptor descriptors[] = {d, cooking};

    DerivedArtifactRecipe recipe;
    recipe.logical_asset_id = StableAssetId{77};
    recipe.asset_kind = AssetKind::texture;
    recipe.source_content_key = "sha256:ab";
    recipe.source_generation = 2;
    recipe.representation = "texture-rgba8-v1";
    recipe.producer = "tovel_usd_inspector";
    recipe.producer_version = "1";
    recipe.quality_profile = "default";
    recipe.parameters = {{"max_size", "2048"}, {"mips", "on"}};
    recipe.dependencies = {{StableAssetId{5}, "tex", "sha256:11"}};

    return {tagged(0, encode_derived_artifact_manifest(descriptors)), tagged(0, encode_derived_artifact_manifest({})),
            tagged(1, encode_derived_artifact_recipe(recipe)), tagged(1, encode_derived_artifact_recipe({}))};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}

/*
 * Computes the two hash keys of a recipe, writes the recipe as bytes and reads those bytes back.
 * Each key function streams a domain text, its identifying fields, the shared settings and a
 * sorted dependency list into a BinaryWriter and hashes the result. The codec keeps both lists in
 * stored order instead, and takes its count checks and dependency form from the manifest codec.
 * Keys and codec write their fields separately, so a new recipe member has to be considered in
 * each of them.
 */
#include "engine/core/artifacts/derived_artifact_recipe.hpp"

#include "engine/core/binary/codec_support.hpp"
#include "engine/core/artifacts/derived_artifact_manifest.hpp"
#include "libs/base/sha256.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace tovel {
namespace {

// Both directions use these limits: the encoder before it writes anything, the decoder before it
// reserves memory. 16384 parameters pass and 16385 fail.
constexpr std::uint32_t kMaxParameters = 16384;
constexpr std::uint32_t kMaxDependencies = 65536;
// Least stored size of one parameter, four bytes for each of its two strings.
constexpr std::uint64_t kMinParameterBytes = 4 + 4;

constexpr const char* kInvalidHeader = "invalid or unsupported derived artifact recipe";
constexpr const char* kTrailingBytes = "derived artifact recipe contains trailing bytes";

// These texts are part of every key ever issued: changing one invalidates
// every cached artifact.
constexpr const char* kRecipeKeyDomain = "vorn-derived-artifact-recipe-v2";
// Differs from the recipe domain so that the two streams start differently and a production key is
// not mistaken for a recipe key.
constexpr const char* kProductionKeyDomain = "vorn-derived-artifact-production-v1";

// std::string compares through char_traits<char>, which orders bytes as
// unsigned values, so these orders are byte-wise as the keys require.
std::vector<std::pair<std::string, std::string>> sorted_parameters(const DerivedArtifactRecipe& recipe) {
    // Sorts a copy, since the encoder needs the stored order. Pairs order by name and then value,
    // so a repeated name still has one fixed order: (a, 2), (a, 1) becomes (a, 1), (a, 2).
    auto parameters = recipe.parameters;
    std::sort(parameters.begin(), parameters.end());
    return parameters;
}

// The tail both keys share: the production settings and the sorted parameters.
void write_production_settings(BinaryWriter& out, const DerivedArtifactRecipe& recipe) {
    out.write_string(recipe.representation);
    out.write_string(recipe.producer);
    out.write_string(recipe.producer_version);
    out.write_string(recipe.quality_profile);
    const auto parameters = sorted_parameters(recipe);
    // The count marks where the parameters end. Without counts, a parameter (x, y) would give the
    // production stream the same strings as a dependency with content key x and artifact id y.
    codec::write_count(out, parameters.size());
    for (const auto& [name, value] : parameters) {
        out.write_string(name);
        out.write_string(value);
    }
}

std::string content_key_of(const BinaryWriter& out) {
    const auto bytes = out.bytes();
    return sha256_content_key(bytes);
}

}  // namespace

// The order of the writes is part of the key, so moving, adding or dropping one gives existing
// recipes new keys.
std::string make_derived_artifact_recipe_key(const DerivedArtifactRecipe& recipe) {
    BinaryWriter out;
    out.write_string(kRecipeKeyDomain);
    out.write_u64(recipe.logical_asset_id.value);
    out.write_u32(static_cast<std::uint32_t>(recipe.asset_kind));
    out.write_string(recipe.source_content_key);
    out.write_u64(recipe.source_generation);
    write_production_settings(out, recipe);

    auto dependencies = recipe.dependencies;
    // The comparison covers each field written below, so entries that compare equal write equal
    // bytes and the unstable sort cannot change the key.
    std::sort(dependencies.begin(), dependencies.end(), [](const auto& a, const auto& b) {
        return std::tie(a.logical_asset_id.value, a.artifact_id, a.content_key) <
               std::tie(b.logical_asset_id.value, b.artifact_id, b.content_key);
    });
    codec::write_count(out, dependencies.size());
    for (const auto& dependency : dependencies) {
        out.write_u64(dependency.logical_asset_id.value);
        out.write_string(dependency.artifact_id);
        out.write_string(dependency.content_key);
    }
    return content_key_of(out);
}

std::string make_derived_artifact_production_key(const DerivedArtifactRecipe& recipe) {
    BinaryWriter out;
    out.write_string(kProductionKeyDomain);
    out.write_u32(static_cast<std::uint32_t>(recipe.asset_kind));
    out.write_string(recipe.source_content_key);
    write_production_settings(out, recipe);

    auto dependencies = recipe.dependencies;
    // Asset ids must stay out of this order as well as out of the stream. Sorted by id, the same
    // two dependencies under swapped ids would be written in another order and give another key.
    std::sort(dependencies.begin(), dependencies.end(), [](const auto& a, const auto& b) {
        return std::tie(a.content_key, a.artifact_id) < std::tie(b.content_key, b.artifact_id);
    });
    codec::write_count(out, dependencies.size());
    for (const auto& dependency : dependencies) {
        out.write_string(dependency.content_key);
        out.write_string(dependency.artifact_id);
    }
    return content_key_of(out);
}

std::vector<std::byte> encode_derived_artifact_recipe(const DerivedArtifactRecipe& recipe) {
    // Both lists are checked up front, so an oversized dependency list is refused before the
    // parameters are written.
    check_derived_artifact_count(recipe.parameters.size(), kMaxParameters, "recipe parameters");
    check_derived_artifact_count(recipe.dependencies.size(), kMaxDependencies, "recipe dependencies");

    BinaryWriter out;
    out.write_u32(kDerivedArtifactRecipeMagic);
    out.write_u32(kDerivedArtifactRecipeVersion);
    out.write_u64(recipe.logical_asset_id.value);
    out.write_u32(static_cast<std::uint32_t>(recipe.asset_kind));
    out.write_string(recipe.source_content_key);
    out.write_u64(recipe.source_generation);
    out.write_string(recipe.representation);
    out.write_string(recipe.producer);
    out.write_string(recipe.producer_version);
    out.write_string(recipe.quality_profile);
    codec::write_count(out, recipe.parameters.size());
    for (const auto& [name, value] : recipe.parameters) {
        out.write_string(name);
        out.write_string(value);
    }
    write_derived_artifact_dependencies(out, recipe.dependencies, "recipe dependencies");
    return std::move(out).take();
}

DerivedArtifactRecipe decode_derived_artifact_recipe(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    const std::uint32_t magic = in.read_u32();
    const std::uint32_t version = in.read_u32();
    // A wrong magic, version 0 and a version newer than this code all fail with the same text.
    if (magic != kDerivedArtifactRecipeMagic || version < 1 || version > kDerivedArtifactRecipeVersion) {
        throw std::runtime_error(kInvalidHeader);
    }

    DerivedArtifactRecipe recipe;
    recipe.logical_asset_id = StableAssetId{in.read_u64()};
    recipe.asset_kind = static_cast<AssetKind>(in.read_u32());
    recipe.source_content_key = in.read_string();
    // Version 1 goes straight from the content key to the representation. Reading a generation
    // there would swallow eight bytes of the next string.
    if (version >= 2) recipe.source_generation = in.read_u64();
    recipe.representation = in.read_string();
    recipe.producer = in.read_string();
    recipe.producer_version = in.read_string();
    recipe.quality_profile = in.read_string();

    const auto parameter_count = read_derived_artifact_count(in, kMaxParameters, "recipe parameters");
    // The reservation is only a memory hint; the loop below still reads the full count.
    recipe.parameters.reserve(codec::bounded_reserve(in, parameter_count, kMinParameterBytes));
    for (std::uint32_t i = 0; i < parameter_count; ++i) {
        // Two statements fix the order of the reads. As arguments of one call they could run in
        // either order and swap name and value.
        auto name = in.read_string();
        auto value = in.read_string();
        recipe.parameters.emplace_back(std::move(name), std::move(value));
    }

    recipe.dependencies = read_derived_artifact_dependencies(in, "recipe dependencies");

    // Accepted input is exactly one recipe; even one extra byte fails the whole decode.
    if (in.remaining() != 0) throw std::runtime_error(kTrailingBytes);
    return recipe;
}

}  // namespace tovel

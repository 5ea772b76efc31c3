/*
 * Pins how a derived artifact recipe is hashed into keys and how it is stored as bytes. Some tests
 * change a sample recipe field by field and check whether the recipe key and the production key
 * follow. Others encode and decode payloads, built by the encoder or by hand with BinaryWriter,
 * and compare whole recipes, exact bytes or exact error texts. Both groups share one awkward
 * sample recipe, so an edit to it changes pinned digests and the element positions that some cases
 * rely on.
 */
#include "engine/core/artifacts/derived_artifact_recipe.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/test_support.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace tovel {
namespace {

using test::error_of;

constexpr const char* kOverrun = "cooked binary read exceeded buffer";
constexpr const char* kInvalidHeader = "invalid or unsupported derived artifact recipe";
constexpr const char* kTooManyParameters = "derived artifact manifest contains too many recipe parameters";
constexpr const char* kTooManyDependencies = "derived artifact manifest contains too many recipe dependencies";
constexpr const char* kTrailing = "derived artifact recipe contains trailing bytes";

// The recipe whose keys are pinned below. Its lists are deliberately out of
// order and hold a repeated pair, a name that is a prefix of another, values
// that sort differently as bytes and as numbers, a byte above 0x7f, and asset
// ids that sort differently as signed and unsigned numbers.
DerivedArtifactRecipe mixed_recipe() {
    DerivedArtifactRecipe r;
    r.logical_asset_id = StableAssetId{5};
    r.asset_kind = AssetKind::mesh;
    r.source_content_key = "sha256:src";
    r.source_generation = 9;
    r.representation = "gpu-mesh";
    r.producer = "cooker";
    r.producer_version = "7";
    r.quality_profile = "high";
    // By bytes "10" sorts before "2", by number after it. Positions matter too: other tests edit
    // element 1 and erase element 4, the second copy of a and 2.
    r.parameters = {{"a", "2"}, {"b", "x"}, {"a", "10"}, {"aa", ""}, {"a", "2"}, {"\xc3\xbf", ""}};
    // ~0ull is the largest id when unsigned but -1 when read as signed. The two entries with id 1
    // also share the key k2, so the artifact id, y against x, is what tells them apart.
    r.dependencies = {{StableAssetId{~0ull}, "z", "k1"},
                      {StableAssetId{1}, "y", "k2"},
                      {StableAssetId{1}, "x", "k2"},
                      {StableAssetId{7}, "x", "k0"}};
    return r;
}

TEST(DerivedArtifactRecipeKeys, PinnedValues) {
    // Computed independently of this code from the documented byte streams
    // (83 and 71 bytes for the empty recipe).
    const DerivedArtifactRecipe empty;
    EXPECT_EQ(make_derived_artifact_recipe_key(empty),
              "sha256:be347c450096b35572bc82033afae45af0db9c8613b50fb96f6622648964422b");
    EXPECT_EQ(make_derived_artifact_production_key(empty),
              "sha256:2f585caeca75a187d23bd0238fb8461f3715ace44ae64df2072f040d24c217d6");
    const auto mixed = mixed_recipe();
    EXPECT_EQ(make_derived_artifact_recipe_key(mixed),
              "sha256:2eb54c3943aad2d1bd9d0c9630ea87fae760075fe5824a4b457fe199b1ff347d");
    EXPECT_EQ(make_derived_artifact_production_key(mixed),
              "sha256:f57acb9e77505493343024a364e1b4bca731062eed6292d3aad1d3a3dc9fbcda");
    // The recipe handed in is not reordered.
    EXPECT_EQ(mixed, mixed_recipe());
}

TEST(DerivedArtifactRecipeKeys, WhatEachKeyCovers) {
    struct Case {
        const char* what;
        std::function<void(DerivedArtifactRecipe&)> change;
        bool recipe_key_changes;
        bool production_key_changes;
    };
    // The production key leaves out the asset id, the source generation and the dependency ids,
    // and this binds its sort order too. Sorted by id, the sample's dependencies run x/k2, y/k2,
    // x/k0, z/k1; once the ids are all 3, the other fields decide and x/k0 comes first. The key
    // must not move through that change, so ids can't take part in its ordering.
    const Case cases[] = {
        {"asset id", [](auto& r) { r.logical_asset_id = StableAssetId{6}; }, true, false},
        {"source generation", [](auto& r) { r.source_generation = 10; }, true, false},
        {"dependency asset ids", [](auto& r) { for (auto& d : r.dependencies) d.logical_asset_id = StableAssetId{3}; },
         true, false},
        {"parameter order", [](auto& r) { std::reverse(r.parameters.begin(), r.parameters.end()); }, false, false},
        {"dependency order", [](auto& r) { std::reverse(r.dependencies.begin(), r.dependencies.end()); }, false, false},
        {"asset kind", [](auto& r) { r.asset_kind = AssetKind::texture; }, true, true},
        {"source content key", [](auto& r) { r.source_content_key = "sha256:other"; }, true, true},
        {"representation", [](auto& r) { r.representation = "gpu-mesh-2"; }, true, true},
        {"producer", [](auto& r) { r.producer = "cooker2"; }, true, true},
        {"producer version", [](auto& r) { r.producer_version = "8"; }, true, true},
        {"quality profile", [](auto& r) { r.quality_profile = "low"; }, true, true},
        {"parameter value", [](auto& r) { r.parameters[1].second = "y"; }, true, true},
        {"dropping a repeated parameter", [](auto& r) { r.parameters.erase(r.parameters.begin() + 4); }, true, true},
        {"dependency artifact id", [](auto& r) { r.dependencies[0].artifact_id = "w"; }, true, true},
        {"dependency content key", [](auto& r) { r.dependencies[0].content_key = "k9"; }, true, true},
        {"dropping a dependency", [](auto& r) { r.dependencies.pop_back(); }, true, true},
        // Strings are length-prefixed, so moving a byte across a field border
        // changes the stream.
        {"byte moved between fields",
         [](auto& r) {
             // Joined without lengths, cooker plus 7 and cooke plus r7 are both cooker7. With
             // lengths, the first field announces 6 bytes in one recipe and 5 in the other.
             r.producer = "cooke";
             r.producer_version = "r7";
         },
         true, true},
    };
    const auto base = mixed_recipe();
    const auto base_recipe_key = make_derived_artifact_recipe_key(base);
    const auto base_production_key = make_derived_artifact_production_key(base);
    for (const auto& c : cases) {
        auto changed = mixed_recipe();
        c.change(changed);
        EXPECT_EQ(make_derived_artifact_recipe_key(changed) != base_recipe_key, c.recipe_key_changes) << c.what;
        EXPECT_EQ(make_derived_artifact_production_key(changed) != base_production_key, c.production_key_changes)
            << c.what;
    }
}

TEST(DerivedArtifactRecipeKeys, OrderingsCompareBytesAndUnsignedIds) {
    // Each pair lists the same elements in two orders; only a byte-wise,
    // unsigned ordering makes the keys agree for every pair.
    auto with_parameters = [](std::vector<std::pair<std::string, std::string>> parameters) {
        DerivedArtifactRecipe r;
        r.parameters = std::move(parameters);
        return r;
    };
    auto with_dependencies = [](std::vector<DerivedArtifactDependency> dependencies) {
        DerivedArtifactRecipe r;
        r.dependencies = std::move(dependencies);
        return r;
    };
    // Some pairs tie on the first field: a/2 and a/10 share a name, and two dependencies share id
    // 1. A sort that stopped there could leave tied elements in the order given and yield two
    // keys, so a later field has to break the tie.
    const std::pair<DerivedArtifactRecipe, DerivedArtifactRecipe> same[] = {
        {with_parameters({{"a", "2"}, {"a", "10"}}), with_parameters({{"a", "10"}, {"a", "2"}})},
        {with_parameters({{"aa", "1"}, {"a", "1"}}), with_parameters({{"a", "1"}, {"aa", "1"}})},
        {with_parameters({{"\xff", ""}, {"z", ""}}), with_parameters({{"z", ""}, {"\xff", ""}})},
        {with_dependencies({{StableAssetId{~0ull}, "a", "k"}, {StableAssetId{1}, "a", "k"}}),
         with_dependencies({{StableAssetId{1}, "a", "k"}, {StableAssetId{~0ull}, "a", "k"}})},
        {with_dependencies({{StableAssetId{1}, "b", "k"}, {StableAssetId{1}, "a", "z"}}),
         with_dependencies({{StableAssetId{1}, "a", "z"}, {StableAssetId{1}, "b", "k"}})},
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(make_derived_artifact_recipe_key(a), make_derived_artifact_recipe_key(b));
        EXPECT_EQ(make_derived_artifact_production_key(a), make_derived_artifact_production_key(b));
    }
    // A repeated pair is hashed twice, not folded into one.
    EXPECT_NE(make_derived_artifact_recipe_key(with_parameters({{"a", "1"}, {"a", "1"}})),
              make_derived_artifact_recipe_key(with_parameters({{"a", "1"}})));
}

TEST(DerivedArtifactRecipe, GoldenVersion2) {
    DerivedArtifactRecipe r;
    // Eight different bytes make the byte order visible: the golden data holds them as 8 down to
    // 1, which is little-endian.
    r.logical_asset_id = StableAssetId{0x0102030405060708ull};
    r.asset_kind = AssetKind::mesh;
    r.source_content_key = "s";
    r.source_generation = 3;
    r.representation = "r";
    r.producer = "p";
    r.producer_version = "v";
    r.quality_profile = "q";
    r.parameters = {{"n", "1"}};
    r.dependencies = {{StableAssetId{9}, "a", "k"}};
    // Strings and lists start with a 32-bit count, so the one parameter takes 4 bytes for the list
    // count, 4 + 1 for its name and 4 + 1 for its value, 14 together. The whole payload is 89
    // bytes.
    const auto golden = test::bytes_of({
        0x52, 0x45, 0x43, 0x50, 2, 0, 0, 0,          // "RECP", version 2
        8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0,          // asset id, kind mesh
        1, 0, 0, 0, 's', 3, 0, 0, 0, 0, 0, 0, 0,     // source key, generation
        1, 0, 0, 0, 'r', 1, 0, 0, 0, 'p',            // representation, producer
        1, 0, 0, 0, 'v', 1, 0, 0, 0, 'q',            // producer version, quality
        1, 0, 0, 0, 1, 0, 0, 0, 'n', 1, 0, 0, 0, '1',  // one parameter
        1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,          // one dependency: id 9
        1, 0, 0, 0, 'a', 1, 0, 0, 0, 'k',            // "a", "k"
    });
    // Encoder and decoder are each held against fixed bytes. A round trip alone would pass if both
    // made the same mistake, such as swapping two fields.
    EXPECT_EQ(encode_derived_artifact_recipe(r), golden);
    EXPECT_EQ(decode_derived_artifact_recipe(golden), r);
}

TEST(DerivedArtifactRecipe, RoundTripKeepsStoredOrderAndRepeats) {
    const auto r = mixed_recipe();
    EXPECT_EQ(decode_derived_artifact_recipe(encode_derived_artifact_recipe(r)), r);
    const DerivedArtifactRecipe empty;
    EXPECT_EQ(decode_derived_artifact_recipe(encode_derived_artifact_recipe(empty)), empty);
}

TEST(DerivedArtifactRecipe, Version1HasNoSourceGeneration) {
    BinaryWriter out;
    out.write_u32(0x50434552);
    out.write_u32(1);
    out.write_u64(77);
    out.write_u32(1);
    // In version 1 the representation follows the source content key directly. Reading a
    // generation here would swallow 8 bytes of the next string: its 4-byte length and its first 4
    // characters.
    out.write_string("sha256:src");
    out.write_string("texture.bc7");
    out.write_string("cooker");
    out.write_string("2");
    out.write_string("");
    out.write_u32(0);
    out.write_u32(0);
    const auto recipe = decode_derived_artifact_recipe(out.bytes());
    EXPECT_EQ(recipe.logical_asset_id, StableAssetId{77});
    EXPECT_EQ(recipe.asset_kind, AssetKind::texture);
    EXPECT_EQ(recipe.source_content_key, "sha256:src");
    EXPECT_EQ(recipe.source_generation, 0u);
    EXPECT_EQ(recipe.representation, "texture.bc7");
    EXPECT_EQ(recipe.producer_version, "2");

    const auto again = encode_derived_artifact_recipe(recipe);
    // Byte 4 is the low byte of the version, right after the four magic bytes. Encoding a recipe
    // read from version 1 upgrades it, and the 8 extra bytes are the 64-bit generation.
    EXPECT_EQ(again[4], std::byte{2});
    EXPECT_EQ(again.size(), out.size() + 8);
    EXPECT_EQ(decode_derived_artifact_recipe(again), recipe);
}

// A payload with `parameters` empty pairs and `dependencies` bare entries,
// the counts written as given.
std::vector<std::byte> recipe_with_counts(std::uint32_t version, std::uint32_t parameter_count,
                                          std::uint32_t parameters_written, std::uint32_t dependency_count,
                                          std::uint32_t dependencies_written) {
    // Stated and written counts are separate so that a payload can promise more elements than it
    // holds. A parameter costs 8 bytes here, a dependency 16.
    BinaryWriter out;
    out.write_u32(0x50434552);
    out.write_u32(version);
    out.write_u64(1);
    out.write_u32(2);
    out.write_string("");
    if (version >= 2) out.write_u64(0);
    for (int i = 0; i < 4; ++i) out.write_string("");
    out.write_u32(parameter_count);
    for (std::uint32_t i = 0; i < parameters_written; ++i) {
        out.write_string("");
        out.write_string("");
    }
    out.write_u32(dependency_count);
    for (std::uint32_t i = 0; i < dependencies_written; ++i) {
        out.write_u64(0);
        out.write_string("");
        out.write_string("");
    }
    return out.bytes();
}

TEST(DerivedArtifactRecipe, DecodeErrors) {
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        // Null means the payload must decode; the check below turns it into the text that error_of
        // gives when nothing is thrown.
        const char* error;
    };
    // Nothing follows the version, so a bad magic or version has to be refused before the next
    // field is read; otherwise the overrun text would appear instead.
    auto header = [](std::uint32_t magic, std::uint32_t version) {
        BinaryWriter out;
        out.write_u32(magic);
        out.write_u32(version);
        return out.bytes();
    };
    auto trailing = encode_derived_artifact_recipe(mixed_recipe());
    trailing.push_back(std::byte{0});
    // Counts over the limit come with no elements behind them, and the limit text must still win
    // over the overrun text, so a count is tested before its elements are read. At the limit the
    // data decides: with 16384 stated and 2 written, the dependency count 0 is taken as an empty
    // third name, and reading its value then overruns.
    const Case cases[] = {
        {"16384 parameters", recipe_with_counts(2, 16384, 16384, 0, 0), nullptr},
        {"16385 parameters", recipe_with_counts(2, 16385, 0, 0, 0), kTooManyParameters},
        {"2^32-1 parameters", recipe_with_counts(2, 0xffffffffu, 0, 0, 0), kTooManyParameters},
        {"parameters missing", recipe_with_counts(2, 16384, 2, 0, 0), kOverrun},
        {"65536 dependencies", recipe_with_counts(1, 0, 0, 65536, 65536), nullptr},
        {"65537 dependencies", recipe_with_counts(2, 0, 0, 65537, 0), kTooManyDependencies},
        {"2^32-1 dependencies", recipe_with_counts(1, 1, 1, 0xffffffffu, 0), kTooManyDependencies},
        {"one trailing byte", trailing, kTrailing},
        {"version 3", header(0x50434552, 3), kInvalidHeader},
        {"version 0", header(0x50434552, 0), kInvalidHeader},
        {"wrong magic", header(0x54464144, 2), kInvalidHeader},
        {"empty", {}, kOverrun},
        {"magic only", test::bytes_of({0x52, 0x45, 0x43, 0x50}), kOverrun},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { (void)decode_derived_artifact_recipe(c.bytes); }), c.error ? c.error : "<no error>")
            << c.what;
    }
}

TEST(DerivedArtifactRecipe, EncoderRefusesListsTheDecoderRefuses) {
    auto r = mixed_recipe();
    r.parameters.resize(16385);
    EXPECT_EQ(error_of([&] { (void)encode_derived_artifact_recipe(r); }), kTooManyParameters);
    // With the parameters back at the limit, the next error can come from the dependencies alone.
    r.parameters.resize(16384);
    r.dependencies.resize(65537);
    EXPECT_EQ(error_of([&] { (void)encode_derived_artifact_recipe(r); }), kTooManyDependencies);
    r.dependencies.resize(65536);
    EXPECT_EQ(decode_derived_artifact_recipe(encode_derived_artifact_recipe(r)), r);
    // The keys never fail, whatever the list lengths.
    r.dependencies.resize(65537);
    // 71 is the 7 characters of "sha256:" plus 64 hex digits. The encoder refuses this same
    // recipe, but the key has no count limit.
    EXPECT_EQ(make_derived_artifact_recipe_key(r).size(), 71u);
}

TEST(DerivedArtifactRecipe, TruncatedAndFlippedInputFailsCleanly) {
    const std::vector<std::string> errors = {kOverrun, kInvalidHeader, kTooManyParameters, kTooManyDependencies,
                                             kTrailing};
    auto decode = [](std::span<const std::byte> bytes) { (void)decode_derived_artifact_recipe(bytes); };
    test::sweep_truncations_and_flips(encode_derived_artifact_recipe(mixed_recipe()), decode, errors);
    // This payload takes the version 1 branch, without a source generation, which the encoder's
    // own output can't reach because it writes version 2.
    test::sweep_truncations_and_flips(recipe_with_counts(1, 2, 2, 1, 1), decode, errors);
}

}  // namespace
}  // namespace tovel

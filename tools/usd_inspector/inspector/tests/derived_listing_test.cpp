/*
 * Checks the listing of one asset's derived artifacts, which the inspector gathers from the
 * manifest files below a project's .derived folder. The tests encode manifests with the engine's
 * own encoder, write them beside damaged or oversized files, run the program and read its JSON
 * record. Descriptors are built so that their text fields follow from the representation name,
 * which makes a record traceable to the descriptor it came from.
 */
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include "engine/core/artifacts/derived_artifact_manifest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace tovel {
namespace {

using nlohmann::json;
using testing_support::fresh_folder;
using testing_support::run_inspector;

// Keys and URL are derived from the representation, so two descriptors with different
// representations share no key. The content they name is not written to disk.
DerivedArtifactDescriptor descriptor(std::uint64_t asset, AssetKind kind, const std::string& representation,
                                     DerivedArtifactState state) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId(asset);
    d.asset_kind = kind;
    d.representation = representation;
    d.producer_version = "v1";
    d.recipe_key = "recipe-" + representation;
    d.content_key = "key-" + representation;
    d.content_url = "/api/content/key-" + representation;
    d.state = state;
    return d;
}

// Does not create folders, so the manifests folder must exist before the call.
void write_bytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(DerivedListingTest, ListsTheAssetsArtifactsFromEveryReadableManifest) {
    const auto project = fresh_folder("project");
    // The project folder exists but has no manifests folder yet. That is a refusal with status 3,
    // unlike an asset without artifacts, which is accepted further down.
    const auto run_without = run_inspector({"--derived-asset", project.string(), "7"}, project);
    EXPECT_EQ(run_without.status, 3);
    EXPECT_EQ(json::parse(run_without.out)["message"], "derived artifact manifest directory was not found");

    const auto manifests = project / ".derived" / "derived-artifacts" / "manifests";
    std::filesystem::create_directories(manifests);
    // The second descriptor belongs to asset 8 and must be filtered out. Together with the two for
    // asset 7 in b.daft, that leaves 1 + 2 = 3 matches.
    write_bytes(manifests / "a.daft",
                encode_derived_artifact_manifest(std::vector<DerivedArtifactDescriptor>{descriptor(7, AssetKind::texture, "texture", DerivedArtifactState::ready),
                                                  descriptor(8, AssetKind::mesh, "other", DerivedArtifactState::ready)}));
    write_bytes(manifests / "b.daft",
                encode_derived_artifact_manifest(std::vector<DerivedArtifactDescriptor>{descriptor(7, AssetKind::mesh, "gpu", DerivedArtifactState::ready),
                                                  descriptor(7, AssetKind::mesh, "lod", DerivedArtifactState::cooking)}));
    // Neither an empty file nor one that does not decode may make the run fail or hide the
    // artifacts of the other manifests.
    std::ofstream(manifests / "empty.daft").close();
    std::ofstream(manifests / "junk.daft") << "not a manifest";

    // The id is given as 007 and reported back as 7, so it is parsed as a number.
    const auto run = run_inspector({"--derived-asset", project.string(), "007"}, project);
    ASSERT_EQ(run.status, 0) << run.out;
    const json record = json::parse(run.out);
    EXPECT_EQ(record["accepted"], true);
    EXPECT_EQ(record["assetId"], "7");
    EXPECT_EQ(record["matched"], 3);
    // Keyed by representation so that the checks do not depend on the order in which manifests are
    // read. The size check afterwards shows that no two artifacts shared a name.
    std::map<std::string, json> by_representation;
    for (const json& artifact : record["artifacts"]) by_representation[artifact["representation"]] = artifact;
    ASSERT_EQ(by_representation.size(), 3u);
    // Compares the whole object, so a contentMissing key on the texture would fail here. State 0
    // stands for ready.
    EXPECT_EQ(by_representation["texture"],
              (json{{"representation", "texture"}, {"producerVersion", "v1"}, {"recipeKey", "recipe-texture"},
                    {"contentKey", "key-texture"}, {"contentUrl", "/api/content/key-texture"}, {"state", 0}}));
    // The ready mesh artifact is flagged because its content is not there. The one still cooking
    // is in state 1 and carries no such flag.
    EXPECT_EQ(by_representation["gpu"]["contentMissing"], true);
    EXPECT_FALSE(by_representation["lod"].contains("contentMissing"));
    EXPECT_EQ(by_representation["lod"]["state"], 1);

    const auto none = run_inspector({"--derived-asset", project.string(), "9"}, project);
    EXPECT_EQ(json::parse(none.out), (json{{"accepted", true}, {"assetId", "9"}, {"artifacts", json::array()}, {"matched", 0}}));
}

TEST(DerivedListingTest, AManifestOverTheSizeCapIsSkippedBeforeAnythingIsAllocated) {
    const auto project = fresh_folder("project");
    const auto manifests = project / ".derived" / "derived-artifacts" / "manifests";
    std::filesystem::create_directories(manifests);
    write_bytes(manifests / "a.daft",
                encode_derived_artifact_manifest(std::vector<DerivedArtifactDescriptor>{
                    descriptor(7, AssetKind::texture, "texture", DerivedArtifactState::ready)}));
    // Sparse: a terabyte on paper, nothing on disk.
    std::ofstream(manifests / "huge.daft").close();
    // Extends the empty file to 2 to the power of 40 bytes. Reading it whole into memory would
    // need that much space, so the size has to be looked at first.
    std::filesystem::resize_file(manifests / "huge.daft", std::uintmax_t{1} << 40);

    const auto run = run_inspector({"--derived-asset", project.string(), "7"}, project);
    ASSERT_EQ(run.status, 0) << run.out;
    const json record = json::parse(run.out);
    // The small manifest is still listed, so skipping the huge one does not end the scan.
    EXPECT_EQ(record["matched"], 1);
    EXPECT_EQ(record["artifacts"][0]["representation"], "texture");
}

}  // namespace
}  // namespace tovel

/*
 * Runs the blob writers on small payloads and parses the JSON they leave in a string. Accepted
 * input must return true with the expected fields; refused input must return false and still leave
 * a parsable record that explains itself. The string is cleared between calls so that each parse
 * sees a single record. The streamed cases also write to a real folder and read the file back.
 */
#include "tools/usd_inspector/inspector/blob_writers.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/base/file_bytes.hpp"
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unistd.h>

namespace tovel {
namespace {

using nlohmann::json;

// The span points into the string, so the string must outlive its use; a temporary made inside a
// call's argument lasts until that full expression ends.
std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

TEST(BlobWritersTest, Base64FollowsTheStandardAlphabetAndPadding) {
    // The last group holds one, two or three bytes, hence two, one or no padding signs. Bytes FF
    // FE split into the six-bit values 63, 63 and 56, written //4 and padded with one sign.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases) EXPECT_EQ(base64_encode(bytes_of(c.input)), c.expected) << c.input;
}

MeshGeometry triangle() {
    MeshGeometry geometry;
    for (const auto& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}) {
        MeshVertex vertex;
        vertex.position = p;
        vertex.joints = {0, 0, 0, 0};
        vertex.weights = {1, 0, 0, 0};
        geometry.vertices.push_back(vertex);
    }
    geometry.indices = {0, 1, 2};
    geometry.bounds_center = {0.5f, 1.0f, 0.0f};
    geometry.bounds_dimensions = {1.0f, 2.0f, 0.0f};
    // Body has an asset id and Trim an empty one, so the blob record must count two slots but one
    // bound slot.
    geometry.material_slots = {{"Body", make_stable_asset_id("/M"), "/M"}, {"Trim", StableAssetId{}, ""}};
    return geometry;
}

TEST(BlobWritersTest, MeshRecordsDescribeTheGeometryAndRefuseBadPayloads) {
    const std::vector<std::byte> payload = encode_mesh_geometry_payload(triangle(), true);
    std::string out;
    ASSERT_TRUE(write_mesh_payload_json(out, payload));
    const json mesh = json::parse(out);
    EXPECT_EQ(mesh["vertexCount"], 3);
    EXPECT_EQ(mesh["positions"], json({0, 0, 0, 1, 0, 0, 0, 2, 0}));
    EXPECT_EQ(mesh["indices"], json({0, 1, 2}));
    // Four joints for each of the three vertices, laid out flat.
    EXPECT_EQ(mesh["jointIndices"].size(), 12u);

    out.clear();
    ASSERT_TRUE(write_mesh_blob_json(out, payload, "", true));
    const json blob = json::parse(out);
    EXPECT_EQ(blob["uncompressedSize"], payload.size());
    EXPECT_EQ(blob["payload"], base64_encode(payload));
    EXPECT_EQ(blob["materialSlotCount"], 2);
    EXPECT_EQ(blob["boundMaterialSlotCount"], 1);
    // The id is expected as decimal text, which keeps all 64 bits for readers that hold JSON
    // numbers as doubles.
    EXPECT_EQ(blob["materialSlots"][0]["materialId"], std::to_string(make_stable_asset_id("/M").value));
    EXPECT_FALSE(blob.contains("animationBounds"));

    out.clear();
    // With the last argument false the call still succeeds, but the record carries no payload key.
    ASSERT_TRUE(write_mesh_blob_json(out, payload, "", false));
    EXPECT_FALSE(json::parse(out).contains("payload"));

    // No bytes at all and a well-formed payload without vertices are told apart by their messages,
    // and both writers must give the same ones.
    const struct {
        std::vector<std::byte> payload;
        const char* message;
    } refusals[] = {{{}, "mesh asset has no cooked geometry"},
                    {encode_mesh_geometry_payload(MeshGeometry{}, true), "mesh geometry is empty"}};
    for (const auto& r : refusals) {
        out.clear();
        EXPECT_FALSE(write_mesh_blob_json(out, r.payload, "", true));
        EXPECT_EQ(json::parse(out)["message"], r.message);
        out.clear();
        EXPECT_FALSE(write_mesh_payload_json(out, r.payload));
        EXPECT_EQ(json::parse(out)["message"], r.message);
    }
    out.clear();
    // Seven bytes are the start of a valid payload cut short. Just the refusal is checked, not its
    // wording.
    EXPECT_FALSE(write_mesh_payload_json(out, std::vector<std::byte>(payload.begin(), payload.begin() + 7)));
    EXPECT_EQ(json::parse(out)["accepted"], false);
}

TEST(BlobWritersTest, StreamedBlobsGoToTheirFileOrIntoTheRecord) {
    const auto folder = testing_support::fresh_folder("out");
    const std::string payload = "texture bytes";
    std::string out;
    // Nothing in the test creates the folder named deep, so the writer has to make it before it
    // can write the file.
    const std::string file = (folder / "deep" / "t.bin").string();
    ASSERT_TRUE(write_streamed_blob_json(out, bytes_of(payload), "texture", file, "", "0042", "/api/content"));
    const json written = json::parse(out);
    EXPECT_EQ(written["payloadPath"], file);
    EXPECT_EQ(written["contentHashText"], std::to_string(written["contentHash"].get<std::uint64_t>()));
    EXPECT_FALSE(written.contains("payload"));
    const auto stored = read_file_bytes(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->data()), stored->size()), payload);

    out.clear();
    // With an empty file path the bytes go into the record as base64 instead.
    ASSERT_TRUE(write_streamed_blob_json(out, bytes_of(payload), "font", "", "", "7", "/api/content"));
    EXPECT_EQ(json::parse(out)["payload"], base64_encode(bytes_of(payload)));

    out.clear();
    EXPECT_FALSE(write_streamed_blob_json(out, {}, "font", "", "", "7", "/api/content"));
    EXPECT_EQ(json::parse(out)["message"], "font asset has no payload");

    // A file where the output folder should be.
    std::ofstream(folder / "blocker") << "x";
    out.clear();
    // The parent path is a regular file, so no directory can be made there and the write has to
    // fail.
    EXPECT_FALSE(write_streamed_blob_json(out, bytes_of(payload), "texture", (folder / "blocker" / "t.bin").string(),
                                          "", "7", "/api/content"));
    // Searching backwards from position 0 can match just at the start, so this is a prefix test;
    // the text after the prefix is left open.
    EXPECT_EQ(json::parse(out)["message"].get<std::string>().rfind("could not create texture blob output directory: ", 0),
              0u);
}

}  // namespace
}  // namespace tovel

// A scene's cooked assets over HTTP: the metadata answer names a content blob
// holding exactly the cooked payload, and every refusal has its own code.

#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>

namespace tovel::server {
namespace {

using nlohmann::json;

class HttpAssetRoutesTest : public testing::InProcessServerTest {
protected:
    void SetUp() override {
        InProcessServerTest::SetUp();
        CookedSceneSnapshot snapshot = testing::sample_snapshot(2);
        snapshot.assets.push_back(asset(41, AssetKind::mesh, 9001, "mesh-bytes"));
        snapshot.assets.push_back(asset(42, AssetKind::font, 9002, "font-bytes"));
        snapshot.assets.push_back(asset(43, AssetKind::texture, 9003, ""));  // fetched elsewhere
        testing::write_snapshot(scene_, snapshot);
        start();
    }

    static CookedAssetBlob asset(std::uint64_t id, AssetKind kind, std::uint64_t hash, std::string_view payload) {
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{id};
        blob.kind = kind;
        blob.content_hash = hash;
        blob.uncompressed_size = payload.size() * 3;
        for (const char c : payload) blob.compressed_payload.push_back(static_cast<std::byte>(c));
        blob.compressed_size = payload.size();
        return blob;
    }

    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

    // "s" naming the scene by its absolute path, as a runtime opened on a
    // scene file sends it instead of a project id.
    std::string absolute_scene_item() const { return scene_item(scene_); }
    static std::string scene_item(const std::string& scene) {
        std::string item = "s=";
        for (const unsigned char c : scene) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                item += static_cast<char>(c);
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                item += '%';
                item += kHex[c >> 4];
                item += kHex[c & 15];
            }
        }
        return item;
    }
};

TEST_F(HttpAssetRoutesTest, MetadataNamesTheCookedPayload) {
    struct Case {
        std::string path;
        std::uint64_t hash;
        std::string payload;
        std::string content_scope;
    };
    const std::string by_id = "p=" + project_id_;
    const std::vector<Case> cases = {
        {"/api/asset-representations?assetKind=mesh&assetId=41&contentHash=9001&" + by_id, 9001, "mesh-bytes", by_id},
        {"/api/asset-representations?assetKind=mesh&assetId=41&" + by_id + "&s=Scenes/Main.usda&w=main", 9001,
         "mesh-bytes", by_id},
        {"/api/font-blob?assetId=42&" + by_id, 9002, "font-bytes", by_id},
        // No project id: the absolute scene names the project, for the
        // metadata and for the content it points at.
        {"/api/asset-representations?assetKind=mesh&assetId=41&" + absolute_scene_item(), 9001, "mesh-bytes",
         absolute_scene_item()},
    };
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = http.Get(c.path);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json body = json::parse(answer->body);
        EXPECT_EQ(body["accepted"], true);
        EXPECT_EQ(body["contentHash"].get<std::uint64_t>(), c.hash);
        EXPECT_EQ(body["uncompressedSize"].get<std::uint64_t>(), c.payload.size() * 3);
        EXPECT_FALSE(body.contains("selected"));
        const std::string url = body["contentUrl"];
        ASSERT_EQ(url.rfind("/api/content/sha256/", 0), 0u);
        const auto content = http.Get(url + "?" + c.content_scope);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->status, 200);
        EXPECT_EQ(content->body, c.payload);
    }
}

TEST_F(HttpAssetRoutesTest, RefusalsHaveTheirCodes) {
    struct Case {
        std::string path;
        int status;
        std::string code;
    };
    const std::string p = "&p=" + project_id_;
    std::vector<Case> cases = {
        {"/api/asset-representations?assetKind=mesh&assetId=41", 400, "project_context_required"},
        {"/api/asset-representations?assetKind=mesh&assetId=41&p=nope", 404, "project_not_found"},
        // Only an absolute scene path names a project by itself.
        {"/api/asset-representations?assetKind=mesh&assetId=41&s=Scenes/Main.usda", 400, "project_context_required"},
        {"/api/asset-representations?assetKind=mesh&assetId=41&s=/elsewhere/Scenes/Main.usda", 404,
         "project_not_found"},
        {"/api/content/sha256/" + std::string(64, 'a') + "?s=/elsewhere/Scenes/Main.usda", 404, "project_not_found"},
        {"/api/asset-representations?assetKind=model&assetId=41" + p, 400, "bad_request"},
        {"/api/asset-representations?assetKind=mesh&assetId=4x1" + p, 400, "bad_request"},
        {"/api/asset-representations?assetKind=mesh" + p, 400, "bad_request"},
        {"/api/asset-representations?assetKind=mesh&assetId=41&contentHash=-1" + p, 400, "bad_request"},
        {"/api/asset-representations?assetKind=mesh&assetId=77" + p, 404, "not_found"},
        // A font is no mesh, and a mesh no font.
        {"/api/asset-representations?assetKind=mesh&assetId=42" + p, 404, "not_found"},
        {"/api/font-blob?assetId=41" + p, 404, "not_found"},
        {"/api/asset-representations?assetKind=texture&assetId=43" + p, 404, "not_found"},
        {"/api/asset-representations?assetKind=mesh&assetId=41&contentHash=5" + p, 409, "content_hash_mismatch"},
        {"/api/asset-representations?assetKind=mesh&usage=collision&assetId=41" + p, 404, "not_found"},
        {"/api/asset-representations?assetKind=mesh&assetId=41&s=../../etc/passwd" + p, 404, "invalid_link"},
    };
    // An absolute scene names a project only from inside its folder, however
    // it is spelt: not from a folder whose name merely begins with the
    // project's, nor through "..", nor through a link inside the project that
    // leads out of it. Each of these scenes exists.
    const std::filesystem::path sibling = package_.string() + "2";
    write(sibling / "Scenes" / "Main.usda", "#usda 1.0\n");
    write(root_ / "outside.usda", "#usda 1.0\n");
    std::filesystem::create_directory_symlink(root_, package_ / "Scenes" / "escape");
    for (const std::filesystem::path& scene :
         {sibling / "Scenes" / "Main.usda", package_ / "Scenes" / ".." / ".." / "outside.usda",
          package_ / "Scenes" / "escape" / "outside.usda", package_ / "Scenes" / "escape" / "Demo.tovelproject2" /
                                                               "Scenes" / "Main.usda"}) {
        cases.push_back({"/api/asset-representations?assetKind=mesh&assetId=41&" + scene_item(scene.string()), 404,
                         "project_not_found"});
        cases.push_back({"/api/content/sha256/" + std::string(64, 'a') + "?" + scene_item(scene.string()), 404,
                         "project_not_found"});
    }
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = http.Get(c.path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(json::parse(answer->body)["code"], c.code);
    }
}

}  // namespace
}  // namespace tovel::server

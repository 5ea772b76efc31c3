// A project file's bytes and its preview over HTTP: what is served stays in
// the project folder, and only an image that decodes is offered as a
// picture.

#include "pipeline/cook/tests/image_fixtures.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace tovel::server {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Drives the project-asset content route and the asset-preview route of a server in the same
// process. SetUp fills the project folder with a script, four encodings of one small picture, a
// text posing as a picture and a link to a file outside, and only then starts the server. The
// tests ask through get and scoped, and compare served bodies with what file reads back from disk.
// A preview answer carries a content URL instead of picture bytes, so one test follows that URL to
// the content route.
class HttpAssetPreviewRoutesTest : public testing::InProcessServerTest {
protected:
    void SetUp() override {
        InProcessServerTest::SetUp();
        // write creates no folders and does not report a failed open, so both folders must exist
        // before it is called.
        fs::create_directories(package_ / "Textures");
        fs::create_directories(package_ / "Scripts");
        write("Scripts/Spin.lua", "-- spins\nlocal speed = 2\n");
        // The extension claims PNG but the bytes are text, so a preview decided by name alone
        // would wrongly offer this file.
        write("Textures/fake.png", "this is no picture");
        // All four files hold the same 4 by 2 gradient and differ only in encoding and extension.
        // The upper-case a.JPG shows that the type lookup ignores case.
        for (const auto& [name, format] : std::vector<std::pair<std::string, test::ImageFormat>>{
                 {"a.png", test::ImageFormat::png},
                 {"a.bmp", test::ImageFormat::bmp},
                 {"a.tga", test::ImageFormat::tga},
                 {"a.JPG", test::ImageFormat::jpg}}) {
            const auto bytes = test::encode_image(format, 4, 2, test::gradient(4, 2));
            write("Textures/" + name, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        std::ofstream(root_ / "outside.png") << "secret";
        // By its spelling this path lies inside the project, yet opening it reads the file
        // outside. A check of the path's text alone would let it through.
        fs::create_symlink(root_ / "outside.png", package_ / "Textures" / "leak.png");
        start();
    }

    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(package_ / relative, std::ios::binary) << bytes;
    }
    // Binary mode keeps the bytes comparable with a reply body. A file that cannot be opened reads
    // as an empty string.
    std::string file(const std::string& relative) const {
        std::ifstream in(package_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The result is empty when no reply arrived, so callers assert it before reading status or
    // body.
    httplib::Result get(const std::string& path_and_query) const {
        httplib::Client client("127.0.0.1", port_);
        return client.Get(path_and_query);
    }
    // The query is appended after the project id as it stands, so it has to be empty or begin with
    // "&".
    std::string scoped(const std::string& route, const std::string& query) const {
        return route + "?p=" + project_id_ + query;
    }
};

TEST_F(HttpAssetPreviewRoutesTest, ContentServesTheFileWithTheTypeOfItsExtension) {
    for (const auto& [path, type] : std::vector<std::pair<std::string, std::string>>{
             {"Scripts/Spin.lua", "text/x-lua; charset=utf-8"},
             {"Textures/a.png", "image/png"},
             {"Textures/a.JPG", "image/jpeg"},
             {"Scenes/Main.usda", "text/plain; charset=utf-8"}}) {
        SCOPED_TRACE(path);
        const auto answer = get(scoped("/api/project-asset/content", "&path=" + path));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        EXPECT_EQ(answer->get_header_value("Content-Type"), type);
        EXPECT_EQ(answer->body, file(path));
    }
}

TEST_F(HttpAssetPreviewRoutesTest, ContentAndPreviewRefusePathsThatLeaveTheProjectOrAreNoFiles) {
    struct Case {
        std::string query;
        int status;
        std::string code;
    };
    // Apart from the empty path, which is a bad request, unusable paths share one 404 code, so a
    // reply does not tell a file outside from a missing one. Textures/../../outside.png goes down
    // one folder and up two, landing beside the project where the file does exist. The last row
    // has a good path, so only its workspace can cause the refusal.
    const std::vector<Case> cases{
        {"&path=", 400, "bad_request"},
        {"&path=../outside.png", 404, "asset_not_found"},
        {"&path=Textures/../../outside.png", 404, "asset_not_found"},
        {"&path=" + (root_ / "outside.png").string(), 404, "asset_not_found"},
        {"&path=Textures/leak.png", 404, "asset_not_found"},
        {"&path=Textures", 404, "asset_not_found"},
        {"&path=Textures/missing.png", 404, "asset_not_found"},
        {"&path=project.json", 404, "asset_not_found"},
        {"&path=Textures/a.png&w=nowhere", 404, "workspace_not_found"},
    };
    for (const std::string route : {"/api/project-asset/content", "/api/asset-preview"}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(route + row.query);
            // Both routes get type=project so that one table serves them; the content route also
            // answers without it, as the test above shows.
            const auto answer = get(scoped(route, "&type=project" + row.query));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, row.status);
            EXPECT_EQ(json::parse(answer->body)["code"], row.code);
            EXPECT_EQ(answer->body.find("secret"), std::string::npos);
        }
    }
    // The path is valid here and no project is named, so the missing project is what gets refused.
    const auto unnamed = get("/api/project-asset/content?path=Textures/a.png");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->status, 400);
}

TEST_F(HttpAssetPreviewRoutesTest, AnImageThatDecodesIsItsOwnPreviewOnTheContentRoute) {
    for (const auto& [path, type] : std::vector<std::pair<std::string, std::string>>{
             {"Textures/a.png", "image/png"},
             {"Textures/a.bmp", "image/bmp"},
             {"Textures/a.tga", "image/x-tga"},
             {"Textures/a.JPG", "image/jpeg"}}) {
        SCOPED_TRACE(path);
        const auto answer = get(scoped("/api/asset-preview", "&type=project&kind=Image&generation=1&path=" + path));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json reply = json::parse(answer->body);
        EXPECT_EQ(reply["accepted"], true);
        EXPECT_EQ(reply["contentType"], type);
        const std::string content_url = reply["contentUrl"];
        // rfind with position 0 can match only at the start, which makes this a prefix check. The
        // prefix ends in "?", so the URL already has a query and the project id can be added with
        // "&".
        ASSERT_EQ(content_url.rfind("/api/project-asset/content?", 0), 0u) << content_url;
        // Root-relative: the client adds its own origin and scope items.
        const auto content = get(content_url + "&p=" + project_id_);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->status, 200);
        EXPECT_EQ(content->body, file(path));
    }
}

// Having no preview is an ordinary answer: status 200 with accepted false and a reason. The rows
// cover an image name that does not decode, a file that is no image, and two other asset types.
TEST_F(HttpAssetPreviewRoutesTest, EverythingElseHasNoPreviewAndSaysWhy) {
    for (const std::string query : {"&type=project&path=Textures/fake.png", "&type=project&path=Scripts/Spin.lua",
                                    "&type=store&uri=tovel-store://mesh/crate", "&type=material&path=/World/M"}) {
        SCOPED_TRACE(query);
        const auto answer = get(scoped("/api/asset-preview", query));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json reply = json::parse(answer->body);
        EXPECT_EQ(reply["accepted"], false);
        EXPECT_EQ(reply["unavailable"], true);
        // A missing reason falls back to the empty string, so absent and empty both fail here.
        EXPECT_FALSE(reply.value("reason", "").empty());
        EXPECT_FALSE(reply.contains("contentUrl"));
    }
    // A type the route does not know is a bad request, unlike the known types above, even though
    // the path names a real picture.
    const auto unknown = get(scoped("/api/asset-preview", "&type=sculpture&path=Textures/a.png"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
}

}  // namespace
}  // namespace tovel::server

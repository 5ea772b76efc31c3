// The player's comment call against the real project server: the comment
// lands in the served project's workspace comments, and a wrong token stores
// nothing.

#include "apps/player/app/tests/spawned_program.hpp"
#include "apps/player/native/native_service_client.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;
using testing::SpawnedProgram;
using testing::SpawnOptions;

// Pairs the callback's two arguments so that a single promise can carry them.
struct Posted {
    NativeVornIssue issue;
    std::string message;
};

// Turns the callback-style call into a blocking one. The promise may live on this stack because
// get() waits for the answer; a call that never answers would hang the test, as there is no time
// limit.
Posted post_comment(const std::string& server, const std::string& token, const NativeRuntimeCommentDraft& draft) {
    std::promise<Posted> answered;
    native_vorn_create_runtime_comment(server, token, "hello-world-sample-0001", "Scenes/Main.usda", "main", draft,
                                       [&answered](NativeVornIssue issue, std::string message) {
                                           answered.set_value({std::move(issue), std::move(message)});
                                       });
    return answered.get_future().get();
}

TEST(PlayerCommentProgram, ACommentPostedByThePlayerIsStoredByTheProjectServer) {
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id left behind.
    const fs::path work = fs::temp_directory_path() / ("tovel-player-comment-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    // Comments are written into the served project: a copy, never the committed sample.
    const fs::path sample = work / "HelloWorld.tovelproject";
    fs::copy(fs::path(TOVEL_SOURCE_DIR) / "samples" / "HelloWorld.tovelproject", sample, fs::copy_options::recursive);
    const fs::path token_file = work / "token";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(token_file) << "s3cret\n";

    SpawnOptions options;
    options.stderr_file = work / "server.err";
    // Port 0 lets the system choose a free port, which is why the real address has to be read from
    // the ready line below.
    SpawnedProgram server(TOVEL_PROJECT_SERVER_PROGRAM,
                          {"--address", "127.0.0.1:0", "--token-file", token_file.string(), sample.string()}, options);
    const auto ready = server.read_line();
    ASSERT_TRUE(ready.has_value());
    const std::string prefix = "Project server listening on ";
    ASSERT_EQ(ready->rfind(prefix, 0), 0u) << *ready;
    const std::string url = "http://" + ready->substr(prefix.size());

    NativeRuntimeCommentDraft draft;
    draft.body = "the cube clips the floor";
    draft.client_mutation_id = "player-1";
    draft.anchor_kind = "runtime";
    draft.anchor_path = "/World/Cube";
    draft.entity_id = 77;
    draft.world_position = {1.0f, 2.0f, 3.0f};
    // Infinity has no JSON number. The check on anchorLocalPosition below accepts a missing or
    // null field for it.
    draft.local_position = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    draft.capture.capsule_key = "sha256:" + std::string(64, 'a');
    draft.capture.runtime_id = "varev-runtime";
    draft.capture.tick = 9;

    const fs::path comments = sample / "Workspaces" / "comments.json";
    // The wrong token goes first, while comments.json does not exist yet; after a successful post,
    // its absence could no longer prove that nothing was stored.
    const Posted refused = post_comment(url, "wrong", draft);
    EXPECT_TRUE(refused.issue.is_failure());
    EXPECT_FALSE(fs::exists(comments));

    const Posted posted = post_comment(url, "s3cret", draft);
    EXPECT_FALSE(posted.issue.is_failure()) << posted.issue.message;
    EXPECT_EQ(posted.message, "Comment added");
    // The server is stopped and waited for before the file is read, so nothing is still writing to
    // it.
    server.terminate();
    EXPECT_EQ(server.wait(), 0);

    std::ifstream in(comments);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, text that does not parse gives a discarded value, and the next
    // assertion then fails with the text shown.
    const auto document = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(document.is_object()) << text.str();
    const auto& stored = document["workspaces"][0]["comments"];
    ASSERT_EQ(stored.size(), 1u) << text.str();
    const auto& comment = stored[0];
    EXPECT_EQ(comment["body"], draft.body);
    EXPECT_EQ(comment["clientMutationId"], "player-1");
    EXPECT_EQ(comment["anchorPath"], "/World/Cube");
    // The entity id set as the number 77 is expected back as a string.
    EXPECT_EQ(comment["anchorEntityId"], "77");
    EXPECT_EQ(comment["sceneUri"], "Scenes/Main.usda");
    EXPECT_EQ(comment["anchorWorldPosition"], nlohmann::json::array({1.0, 2.0, 3.0}));
    EXPECT_FALSE(comment.contains("anchorLocalPosition") && !comment["anchorLocalPosition"].is_null());
    EXPECT_EQ(comment["runtimeCapsuleKey"], draft.capture.capsule_key);
    EXPECT_EQ(comment["runtimeTick"], 9);
    // A failed ASSERT returns before this line, so the folder with the server's error output stays
    // for inspection.
    fs::remove_all(work);
}

}  // namespace
}  // namespace tovel::runtime

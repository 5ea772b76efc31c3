// The agent prompt's small values: providers and their raw values, model
// lists and labels, the authoring scope's equality and scene id, and the
// output capture's snapshot.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {
namespace {

TEST(VornAgentProviderTest, RawValuesTitlesAndModels) {
    EXPECT_EQ(rawValue(VornAgentProvider::codex), "codex");
    EXPECT_EQ(rawValue(VornAgentProvider::claude), "claude");
    EXPECT_EQ(title(VornAgentProvider::codex), "Codex");
    EXPECT_EQ(title(VornAgentProvider::claude), "Claude");
    // The order matters as well as the content, because the controller takes the first entry when
    // the provider changes or a stored model does not fit.
    EXPECT_EQ(VornAgentModel::options(VornAgentProvider::codex),
              (std::vector<std::string>{"gpt-5.3-codex-spark", "gpt-5.3-codex"}));
    EXPECT_EQ(VornAgentModel::options(VornAgentProvider::claude), (std::vector<std::string>{"sonnet", "opus"}));
}

TEST(VornAgentProviderTest, OnlyAnExactRawValueNamesAProvider) {
    EXPECT_EQ(vornAgentProviderFromRaw("claude"), VornAgentProvider::claude);
    EXPECT_EQ(vornAgentProviderFromRaw("codex"), VornAgentProvider::codex);
    // Nothing is trimmed or folded to lower case, so a title such as "Claude" or a stray space
    // gives no provider instead of a near match.
    for (const char* text : {"Claude", "Codex", "", " claude", "claude "}) {
        EXPECT_EQ(vornAgentProviderFromRaw(text), std::nullopt) << text;
    }
}

TEST(VornAgentModelTest, TitlesByExactComparison) {
    // A model without a title of its own is shown as it is. "GPT-5.3-codex" differs from a known
    // name only in case and so comes back unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"gpt-5.3-codex-spark", "GPT-5.3 Codex Spark"},
        {"gpt-5.3-codex", "GPT-5.3 Codex"},
        {"sonnet", "Claude Sonnet"},
        {"opus", "Claude Opus"},
        {"GPT-5.3-codex", "GPT-5.3-codex"},
        {"", ""},
        {"o3", "o3"},
    };
    for (const auto& [model, label] : rows) EXPECT_EQ(VornAgentModel::title(model), label) << model;
}

TEST(VornAgentAuthoringScopeTest, EqualityCoversEveryField) {
    VornAgentAuthoringScope a;
    a.projectId = "p";
    a.selectedPaths = {"/World/Cube"};
    a.cameraContext = "free editor camera";
    VornAgentAuthoringScope b = a;
    EXPECT_EQ(a, b);
    b.cameraContext = "game camera";
    EXPECT_NE(a, b);
    // Copying the first scope back undoes the camera change, so the next inequality rests on
    // baseRevision alone.
    b = a;
    b.baseRevision = 1;
    EXPECT_NE(a, b);
}

TEST(VornAgentAuthoringScopeTest, SceneId) {
    // The id starts at the first "/Scenes/", so a second folder of that name stays inside it. With
    // nothing after the folder, or with another case, the whole path is the id.
    const std::pair<const char*, const char*> rows[] = {
        {"/p/Scenes/Main.usda", "Scenes/Main.usda"},
        {"/p/Scenes/a/Scenes/b.usda", "Scenes/a/Scenes/b.usda"},
        {"/p/Scenes/", "/p/Scenes/"},
        {"/p/Main.usda", "/p/Main.usda"},
        {"/p/scenes/Main.usda", "/p/scenes/Main.usda"},
        {"", ""},
    };
    for (const auto& [path, id] : rows) {
        VornAgentAuthoringScope scope;
        scope.scenePath = path;
        EXPECT_EQ(scope.sceneId(), id) << path;
    }
}

TEST(AgentProcessOutputCaptureTest, AppendsAndReadsWholeUtf8Only) {
    AgentProcessOutputCapture capture;
    capture.append("");
    EXPECT_EQ(capture.snapshot(), "");
    capture.append("ab");
    capture.append("");
    capture.append("c");
    EXPECT_EQ(capture.snapshot(), "abc");
    // One incomplete character hides the whole text, including the valid "abc", but the bytes are
    // kept: the next append completes the character and all of it returns.
    capture.append("\xc3");  // cut short
    EXPECT_EQ(capture.snapshot(), "");
    capture.append("\xa9");  // completed: "é"
    EXPECT_EQ(capture.snapshot(), "abc\xc3\xa9");
    // The byte 0xff cannot occur in UTF-8, so unlike a character cut short, no later append can
    // repair this text.
    capture.append("\xff tail");
    EXPECT_EQ(capture.snapshot(), "");
}

}  // namespace
}  // namespace tovel::editor

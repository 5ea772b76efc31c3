// The request handed to the agent and its command line.

#include <gtest/gtest.h>

#include <sstream>

#include "apps/usd_editor/model/agent/agent_request_text.hpp"

namespace tovel::editor {
namespace {

// A newline at the very end adds no extra line here, so a count of lines cannot reveal one; the
// first test checks the end of the text separately.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The selection and the active layer are left empty, which is what produces the "[]" and
// "(automatic)" rows.
VornAgentAuthoringScope scope() {
    VornAgentAuthoringScope scope;
    scope.projectId = "proj";
    scope.workspaceId = "main";
    scope.scenePath = "/p/Scenes/Main.usda";
    return scope;
}

TEST(LocalAgentPromptTest, BindsTheScopeAndEndsWithTheRequest) {
    const std::string text = localAgentPrompt(scope(), "Paint it red\nand blue");
    const std::vector<std::string> lines = linesOf(text);
    // Thirteen lines plus one for the newline inside the request. The count is asserted because
    // the lines are read by index up to 13.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "Work only through the installed Vorn MCP tools. Do not modify local files or use shell commands.");
    EXPECT_EQ(lines[1], "First call vorn_workspace with exactly this scope and changeMode: \"continue\":");
    EXPECT_EQ(lines[2], "projectId: proj");
    EXPECT_EQ(lines[3], "workspaceId: main");
    EXPECT_EQ(lines[4], "sceneId: Scenes/Main.usda");
    EXPECT_EQ(lines[7], "selectedPaths: []");
    EXPECT_EQ(lines[11], "Current active layer: (automatic)");
    EXPECT_EQ(lines[12], "User request: Paint it red");
    EXPECT_EQ(lines[13], "and blue");
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(LocalAgentPromptTest, SelectionLayerAndSceneRows) {
    struct Row {
        const char* name;
        std::vector<std::string> selected;
        std::string layer;
        std::string scenePath;
        std::string workspace;
        std::vector<std::string> expected;  // lines that must appear, in order
    };
    // A selection that is not empty spreads over several lines, one path each, with a comma after
    // every path but the last. An empty workspace still keeps its row, with nothing after the
    // colon and space.
    const Row rows[] = {
        {"one path", {"/World/Cube"}, "", "/p/Scenes/Main.usda", "main",
         {"selectedPaths: [", "  \"/World/Cube\"", "]"}},
        {"two paths", {"/World/A", "/World/B \"q\""}, "", "/p/Scenes/Main.usda", "main",
         {"selectedPaths: [", "  \"/World/A\",", "  \"/World/B \"q\"\"", "]"}},
        {"a named layer", {}, "anon:layer1", "/p/Scenes/Main.usda", "main", {"Current active layer: anon:layer1"}},
        {"a scene outside Scenes", {}, "", "/p/Other.usda", "main", {"sceneId: /p/Other.usda"}},
        {"an empty workspace", {}, "", "/p/Scenes/Main.usda", "", {"workspaceId: "}},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh scope, so the values of one row cannot reach the next.
        VornAgentAuthoringScope s = scope();
        s.selectedPaths = row.selected;
        s.activeLayerId = row.layer;
        s.scenePath = row.scenePath;
        s.workspaceId = row.workspace;
        const std::vector<std::string> lines = linesOf(localAgentPrompt(s, "go"));
        // The search finds only the first expected line; the rest must follow it directly. For
        // "two paths" that means four neighbouring lines, from the opening bracket to the closing
        // one.
        auto at = std::find(lines.begin(), lines.end(), row.expected.front());
        ASSERT_NE(at, lines.end()) << row.name;
        for (const std::string& expected : row.expected) {
            // Checked before every read, since a text that ends too early would otherwise be read
            // past its last line.
            ASSERT_NE(at, lines.end()) << row.name;
            EXPECT_EQ(*at, expected) << row.name;
            ++at;
        }
    }
}

TEST(LocalAgentArgumentsTest, CommandLines) {
    // The request is the last element for both providers, while the folder appears only in codex's
    // list, after "-C".
    EXPECT_EQ(localAgentArguments(VornAgentProvider::codex, "gpt-5.3-codex", "/run/x", "do it"),
              (std::vector<std::string>{"exec", "--json", "--model", "gpt-5.3-codex", "--sandbox", "read-only",
                                        "--skip-git-repo-check", "-C", "/run/x", "do it"}));
    // The space in the model and the shell characters in the request stay inside single elements,
    // with no quoting or escaping added.
    EXPECT_EQ(localAgentArguments(VornAgentProvider::claude, "odd model", "/run/x", "$(rm -rf ~); do it"),
              (std::vector<std::string>{"--print", "--model", "odd model", "--output-format", "stream-json",
                                        "--allowedTools", "mcp__plugin_vorn_vorn__*", "$(rm -rf ~); do it"}));
}

}  // namespace
}  // namespace tovel::editor

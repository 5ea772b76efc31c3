/*
 * Builds the two inputs for starting a local agent: the prompt text and the argument vector.
 * localAgentPrompt mixes fixed instructions with the scope's identifiers, selection and active
 * layer, then adds the user's request. localAgentArguments places a finished text last in the
 * command line of the chosen provider. Neither calls the other, so handing the prompt on as
 * requestText is left to the caller.
 */
#include "apps/usd_editor/model/agent/agent_request_text.hpp"

namespace tovel::editor {
namespace {

// Puts each path on its own line between the brackets, with a comma after every path but the last:
// "/A" and "/B" give the lines [, "/A", with a comma, "/B" without one, and ]. No paths give [] on
// the same line.
std::string selectionList(const std::vector<std::string>& paths) {
    if (paths.empty()) return "[]";
    std::string list = "[\n";
    for (std::size_t index = 0; index < paths.size(); ++index) {
        // Written as stored, without escaping: the agent reads paths, not JSON texts.
        list += "  \"" + paths[index] + "\"";
        list += index + 1 < paths.size() ? ",\n" : "\n";
    }
    return list + "]";
}

}  // namespace

std::string localAgentPrompt(const VornAgentAuthoringScope& scope, std::string_view requestText) {
    // The order matters: the identifiers directly follow the vorn_workspace instruction that needs
    // them, a later line refers back to them as "above", and the request closes the text. An empty
    // activeLayerId is written as (automatic), so an unset layer still reads as a value.
    const std::vector<std::string> lines{
        "Work only through the installed Vorn MCP tools. Do not modify local files or use shell commands.",
        "First call vorn_workspace with exactly this scope and changeMode: \"continue\":",
        "projectId: " + scope.projectId,
        "workspaceId: " + scope.workspaceId,
        "sceneId: " + scope.sceneId(),
        "Work directly in that exact workspace. Do not create, select, or report another workspace.",
        "The authoritative current editor selection is this JSON array:",
        "selectedPaths: " + selectionList(scope.selectedPaths),
        "Selection is an explicit target only. Use selectedPaths when the request explicitly names the selected "
        "object(s), or uses a pronoun that clearly refers to an explicitly selected target. Do not repurpose "
        "selected geometry for a scene-wide, world-wide, rendering, or project-wide request. For any non-entity "
        "request, inspect the relevant typed schema and use its declared target; a schema may declare a sceneRoot "
        "target instead of an entity. Do not confuse an entity's visual, material, or prim property with a global "
        "scene or renderer setting: select the semantic owner declared by the schema. Interpret global language as "
        "scene or renderer intent; interpret UI intent only when the request explicitly says UI, HUD, menu, or "
        "panel. If selectedPaths is empty and the request explicitly depends on selection, explain that nothing is "
        "selected instead of guessing a target.",
        "Make exactly the minimum calls needed: inspect focused schemas, query only the directly relevant target, "
        "then call vorn_change once. vorn_change validates atomically, so do not call vorn_verify unless "
        "vorn_change reports a validation or authoring failure.",
        "Do not claim completion unless the successful vorn_change resultLocation exactly matches the projectId, "
        "workspaceId, and sceneId above. Stop immediately after the successful result. A brief plain-language "
        "summary is enough; do not emit protocol markers.",
        "Current active layer: " + (scope.activeLayerId.empty() ? std::string("(automatic)") : scope.activeLayerId),
        "User request: " + std::string(requestText),
    };
    std::string text;
    for (const std::string& line : lines) {
        // The text is empty only before the first line, a non-empty literal, so newlines fall
        // between lines and none follows the user's words.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::vector<std::string> localAgentArguments(VornAgentProvider provider, const std::string& model,
                                             const std::string& workingFolder, const std::string& requestText) {
    // This form does not use workingFolder; only the Codex form names a folder. Any provider other
    // than claude falls through to the Codex form.
    if (provider == VornAgentProvider::claude) {
        return {"--print", "--model", model, "--output-format", "stream-json", "--allowedTools",
                "mcp__plugin_vorn_vorn__*", requestText};
    }
    return {"exec", "--json", "--model", model, "--sandbox", "read-only", "--skip-git-repo-check", "-C",
            workingFolder, requestText};
}

}  // namespace tovel::editor

#include "apps/usd_editor/model/stores/viewport_scope.hpp"

#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

EditorConfiguration viewportScopeConfiguration(const EditorConfiguration& configured, std::string transportWorkspace,
                                               std::string_view servedProjectPath) {
    EditorConfiguration scope = configured;
    scope.workspace = std::move(transportWorkspace);
    // Hosted with no project folder here, a relative scene is the served
    // project's: the viewport stream takes it only as a path inside the
    // folder the server serves, which the project description names. Left
    // relative, the host would resolve it against this machine's working
    // folder and the server would refuse it. Until that description arrives
    // the scene stays unnamed, so nothing is opened against a folder the
    // server does not serve.
    const std::string_view scene = trimmedWhitespace(configured.scenePath);
    const bool relativeScene = !scene.empty() && !scene.starts_with('/') && scene.find("://") == std::string_view::npos;
    if (isHostedProject(configured) && blank(configured.projectPath) && relativeScene) {
        scope.scenePath =
            servedProjectPath.empty() ? std::string() : hostedScenePath(configured.scenePath, servedProjectPath);
    }
    return scope;
}

bool viewportScopeDiffers(const EditorConfiguration& shown, std::string_view shownProject,
                          const EditorConfiguration& wanted, std::string_view wantedProject) {
    return wanted.scenePath != shown.scenePath || wanted.address != shown.address ||
           wanted.workspace != shown.workspace || wantedProject != shownProject;
}

}  // namespace tovel::editor

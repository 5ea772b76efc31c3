/*
 * Converts view settings to and from their stored form, and completes the parsed configuration for
 * start-up. There the launch scope saved for the project server is applied first, then the scene
 * path is joined to the project path, and last the client id is made unique.
 * rememberHostedProjectLaunchScope saves the scope that a later start reads back, both under the
 * project server URL. Paths are worked out from their text alone, without looking at the disk.
 */
#include "apps/usd_editor/model/settings/editor_settings.hpp"

#include <filesystem>

#include <QUuid>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string_view rawValue(HierarchyOrder order) {
    return order == HierarchyOrder::scene ? "scene" : "alphabetical";
}

std::string_view rawValue(ProjectAssetBrowserOrganization organization) {
    return organization == ProjectAssetBrowserOrganization::folders ? "folders" : "typeAndClass";
}

// The comparison is exact, so "Scene" or an unknown text reads as alphabetical, the same as
// nothing stored.
HierarchyOrder hierarchyOrderFromStored(const std::optional<std::string>& stored) {
    return stored && *stored == "scene" ? HierarchyOrder::scene : HierarchyOrder::alphabetical;
}

std::optional<ProjectAssetBrowserOrganization> projectAssetBrowserOrganizationFromRaw(std::string_view text) {
    // Comparing against rawValue keeps reading and writing on one spelling; a new organization has
    // to be in kAllProjectAssetBrowserOrganizations to be found.
    for (const ProjectAssetBrowserOrganization organization : kAllProjectAssetBrowserOrganizations) {
        if (rawValue(organization) == text) return organization;
    }
    return std::nullopt;
}

ProjectAssetBrowserOrganization browserOrganizationFromStored(const std::optional<std::string>& stored) {
    if (!stored) return ProjectAssetBrowserOrganization::typeAndClass;
    return projectAssetBrowserOrganizationFromRaw(*stored).value_or(ProjectAssetBrowserOrganization::typeAndClass);
}

// The order of the fields is fixed: three switches, three constant numbers, then boundsPlacement.
// With only enabled and boundsPlacement on, the line is "snap|1|0|0|0.25|15|0.1|1".
std::string snapSettingsLine(const SnapFlags& flags) {
    std::string line = "snap|";
    line += flags.enabled ? '1' : '0';
    line += '|';
    line += flags.surfaceMode ? '1' : '0';
    line += '|';
    line += flags.alignToSurface ? '1' : '0';
    line += "|0.25|15|0.1|";
    line += flags.boundsPlacement ? '1' : '0';
    return line;
}

// Symbolic links are not followed. "/a/b/../c/" becomes "/a/c" and "a/.." becomes ".", while "/"
// keeps its slash and an empty path stays empty.
std::string standardizedFilePath(std::string_view path) {
    if (path.empty()) return {};
    std::string text = std::filesystem::path(std::string(path)).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.empty()) text = ".";
    return text;
}

std::string hostedScenePath(std::string_view path, std::string_view projectPath) {
    const std::string_view trimmed = trimmedWhitespace(path);
    if (trimmed.empty()) return {};
    if (trimmed.front() == '/') return standardizedFilePath(trimmed);
    const std::string_view project = trimmedWhitespace(projectPath);
    // Without a project a relative scene is only trimmed; with project "/p" the scene
    // "sets/a.usda" becomes "/p/sets/a.usda".
    if (project.empty()) return std::string(trimmed);
    return standardizedFilePath(std::string(project) + "/" + std::string(trimmed));
}

std::optional<HostedProjectLaunchScope> HostedProjectLaunchScopeStore::load(std::string_view serverURL) const {
    const auto stored = defaults_.data(settings_keys::kHostedLaunchScopes);
    return loadHostedLaunchScope(stored.value_or(""), serverURL);
}

void HostedProjectLaunchScopeStore::save(const HostedProjectLaunchScope& scope, std::string_view serverURL) {
    // A URL that yields no key has nothing to be filed under, so the save ends without touching
    // the settings. Otherwise the new text is built from the stored one inside modifyText.
    if (hostedLaunchScopeServerKey(serverURL).empty()) return;
    defaults_.modifyText(settings_keys::kHostedLaunchScopes, [&](const std::optional<std::string>& stored) {
        return std::optional<std::string>(storeHostedLaunchScope(stored.value_or(""), scope, serverURL));
    });
}

EditorViewSettings loadEditorViewSettings(const UserDefaults& defaults) {
    EditorViewSettings settings;
    settings.hierarchyOrder = hierarchyOrderFromStored(defaults.text(settings_keys::kHierarchyOrder));
    settings.showHierarchyStatus = defaults.flag(settings_keys::kShowHierarchyStatus).value_or(false);
    settings.projectAssetBrowserOrganization =
        browserOrganizationFromStored(defaults.text(settings_keys::kProjectAssetBrowserOrganization));
    settings.showFakeAssetSettings = defaults.flag(settings_keys::kShowFakeAssetSettings).value_or(false);
    settings.snap.enabled = defaults.flag(settings_keys::kSnapEnabled).value_or(false);
    settings.snap.surfaceMode = defaults.flag(settings_keys::kSnapSurfaceMode).value_or(false);
    settings.snap.boundsPlacement = defaults.flag(settings_keys::kSnapBoundsPlacement).value_or(false);
    settings.snap.alignToSurface = defaults.flag(settings_keys::kSnapAlignToSurface).value_or(false);
    return settings;
}

// Writes the one setting named and leaves the others alone. `changed` matters just for
// hierarchyOrder, which is not written when it kept its value; the other cases write on each call.
void persistEditorSetting(UserDefaults& defaults, const EditorViewSettings& settings, EditorSetting setting,
                          bool changed) {
    switch (setting) {
        case EditorSetting::hierarchyOrder:
            if (changed) defaults.setText(settings_keys::kHierarchyOrder, rawValue(settings.hierarchyOrder));
            return;
        case EditorSetting::showHierarchyStatus:
            defaults.setFlag(settings_keys::kShowHierarchyStatus, settings.showHierarchyStatus);
            return;
        case EditorSetting::projectAssetBrowserOrganization:
            defaults.setText(settings_keys::kProjectAssetBrowserOrganization,
                             rawValue(settings.projectAssetBrowserOrganization));
            return;
        case EditorSetting::showFakeAssetSettings:
            defaults.setFlag(settings_keys::kShowFakeAssetSettings, settings.showFakeAssetSettings);
            return;
        case EditorSetting::snapEnabled: defaults.setFlag(settings_keys::kSnapEnabled, settings.snap.enabled); return;
        case EditorSetting::snapSurfaceMode:
            defaults.setFlag(settings_keys::kSnapSurfaceMode, settings.snap.surfaceMode);
            return;
        case EditorSetting::snapBoundsPlacement:
            defaults.setFlag(settings_keys::kSnapBoundsPlacement, settings.snap.boundsPlacement);
            return;
        case EditorSetting::snapAlignToSurface:
            defaults.setFlag(settings_keys::kSnapAlignToSurface, settings.snap.alignToSurface);
            return;
    }
}

void rememberHostedProjectLaunchScope(UserDefaults& defaults, const EditorConfiguration& configuration,
                                      std::string_view projectId, std::string_view workspace) {
    if (blank(configuration.projectServerURL)) return;
    const std::string project(trimmedWhitespace(projectId));
    // A scope is saved only with both a project id and a scene. The scene goes in already joined
    // to the project path, and an empty workspace is saved as "main".
    const std::string scene = hostedScenePath(configuration.scenePath, configuration.projectPath);
    if (project.empty() || scene.empty()) return;
    HostedProjectLaunchScopeStore store(defaults);
    store.save({project, configuration.projectPath, scene, workspace.empty() ? "main" : std::string(workspace)},
               configuration.projectServerURL);
}

namespace {

void adjustToLaunchScope(EditorConfiguration& configuration, UserDefaults& defaults) {
    const auto scope = HostedProjectLaunchScopeStore(defaults).load(configuration.projectServerURL);
    if (!scope) return;
    const bool namesTarget = !blank(configuration.projectId) || !blank(configuration.projectPath) ||
                             !blank(configuration.scenePath);
    std::string scopeScene(trimmedWhitespace(scope->scenePath));
    if (!scopeScene.empty() && scopeScene.front() != '/' && !blank(scope->projectPath)) {
        scopeScene = standardizedFilePath(std::string(trimmedWhitespace(scope->projectPath)) + "/" + scopeScene);
    }
    if (namesTarget) {
        // The saved paths belong to the saved project, so they fill gaps only when the ids are
        // equal. Starting with a project folder but no id does not match a saved scope that has
        // one, and the configuration stays as given.
        if (configuration.projectId != scope->projectId) return;
        if (configuration.projectPath.empty()) configuration.projectPath = scope->projectPath;
        if (configuration.scenePath.empty()) configuration.scenePath = scopeScene;
        return;
    }
    configuration.projectId = scope->projectId;
    configuration.projectPath = scope->projectPath;
    configuration.scenePath = scopeScene;
    configuration.workspace = scope->workspace.empty() ? std::string("main") : scope->workspace;
}

}  // namespace

EditorConfiguration startupConfiguration(EditorConfiguration configuration, UserDefaults& defaults) {
    adjustToLaunchScope(configuration, defaults);
    // This follows the launch scope step because that may have supplied the project path. Both
    // views point into `configuration`; the joined path is a new string built before scenePath is
    // overwritten, and the scene view must not be read after that.
    const std::string_view projectPath = trimmedWhitespace(configuration.projectPath);
    const std::string_view scenePath = trimmedWhitespace(configuration.scenePath);
    if (!projectPath.empty() && !scenePath.empty() && scenePath.front() != '/') {
        configuration.scenePath = standardizedFilePath(std::string(projectPath) + "/" + std::string(scenePath));
    }
    // The default id gets a fresh UUID so that two editors started alike have different ids;
    // another id is kept. Once the suffix is on, the id no longer equals the default, so a second
    // call leaves it unchanged.
    if (configuration.clientId.empty() || configuration.clientId == kDefaultEditorClientId) {
        configuration.clientId = std::string(kDefaultEditorClientId) + "-" +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    }
    return configuration;
}

}  // namespace tovel::editor

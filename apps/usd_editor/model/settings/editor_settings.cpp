#include "apps/usd_editor/model/settings/editor_settings.hpp"

#include <filesystem>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string_view rawValue(HierarchyOrder order) {
    return order == HierarchyOrder::scene ? "scene" : "alphabetical";
}

std::string_view rawValue(ProjectAssetBrowserOrganization organization) {
    return organization == ProjectAssetBrowserOrganization::folders ? "folders" : "typeAndClass";
}

HierarchyOrder hierarchyOrderFromStored(const std::optional<std::string>& stored) {
    return stored && *stored == "scene" ? HierarchyOrder::scene : HierarchyOrder::alphabetical;
}

std::optional<ProjectAssetBrowserOrganization> projectAssetBrowserOrganizationFromRaw(std::string_view text) {
    for (const ProjectAssetBrowserOrganization organization : kAllProjectAssetBrowserOrganizations) {
        if (rawValue(organization) == text) return organization;
    }
    return std::nullopt;
}

ProjectAssetBrowserOrganization browserOrganizationFromStored(const std::optional<std::string>& stored) {
    if (!stored) return ProjectAssetBrowserOrganization::typeAndClass;
    return projectAssetBrowserOrganizationFromRaw(*stored).value_or(ProjectAssetBrowserOrganization::typeAndClass);
}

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
    if (project.empty()) return std::string(trimmed);
    return standardizedFilePath(std::string(project) + "/" + std::string(trimmed));
}

std::optional<HostedProjectLaunchScope> HostedProjectLaunchScopeStore::load(std::string_view serverURL) const {
    const auto stored = defaults_.data(settings_keys::kHostedLaunchScopes);
    return loadHostedLaunchScope(stored.value_or(""), serverURL);
}

void HostedProjectLaunchScopeStore::save(const HostedProjectLaunchScope& scope, std::string_view serverURL) {
    if (hostedLaunchScopeServerKey(serverURL).empty()) return;
    defaults_.modifyText(settings_keys::kHostedLaunchScopes, [&](const std::optional<std::string>& stored) {
        return std::optional<std::string>(storeHostedLaunchScope(stored.value_or(""), scope, serverURL));
    });
}

}  // namespace tovel::editor

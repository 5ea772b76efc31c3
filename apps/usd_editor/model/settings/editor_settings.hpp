#pragma once

// The editor's persisted view settings and remembered launch scopes: the keys,
// how their raw texts read back, the viewport snap command, and the scene
// path a remembered scope stores.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"

namespace tovel::editor {

namespace settings_keys {
inline constexpr std::string_view kHierarchyOrder = "VornEditor.hierarchyOrder";
inline constexpr std::string_view kShowHierarchyStatus = "VornEditor.showHierarchyStatus";
inline constexpr std::string_view kProjectAssetBrowserOrganization = "VornEditor.projectAssetBrowserOrganization";
inline constexpr std::string_view kShowFakeAssetSettings = "VornEditor.showFakeAssetSettings.v2";
inline constexpr std::string_view kSnapEnabled = "vornSnapEnabled";
inline constexpr std::string_view kSnapSurfaceMode = "vornSnapSurfaceMode";
inline constexpr std::string_view kSnapBoundsPlacement = "vornSnapBoundsPlacement";
inline constexpr std::string_view kSnapAlignToSurface = "vornSnapAlignToSurface";
inline constexpr std::string_view kUserName = "tovel.editor.userName";
inline constexpr std::string_view kUserId = "tovel.editor.userId";
inline constexpr std::string_view kUserColor = "tovel.editor.userColor";
inline constexpr std::string_view kUserProfiles = "tovel.editor.userProfiles";
inline constexpr std::string_view kHostedLaunchScopes = "vorn.editor.hostedLaunchScopes";
}  // namespace settings_keys

enum class HierarchyOrder { alphabetical, scene };
// How the project pane groups its content; cases in menu order, the raw
// value is the identity.
enum class ProjectAssetBrowserOrganization { typeAndClass, folders };
inline constexpr std::array<ProjectAssetBrowserOrganization, 2> kAllProjectAssetBrowserOrganizations{
    ProjectAssetBrowserOrganization::typeAndClass, ProjectAssetBrowserOrganization::folders};

std::string_view rawValue(HierarchyOrder order);
std::string_view rawValue(ProjectAssetBrowserOrganization organization);
// Exact raw values only.
std::optional<ProjectAssetBrowserOrganization> projectAssetBrowserOrganizationFromRaw(std::string_view text);
// Absent or any text but the exact second raw value reads as the first case.
HierarchyOrder hierarchyOrderFromStored(const std::optional<std::string>& stored);
ProjectAssetBrowserOrganization browserOrganizationFromStored(const std::optional<std::string>& stored);

struct SnapFlags {
    bool enabled = false;
    bool surfaceMode = false;
    bool alignToSurface = false;
    bool boundsPlacement = false;
    bool operator==(const SnapFlags&) const = default;
};

// "snap|" + enabled|surface|align|0.25|15|0.1|bounds, flags as 1 or 0.
std::string snapSettingsLine(const SnapFlags& flags);

// The persisted view settings, as the settings store holds them.
struct EditorViewSettings {
    HierarchyOrder hierarchyOrder = HierarchyOrder::alphabetical;
    bool showHierarchyStatus = false;
    ProjectAssetBrowserOrganization projectAssetBrowserOrganization = ProjectAssetBrowserOrganization::typeAndClass;
    bool showFakeAssetSettings = false;
    SnapFlags snap;
    bool operator==(const EditorViewSettings&) const = default;
};

// One persisted view setting, named by the store when it is assigned.
enum class EditorSetting {
    hierarchyOrder,
    showHierarchyStatus,
    projectAssetBrowserOrganization,
    showFakeAssetSettings,
    snapEnabled,
    snapSurfaceMode,
    snapBoundsPlacement,
    snapAlignToSurface,
};

// The view settings as stored; absent keys give the defaults.
EditorViewSettings loadEditorViewSettings(const UserDefaults& defaults);
// Writes one assigned setting through under its key: the hierarchy order
// only when the assignment changed it, every other setting on every
// assignment (a hand edit of the file survives only the former).
void persistEditorSetting(UserDefaults& defaults, const EditorViewSettings& settings, EditorSetting setting,
                          bool changed);

// "." and ".." steps resolved lexically; no trailing "/" except for "/".
std::string standardizedFilePath(std::string_view path);

// The absolute, standardised path of `path` inside `projectPath` (see the
// model's launch scope rules); blank gives "".
std::string hostedScenePath(std::string_view path, std::string_view projectPath);

// Remembers the open hosted project, its scene and `workspace` ("main" when
// empty) for the configured project server; nothing without a server, a
// project id or a scene.
void rememberHostedProjectLaunchScope(UserDefaults& defaults, const EditorConfiguration& configuration,
                                      std::string_view projectId, std::string_view workspace);

// The configuration the model starts from: the remembered launch scope of
// the configured server applied (a command line that names a target of
// another project ignores it), a relative scene joined to the project folder,
// and a client id of this instance's own (the default id, or none, gets "-"
// and a new lower-case UUID).
EditorConfiguration startupConfiguration(EditorConfiguration configuration, UserDefaults& defaults);

// The remembered launch scope per project server, in the user defaults.
class HostedProjectLaunchScopeStore {
public:
    explicit HostedProjectLaunchScopeStore(UserDefaults& defaults) : defaults_(defaults) {}
    std::optional<HostedProjectLaunchScope> load(std::string_view serverURL) const;
    // Nothing is stored for a URL whose key is empty.
    void save(const HostedProjectLaunchScope& scope, std::string_view serverURL);

private:
    UserDefaults& defaults_;
};

}  // namespace tovel::editor

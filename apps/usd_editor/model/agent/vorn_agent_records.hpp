#pragma once

// The small values the agent prompt passes around: which command-line agent
// runs a request and with which model, the authoring scope that binds a
// request to one project, workspace and scene, and the lock-guarded buffer
// one output stream of an agent collects into.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// Declaration order is the order pickers list them in.
enum class VornAgentProvider { codex, claude };

inline constexpr VornAgentProvider kVornAgentProviders[] = {VornAgentProvider::codex, VornAgentProvider::claude};

[[nodiscard]] std::string_view rawValue(VornAgentProvider provider);
// Only an exact raw value names a provider ("Claude" names none).
[[nodiscard]] std::optional<VornAgentProvider> vornAgentProviderFromRaw(std::string_view text);
[[nodiscard]] std::string_view title(VornAgentProvider provider);

namespace VornAgentModel {
// The model identifiers offered for a provider; the first is its default.
[[nodiscard]] const std::vector<std::string>& options(VornAgentProvider provider);
// The label of a model identifier; an unknown identifier is its own label.
[[nodiscard]] std::string title(std::string_view model);
}  // namespace VornAgentModel

struct VornAgentAuthoringScope {
    std::string serverURL;
    std::string authToken;
    std::string profileId;
    std::string clientId;
    std::string projectId;
    std::string workspaceId;
    std::string scenePath;
    std::string activeLayerId;
    std::vector<std::string> selectedPaths;
    std::uint64_t baseRevision = 0;
    std::string cameraContext;

    bool operator==(const VornAgentAuthoringScope&) const = default;
    // "Scenes/" and what follows the first "/Scenes/" of the scene path; the
    // path itself when there is none or nothing follows it.
    [[nodiscard]] std::string sceneId() const;
};

// Filled by a pipe's reader thread, read whole by another thread.
class AgentProcessOutputCapture {
public:
    void append(std::string_view chunk);
    // Everything so far as UTF-8; bytes that are not valid UTF-8 anywhere
    // make the whole snapshot the empty text.
    [[nodiscard]] std::string snapshot() const;

private:
    mutable std::mutex lock_;
    std::string storage_;
};

}  // namespace tovel::editor

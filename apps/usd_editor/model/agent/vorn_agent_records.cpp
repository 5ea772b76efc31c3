/*
 * Maps agent providers and models to their stored and displayed names, derives the scene
 * identifier from a scene path, and collects process output across threads. The name lookups hold
 * no changing state, while the output capture guards its one buffer with a lock.
 */
#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

#include "apps/usd_editor/model/drag/plain_text_items.hpp"

namespace tovel::editor {

std::string_view rawValue(VornAgentProvider provider) {
    return provider == VornAgentProvider::claude ? "claude" : "codex";
}

// Searches with rawValue itself, so both directions agree; the match is exact, including letter
// case.
std::optional<VornAgentProvider> vornAgentProviderFromRaw(std::string_view text) {
    for (const VornAgentProvider provider : kVornAgentProviders) {
        if (rawValue(provider) == text) return provider;
    }
    return std::nullopt;
}

std::string_view title(VornAgentProvider provider) {
    return provider == VornAgentProvider::claude ? "Claude" : "Codex";
}

namespace VornAgentModel {

const std::vector<std::string>& options(VornAgentProvider provider) {
    // Static, so the returned references stay valid after the call.
    static const std::vector<std::string> codex{"gpt-5.3-codex-spark", "gpt-5.3-codex"};
    static const std::vector<std::string> claude{"sonnet", "opus"};
    return provider == VornAgentProvider::claude ? claude : codex;
}

std::string title(std::string_view model) {
    if (model == "gpt-5.3-codex-spark") return "GPT-5.3 Codex Spark";
    if (model == "gpt-5.3-codex") return "GPT-5.3 Codex";
    if (model == "sonnet") return "Claude Sonnet";
    if (model == "opus") return "Claude Opus";
    // An unlisted model is shown under its own identifier.
    return std::string(model);
}

}  // namespace VornAgentModel

// Cuts at the first marker: "/p/Scenes/Main.usda" gives "Scenes/Main.usda". Without the marker, or
// with nothing after it, the whole path is returned.
std::string VornAgentAuthoringScope::sceneId() const {
    constexpr std::string_view marker = "/Scenes/";
    const std::size_t found = scenePath.find(marker);
    if (found == std::string::npos || found + marker.size() == scenePath.size()) return scenePath;
    return "Scenes/" + scenePath.substr(found + marker.size());
}

void AgentProcessOutputCapture::append(std::string_view chunk) {
    if (chunk.empty()) return;
    const std::lock_guard lock(lock_);
    storage_.append(chunk);
}

// Text that fails the UTF-8 check comes back empty, just as if nothing had been captured; the
// stored bytes stay, so a later snapshot can succeed.
std::string AgentProcessOutputCapture::snapshot() const {
    std::string copy;
    {
        const std::lock_guard lock(lock_);
        copy = storage_;
    }
    // Decoded outside the lock: the reader thread never waits on a check.
    return isStrictUtf8(copy) ? copy : std::string();
}

}  // namespace tovel::editor

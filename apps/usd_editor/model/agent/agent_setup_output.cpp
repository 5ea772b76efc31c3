/*
 * Turns the text that agent command-line tools print into yes-or-no answers and endpoint
 * addresses. The two endpoint readers share reportedEndpoint, which finds the address line and
 * leaves the verdict to trustedAgentMCPURL; the other checks look for fixed wording or parse a
 * JSON plug-in list. Each function works on the output passed to it and keeps no state, so they
 * can be called in any order.
 */
#include "apps/usd_editor/model/agent/agent_setup_output.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/view_text/agent_output_lines.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

using path_text::asciiLowercased;

// The first line whose trimmed text starts with "url:" decides, whatever
// the trust rule makes of it.
std::optional<std::string> reportedEndpoint(std::string_view output, bool anyCase,
                                            const std::string& configuredServerURL,
                                            const AgentServiceConstants& constants) {
    for (const std::string& line : agentOutputLines(output)) {
        const std::string_view trimmed = trimmedWhitespace(line);
        // substr(0, 4) is valid on lines shorter than four characters, an empty one included; they
        // simply fail the comparison.
        const bool urlLine = anyCase ? asciiLowercased(trimmed.substr(0, 4)) == "url:" : trimmed.starts_with("url:");
        if (!urlLine) continue;
        const std::string address(trimmedWhitespace(trimmed.substr(4)));
        // Passing the address under the "mcp" key selects the strict rule: it must already end in
        // the path "/mcp", and is returned as written instead of being completed. Returning here
        // means a refused address is not replaced by a later "url:" line.
        return trustedAgentMCPURL(AgentQueryItems{{"mcp", address}}, configuredServerURL, constants);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> trustedClaudeVornMCPURL(std::string_view output, const std::string& configuredServerURL,
                                                   const AgentServiceConstants& constants) {
    return reportedEndpoint(output, true, configuredServerURL, constants);
}

bool claudeMCPIsConnected(std::string_view output) {
    const std::string lower = asciiLowercased(output);
    return lower.find("connected") != std::string::npos && lower.find("needs authentication") == std::string::npos &&
           lower.find("not authenticated") == std::string::npos;
}

std::optional<std::string> trustedCodexVornMCPURL(std::string_view output, const std::string& configuredServerURL,
                                                  const AgentServiceConstants& constants) {
    // Checked before any address is read, so a server not reported as enabled yields no endpoint
    // however good its "url:" line is.
    if (output.find("enabled: true") == std::string_view::npos) return std::nullopt;
    return reportedEndpoint(output, false, configuredServerURL, constants);
}

bool codexMCPUsesTrustedApproval(std::string_view output) {
    const std::vector<std::string> lines = agentOutputLines(output);
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // Compares the whole line, so a different value or any text after "approve" does not
        // count.
        return trimmedWhitespace(line) == "default_tools_approval_mode: approve";
    });
}

bool codexVornPluginIsCurrent(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into false.
    const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
    if (list.is_discarded() || !list.is_object()) return false;
    const auto installed = list.find("installed");
    if (installed == list.end() || !installed->is_array()) return false;
    // Every element must be an object for the list to count at all.
    if (!std::all_of(installed->begin(), installed->end(), [](const nlohmann::json& e) { return e.is_object(); })) {
        return false;
    }
    // The type must match as well as the value: "enabled" given as the string "true" does not
    // equal the boolean true. A missing key counts as a mismatch.
    const auto has = [](const nlohmann::json& element, const char* key, const nlohmann::json& value) {
        const auto found = element.find(key);
        return found != element.end() && found->type() == value.type() && *found == value;
    };
    // All four conditions must hold for the same element; a current but disabled entry and an
    // enabled older one do not add up to a match. An empty list gives false.
    return std::any_of(installed->begin(), installed->end(), [&](const nlohmann::json& element) {
        return has(element, "pluginId", "vorn@vorn") && has(element, "version", std::string(kVornPluginVersion)) &&
               has(element, "installed", true) && has(element, "enabled", true);
    });
}

}  // namespace tovel::editor

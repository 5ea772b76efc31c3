/*
 * Filters both kinds of presence record through one test and words both kinds of help through one
 * formatter, so scene clients and remote selections follow the same rules. A scene client's absent
 * optional fields become empty strings first, which makes absent and empty behave alike.
 */
#include "apps/usd_editor/records/presence_routing.hpp"

#include <string_view>

#include "apps/usd_editor/records/hex_color.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

bool drawable(std::string_view name, std::string_view color) { return !blank(name) && rgbColorFromHex(color); }

// Tests for empty, not blank: a text of spaces is kept and shown.
std::string orDefault(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

std::string help(std::string_view kind, const std::string& name, std::string_view status, std::string_view layer,
                 std::string_view validation) {
  // The match is exact, so "AI" or an empty kind gets the name alone.
  if (kind != "ai") return name;
  return name + " \u00b7 " + orDefault(status, "Working") + "\nLayer: " + orDefault(layer, "No active layer") +
         "\nValidation: " + orDefault(validation, "pending");
}

}  // namespace

std::vector<SceneClientSummary> routedSceneClients(const std::vector<SceneClientSummary>& clients) {
  std::vector<SceneClientSummary> routed;
  for (const SceneClientSummary& client : clients) {
    if (drawable(client.name, client.color.value_or(""))) routed.push_back(client);
  }
  return routed;
}

std::vector<RemoteSelectionPresence> routedRemoteSelectionPresences(
    const std::vector<RemoteSelectionPresence>& presences) {
  std::vector<RemoteSelectionPresence> routed;
  for (const RemoteSelectionPresence& presence : presences) {
    if (drawable(presence.name, presence.color)) routed.push_back(presence);
  }
  return routed;
}

std::string sceneClientHelp(const SceneClientSummary& client) {
  // The values from value_or last until this full expression ends, so help may view them but must
  // not keep the views.
  return help(client.kind.value_or(""), client.name, client.status.value_or(""), client.activeLayer.value_or(""),
              client.validationStatus.value_or(""));
}

std::string remotePresenceHelp(const RemoteSelectionPresence& presence) {
  return help(presence.kind, presence.name, presence.status, presence.activeLayer, presence.validationStatus);
}

}  // namespace tovel::editor

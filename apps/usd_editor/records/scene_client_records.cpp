/*
 * Finds the clients listed for a scene path and converts one client summary to and from JSON. The
 * lookup hands back a copy, empty when neither spelling of the path has an entry. Both converters
 * must use the same key names for a summary to survive a round trip.
 */
#include "apps/usd_editor/records/scene_client_records.hpp"

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::vector<SceneClientSummary> sceneClientsFor(
    const std::map<std::string, std::vector<SceneClientSummary>>& activeSceneClients, std::string_view path) {
  const std::string trimmed(trimmedWhitespace(path));
  if (trimmed.empty()) return {};
  // The exact spelling wins, so a key that itself holds doubled slashes stays reachable; only the
  // requested path is rewritten below, never the map's keys.
  if (const auto found = activeSceneClients.find(trimmed); found != activeSceneClients.end()) return found->second;
  const std::string forward = path_text::normalizedSeparators(trimmed);
  std::string collapsed;
  collapsed.reserve(forward.size());
  for (std::size_t at = 0; at < forward.size();) {
    // Near the end compare sees just the characters left, so a final single slash is copied as it
    // is. "a//b" becomes "a/b".
    if (forward.compare(at, 2, "//") == 0) {
      collapsed += '/';
      at += 2;
    } else {
      collapsed += forward[at++];
    }
  }
  const auto found = activeSceneClients.find(collapsed);
  return found == activeSceneClients.end() ? std::vector<SceneClientSummary>{} : found->second;
}

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

void from_json(const Json& json, SceneClientSummary& out) {
  const ObjectReader in(json);
  in.required("id", out.id);
  in.required("name", out.name);
  in.optional("color", out.color);
  in.optional("kind", out.kind);
  in.optional("status", out.status);
  in.optional("activeLayer", out.activeLayer);
  in.optional("model", out.model);
  in.optional("prompt", out.prompt);
  in.optional("validationStatus", out.validationStatus);
}

void to_json(OrderedJson& json, const SceneClientSummary& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("name", in.name);
  out.put("color", in.color);
  out.put("kind", in.kind);
  out.put("status", in.status);
  out.put("activeLayer", in.activeLayer);
  out.put("model", in.model);
  out.put("prompt", in.prompt);
  out.put("validationStatus", in.validationStatus);
}

}  // namespace tovel::editor

#pragma once

// Who else is at work in the project: clients and agents the server reports
// in a scene, and the in-memory selection presence of another client.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct SceneClientSummary {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> kind;  // "ai" marks an agent
  std::optional<std::string> status;
  std::optional<std::string> activeLayer;
  std::optional<std::string> model;
  std::optional<std::string> prompt;
  std::optional<std::string> validationStatus;

  const std::string& identity() const { return id; }
  bool operator==(const SceneClientSummary&) const = default;
};

// Never encoded; two presences of one client differ when stamped apart.
struct RemoteSelectionPresence {
  std::string clientId;
  std::string name;
  std::string color;
  std::string activeLayer;
  std::string kind;
  std::string status;
  std::string model;
  std::string prompt;
  std::string validationStatus;
  std::chrono::system_clock::time_point updatedAt;

  const std::string& id() const { return clientId; }
  bool operator==(const RemoteSelectionPresence&) const = default;
};

// The clients the server lists for a scene path. The path is trimmed; a
// path written with back slashes or doubled slashes finds the entry of its
// forward-slash form (one pass each, so three slashes in a row become two).
std::vector<SceneClientSummary> sceneClientsFor(
    const std::map<std::string, std::vector<SceneClientSummary>>& activeSceneClients, std::string_view path);

void from_json(const Json& json, SceneClientSummary& out);
void to_json(OrderedJson& json, const SceneClientSummary& in);

}  // namespace tovel::editor

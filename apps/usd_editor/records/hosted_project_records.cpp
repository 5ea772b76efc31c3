/*
 * Turns the server's project summaries into sorted list entries, keeps a JSON text of launch
 * scopes keyed by server, and maps the server's replies to and from JSON. Storing and loading a
 * scope both go through hostedLaunchScopeServerKey and storedLaunchScopeObject, so they agree on
 * the key and on how unreadable text is treated. The scope functions hold no state: the caller
 * passes the stored text in and keeps the text that comes back. Each record's reader and writer
 * use the same key names and must change together.
 */
#include "apps/usd_editor/records/hosted_project_records.hpp"

#include <algorithm>

#include <QString>

#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

HostedProject hostedProjectFromSummary(const HostedProjectSummary& summary, std::string_view currentProjectId,
                                       std::string_view currentProjectPath, bool adoptingServerCurrentScope) {
  HostedProject entry;
  // Stays empty when the server sends no id; id() returns the path, so the entry still has an
  // identifier.
  entry.stableId = summary.id.value_or("");
  entry.path = summary.path;
  if (summary.name.empty()) {
    const std::string_view last = path_text::lastComponent(summary.path);
    const std::size_t dot = last.rfind('.');
    // Only the last extension goes: "a.b.c" becomes "a.b". A dot in first place is part of the
    // name, so ".demo" stays whole instead of becoming empty.
    entry.name = std::string(dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot));
  } else {
    entry.name = summary.name;
  }
  entry.scenePath = summary.scene;
  entry.source = "Server";
  // A known project id decides alone: a summary without an id, or with another one, does not match
  // even if its path does. Paths are compared only when the editor has no id, and the emptiness
  // test keeps an unset path from matching a summary whose path is empty.
  const bool open = !currentProjectId.empty() ? (summary.id && *summary.id == currentProjectId)
                                              : (!currentProjectPath.empty() && currentProjectPath == summary.path);
  entry.isCurrent = (adoptingServerCurrentScope && summary.current) || open;
  entry.role = summary.role;
  // Comparing the optional with true makes an absent permission count as false.
  entry.canInvite = summary.canInvite == true;
  // Zero also stands for a count the server did not give, either without members or without their
  // total.
  entry.memberCount = summary.members ? summary.members->total.value_or(0) : 0;
  return entry;
}

bool hostedProjectComesBefore(const HostedProject& a, const HostedProject& b) {
  // More than one entry can be current when the server's scope is adopted; those fall through to
  // the source and name rules below.
  if (a.isCurrent != b.isCurrent) return a.isCurrent;
  if (a.source == b.source) return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
  return localizedCaseInsensitiveCompare(a.source, b.source) < 0;
}

void sortHostedProjects(std::vector<HostedProject>& projects) {
  std::stable_sort(projects.begin(), projects.end(), hostedProjectComesBefore);
}

std::string hostedLaunchScopeServerKey(std::string_view serverAddress) {
  // White space goes first so that slashes behind it are reached: " Host/ " ends as "host". An
  // address made only of slashes and outer white space gives an empty key.
  std::string_view key = trimmedWhitespace(serverAddress);
  while (!key.empty() && key.front() == '/') key.remove_prefix(1);
  while (!key.empty() && key.back() == '/') key.remove_suffix(1);
  const std::string text(key);
  // Lower-casing goes through QString so that letters outside ASCII are folded as well, which a
  // byte-wise pass over UTF-8 could not do.
  const QString lowered = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
  return lowered.toStdString();
}

namespace {

// The stored map as a JSON object, entries left undecoded; an empty object
// for text that is not one.
OrderedJson storedLaunchScopeObject(std::string_view stored) {
  // With exceptions off, a failed parse gives a discarded value, which is not an object and so
  // takes the same path as valid JSON of another kind.
  OrderedJson object = OrderedJson::parse(stored, nullptr, false);
  return object.is_object() ? object : OrderedJson::object();
}

std::optional<HostedProjectLaunchScope> decodedLaunchScope(const OrderedJson& entry) {
  try {
    // The entry goes back to text because from_json takes the unordered Json type, while the
    // stored map is held as OrderedJson.
    return decode_record<HostedProjectLaunchScope>(entry.dump());
  } catch (const RecordDecodeError&) {
    return std::nullopt;
  }
}

}  // namespace

std::map<std::string, HostedProjectLaunchScope> decodeHostedLaunchScopes(std::string_view stored) {
  std::map<std::string, HostedProjectLaunchScope> scopes;
  // Kept in a named variable because items() only refers to the object; a temporary would be
  // destroyed before the loop body ran.
  const OrderedJson object = storedLaunchScopeObject(stored);
  for (const auto& [key, entry] : object.items()) {
    if (auto scope = decodedLaunchScope(entry)) scopes.emplace(key, std::move(*scope));
  }
  return scopes;
}

// Writes only what the map holds, so decoding and then encoding loses the entries that did not
// decode. Use storeHostedLaunchScope to change one server's scope.
std::string encodeHostedLaunchScopes(const std::map<std::string, HostedProjectLaunchScope>& scopes) {
  return json_fields::write_value(scopes).dump();
}

std::string storeHostedLaunchScope(std::string_view stored, const HostedProjectLaunchScope& scope,
                                   std::string_view serverAddress) {
  const std::string key = hostedLaunchScopeServerKey(serverAddress);
  // Returns before parsing, so even text that is not JSON comes back byte for byte.
  if (key.empty()) return std::string(stored);
  // Other servers' entries travel as they stand, even one this editor cannot
  // read (a newer editor's): only this server's entry is replaced.
  OrderedJson object = storedLaunchScopeObject(stored);
  OrderedJson entry;
  to_json(entry, scope);
  // An existing key is replaced in its place and a new one goes to the end, since OrderedJson
  // keeps insertion order.
  object[key] = std::move(entry);
  return object.dump();
}

std::optional<HostedProjectLaunchScope> loadHostedLaunchScope(std::string_view stored,
                                                              std::string_view serverAddress) {
  const std::string key = hostedLaunchScopeServerKey(serverAddress);
  if (key.empty()) return std::nullopt;
  const OrderedJson object = storedLaunchScopeObject(stored);
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // An entry that is present but does not decode gives the same empty result as a missing one.
  return decodedLaunchScope(*found);
}

void from_json(const Json& json, HostedProjectSummary& out) {
  const ObjectReader in(json);
  in.optional("id", out.id);
  in.required("name", out.name);
  in.required("path", out.path);
  in.required("scene", out.scene);
  in.required("current", out.current);
  in.optional("role", out.role);
  in.optional("canInvite", out.canInvite);
  in.optional("canEdit", out.canEdit);
  in.optional("members", out.members);
}

void from_json(const Json& json, HostedProjectsResponse& out) {
  const ObjectReader in(json);
  in.required("root", out.root);
  in.required("current", out.current);
  // One summary that fails to decode fails the whole response, unlike the launch scope map, which
  // skips bad entries. The error carries the key and the index of the summary.
  in.required("projects", out.projects);
}

void from_json(const Json& json, HostedProjectOperationResponse& out) {
  const ObjectReader in(json);
  in.required("accepted", out.accepted);
  in.required("revision", out.revision);
  in.required("message", out.message);
  in.optional("projectId", out.projectId);
  in.optional("projectPath", out.projectPath);
  in.optional("workspace", out.workspace);
  in.optional("scene", out.scene);
  in.optional("stageEnvelope", out.stageEnvelope);
  in.optional("stageNotModified", out.stageNotModified);
  in.optional("stageETag", out.stageETag);
  in.optional("stageEpoch", out.stageEpoch);
  // The epoch arrives beside the envelope, not through it, so it is copied in once both have been
  // read. This overwrites any epoch the envelope had, with an empty one when the reply names none.
  if (out.stageEnvelope) out.stageEnvelope->epoch = out.stageEpoch.value_or("");
}

void from_json(const Json& json, HostedDeepLinkResponse& out) {
  const ObjectReader in(json);
  // The only required key: a reply holding nothing else still decodes, so callers must test each
  // other field before use.
  in.required("accepted", out.accepted);
  in.optional("message", out.message);
  in.optional("id", out.id);
  in.optional("project", out.project);
  in.optional("scene", out.scene);
  in.optional("sceneRef", out.sceneRef);
  in.optional("workspace", out.workspace);
  in.optional("address", out.address);
}

void from_json(const Json& json, HostedProjectInviteResponse& out) {
  const ObjectReader in(json);
  in.required("accepted", out.accepted);
  // Optional here, while the project operation reply fails to decode without its revision.
  in.optional("revision", out.revision);
  in.required("message", out.message);
  in.optional("email", out.email);
  in.optional("role", out.role);
  in.optional("inviteLink", out.inviteLink);
  in.optional("emailSent", out.emailSent);
  in.optional("emailError", out.emailError);
  in.optional("accessGranted", out.accessGranted);
  in.optional("autoAccepted", out.autoAccepted);
  in.optional("invitePending", out.invitePending);
}

void from_json(const Json& json, HostedProjectLaunchScope& out) {
  const ObjectReader in(json);
  // Null or missing fails, but an empty string passes. A failure here is what decodedLaunchScope
  // turns into no scope.
  in.required("projectId", out.projectId);
  in.required("projectPath", out.projectPath);
  in.required("scenePath", out.scenePath);
  in.required("workspace", out.workspace);
}

void to_json(OrderedJson& json, const HostedProjectSummary& in) {
  // Resets the target to an empty object, so anything it held before is dropped.
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("name", in.name);
  out.put("path", in.path);
  out.put("scene", in.scene);
  out.put("current", in.current);
  out.put("role", in.role);
  out.put("canInvite", in.canInvite);
  out.put("canEdit", in.canEdit);
  out.put("members", in.members);
}

void to_json(OrderedJson& json, const HostedProjectsResponse& in) {
  ObjectWriter out(json);
  out.put("root", in.root);
  out.put("current", in.current);
  out.put("projects", in.projects);
}

void to_json(OrderedJson& json, const HostedProjectOperationResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("message", in.message);
  out.put("projectId", in.projectId);
  out.put("projectPath", in.projectPath);
  out.put("workspace", in.workspace);
  out.put("scene", in.scene);
  out.put("stageEnvelope", in.stageEnvelope);
  out.put("stageNotModified", in.stageNotModified);
  out.put("stageETag", in.stageETag);
  // Taken from the record's own field, not from the envelope. A record built in code must set it
  // here, or reading the text back leaves the envelope's epoch empty.
  out.put("stageEpoch", in.stageEpoch);
}

void to_json(OrderedJson& json, const HostedDeepLinkResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("message", in.message);
  out.put("id", in.id);
  out.put("project", in.project);
  out.put("scene", in.scene);
  out.put("sceneRef", in.sceneRef);
  out.put("workspace", in.workspace);
  out.put("address", in.address);
}

void to_json(OrderedJson& json, const HostedProjectInviteResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("message", in.message);
  out.put("email", in.email);
  out.put("role", in.role);
  out.put("inviteLink", in.inviteLink);
  out.put("emailSent", in.emailSent);
  out.put("emailError", in.emailError);
  out.put("accessGranted", in.accessGranted);
  out.put("autoAccepted", in.autoAccepted);
  out.put("invitePending", in.invitePending);
}

void to_json(OrderedJson& json, const HostedProjectLaunchScope& in) {
  ObjectWriter out(json);
  // All four are plain strings and are written even when empty, which the reader needs because it
  // requires every key.
  out.put("projectId", in.projectId);
  out.put("projectPath", in.projectPath);
  out.put("scenePath", in.scenePath);
  out.put("workspace", in.workspace);
}

}  // namespace tovel::editor

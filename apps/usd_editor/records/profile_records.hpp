#pragma once

// People: the signed-in user as the server reports them, the collaborators'
// profiles the editor knows, and a hosted project's member counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct VornMeUser {
  std::string id;
  std::optional<std::string> email;
  std::optional<std::string> displayName;
  std::optional<std::string> color;

  bool operator==(const VornMeUser&) const = default;
};

struct VornMeResponse {
  std::optional<bool> accepted;
  std::optional<bool> authenticated;
  std::optional<bool> authEnabled;
  std::optional<bool> allowed;
  std::optional<VornMeUser> user;
  std::optional<std::string> message;

  bool operator==(const VornMeResponse&) const = default;
};

struct UserProfileSummary {
  std::string id;
  std::optional<std::string> displayName;
  std::optional<std::string> name;
  std::string color;

  // The trimmed display name, else the trimmed name, else the id unchanged.
  std::string resolvedName() const;

  const std::string& identity() const { return id; }
  bool operator==(const UserProfileSummary&) const = default;
};

struct ProjectMemberSummary {
  std::optional<std::int64_t> total;
  std::optional<std::int64_t> owner;
  std::optional<std::int64_t> editor;
  std::optional<std::int64_t> viewer;

  bool operator==(const ProjectMemberSummary&) const = default;
};

// Whether `a` comes before `b`: resolved names, localized and
// case-insensitive; names that compare the same are a tie.
bool profileComesBefore(const UserProfileSummary& a, const UserProfileSummary& b);
void sortProfiles(std::vector<UserProfileSummary>& profiles);

void from_json(const Json& json, VornMeUser& out);
void from_json(const Json& json, VornMeResponse& out);
void from_json(const Json& json, UserProfileSummary& out);
void from_json(const Json& json, ProjectMemberSummary& out);
void to_json(OrderedJson& json, const VornMeUser& in);
void to_json(OrderedJson& json, const VornMeResponse& in);
void to_json(OrderedJson& json, const UserProfileSummary& in);
void to_json(OrderedJson& json, const ProjectMemberSummary& in);

}  // namespace tovel::editor

/*
 * Reads and writes the people records as JSON and sorts profiles by the name that resolvedName
 * picks. Each from_json has a to_json with the same keys in the same order; a field added to one
 * side only would be lost on a round trip.
 */
#include "apps/usd_editor/records/profile_records.hpp"

#include <algorithm>

#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

// Blank counts as missing: a displayName of "  " with a name of " Ada " gives "Ada".
std::string UserProfileSummary::resolvedName() const {
  if (displayName) {
    // The trimmed view is copied into a new string, so the result does not depend on this record
    // staying alive.
    if (const std::string_view trimmed = trimmedWhitespace(*displayName); !trimmed.empty()) return std::string(trimmed);
  }
  if (name) {
    if (const std::string_view trimmed = trimmedWhitespace(*name); !trimmed.empty()) return std::string(trimmed);
  }
  return id;
}

bool profileComesBefore(const UserProfileSummary& a, const UserProfileSummary& b) {
  // A tie must give false, as std::stable_sort needs a strict order; "<= 0" would break that. Both
  // names are built anew for each comparison.
  return localizedCaseInsensitiveCompare(a.resolvedName(), b.resolvedName()) < 0;
}

void sortProfiles(std::vector<UserProfileSummary>& profiles) {
  // Stable, so profiles whose names compare the same keep their incoming order.
  std::stable_sort(profiles.begin(), profiles.end(), profileComesBefore);
}

void from_json(const Json& json, VornMeUser& out) {
  const ObjectReader in(json);
  in.required("id", out.id);
  in.optional("email", out.email);
  in.optional("displayName", out.displayName);
  in.optional("color", out.color);
}

// Every field is optional, which keeps an answer that was not given apart from false.
void from_json(const Json& json, VornMeResponse& out) {
  const ObjectReader in(json);
  in.optional("accepted", out.accepted);
  in.optional("authenticated", out.authenticated);
  in.optional("authEnabled", out.authEnabled);
  in.optional("allowed", out.allowed);
  in.optional("user", out.user);
  in.optional("message", out.message);
}

void from_json(const Json& json, UserProfileSummary& out) {
  const ObjectReader in(json);
  in.required("id", out.id);
  in.optional("displayName", out.displayName);
  in.optional("name", out.name);
  // Required here but optional in VornMeUser, because this record holds a plain string with no
  // absent state.
  in.required("color", out.color);
}

// The counts are taken as they come; total is not checked against the three roles.
void from_json(const Json& json, ProjectMemberSummary& out) {
  const ObjectReader in(json);
  in.optional("total", out.total);
  in.optional("owner", out.owner);
  in.optional("editor", out.editor);
  in.optional("viewer", out.viewer);
}

void to_json(OrderedJson& json, const VornMeUser& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("email", in.email);
  out.put("displayName", in.displayName);
  out.put("color", in.color);
}

void to_json(OrderedJson& json, const VornMeResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("authenticated", in.authenticated);
  out.put("authEnabled", in.authEnabled);
  out.put("allowed", in.allowed);
  out.put("user", in.user);
  out.put("message", in.message);
}

void to_json(OrderedJson& json, const UserProfileSummary& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("displayName", in.displayName);
  out.put("name", in.name);
  out.put("color", in.color);
}

void to_json(OrderedJson& json, const ProjectMemberSummary& in) {
  ObjectWriter out(json);
  out.put("total", in.total);
  out.put("owner", in.owner);
  out.put("editor", in.editor);
  out.put("viewer", in.viewer);
}

}  // namespace tovel::editor

/*
 * Converts the server's error bodies to and from JSON and turns a raw number into a connection
 * action. Every field of these bodies is read as optional, so a sparse error body still yields a
 * record with the missing parts empty.
 */
#include "apps/usd_editor/records/connection_issue_records.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

// The range is checked on the 64-bit number, before the narrowing cast: 4294967297 would otherwise
// be cut down to 1 and pass for `login`. The upper bound must move when the enum gains a value.
std::optional<VornConnectionAction> vornConnectionActionFromRaw(std::int64_t raw) {
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<VornConnectionAction>(raw);
}

void from_json(const Json& json, VornConnectionProject& out) {
  const ObjectReader in(json);
  in.optional("id", out.id);
  in.optional("name", out.name);
  in.optional("accessible", out.accessible);
  in.optional("requestStatus", out.requestStatus);
}

void from_json(const Json& json, VornErrorEnvelope& out) {
  const ObjectReader in(json);
  in.optional("accepted", out.accepted);
  in.optional("code", out.code);
  in.optional("message", out.message);
  in.optional("project", out.project);
}

void from_json(const Json& json, VornErrorBody& out) {
  const ObjectReader in(json);
  in.optional("code", out.code);
}

void to_json(OrderedJson& json, const VornConnectionProject& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("name", in.name);
  out.put("accessible", in.accessible);
  out.put("requestStatus", in.requestStatus);
}

void to_json(OrderedJson& json, const VornErrorEnvelope& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("code", in.code);
  out.put("message", in.message);
  out.put("project", in.project);
}

void to_json(OrderedJson& json, const VornErrorBody& in) {
  ObjectWriter out(json);
  out.put("code", in.code);
}

}  // namespace tovel::editor

#include "apps/usd_editor/records/json_fields.hpp"

#include <limits>

namespace tovel::editor {

Json parse_record_json(std::string_view text) {
  // Without exceptions the parser hands back a discarded value on any error;
  // its defaults already refuse comments, control bytes and invalid UTF-8.
  Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw RecordDecodeError("", "not valid JSON");
  return json;
}

Json parse_record_json(std::istream& text) {
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw RecordDecodeError("", "not valid JSON");
  return json;
}

namespace json_fields {

void read_value(const Json& json, std::string& out) {
  if (!json.is_string()) throw RecordDecodeError("", "not a text");
  out = json.get_ref<const std::string&>();
}

void read_value(const Json& json, bool& out) {
  if (!json.is_boolean()) throw RecordDecodeError("", "not a boolean");
  out = json.get<bool>();
}

// The type tests come first: get<> on an unchecked value would wrap a negative
// number or truncate a fraction without a word.
void read_value(const Json& json, std::uint64_t& out) {
  if (json.is_number_unsigned()) {
    out = json.get<std::uint64_t>();
    return;
  }
  // Parsed text gives unsigned values for every non-negative integer; a
  // value built in code from a signed integer arrives as signed.
  if (json.is_number_integer() && json.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(json.get<std::int64_t>());
    return;
  }
  throw RecordDecodeError("", "not an unsigned 64-bit integer");
}

void read_value(const Json& json, std::int64_t& out) {
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw RecordDecodeError("", "not a signed 64-bit integer");
    }
    out = static_cast<std::int64_t>(value);
    return;
  }
  if (!json.is_number_integer()) throw RecordDecodeError("", "not a signed 64-bit integer");
  out = json.get<std::int64_t>();
}

void read_value(const Json& json, double& out) {
  if (!json.is_number()) throw RecordDecodeError("", "not a number");
  out = json.get<double>();
}

ObjectReader::ObjectReader(const Json& json) : json_(json) {
  if (!json.is_object()) throw RecordDecodeError("", "not an object");
}

const Json* ObjectReader::find(const char* key) const {
  const auto it = json_.find(key);
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace json_fields
}  // namespace tovel::editor

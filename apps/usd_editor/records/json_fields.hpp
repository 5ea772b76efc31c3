#pragma once

// Field-level JSON reading and writing shared by every editor record.
//
// Reading is strict: a field typed integer takes JSON integers only (a number
// written with a fraction or an exponent is refused even when whole), unsigned
// fields refuse negatives and anything past the unsigned 64-bit range (which
// nlohmann-json hands over as floating point), and reals take any number.
// Writing goes into nlohmann::ordered_json so that keys come out in the order
// the record's writer puts them, which is the record's declaration order.

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/records/record_decode_error.hpp"
#include "apps/usd_editor/records/shared_list.hpp"

namespace tovel::editor {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses one whole JSON text. Anything that is not strict JSON (raw control
// bytes in strings, invalid UTF-8, comments, trailing bytes) fails with the
// decode error.
Json parse_record_json(std::string_view text);

// Parses `text` and decodes one record of type T from it.
template <class T>
T decode_record(std::string_view text) {
  const Json json = parse_record_json(text);
  return json.template get<T>();
}

// The same from a stream (a reply body kept in a file), read as it is
// parsed, so that its text and the decoded record are never held together.
Json parse_record_json(std::istream& text);

template <class T>
T decode_record(std::istream& text) {
  const Json json = parse_record_json(text);
  return json.template get<T>();
}

// Encodes a record as compact JSON text in its fixed key order.
template <class T>
std::string encode_record(const T& record) {
  return OrderedJson(record).dump();
}

namespace json_fields {

void read_value(const Json& json, std::string& out);
void read_value(const Json& json, bool& out);
void read_value(const Json& json, std::uint64_t& out);
void read_value(const Json& json, std::int64_t& out);
void read_value(const Json& json, double& out);

// Records decode through their own from_json (found by argument lookup).
template <class T>
void read_value(const Json& json, T& out) {
  from_json(json, out);
}

template <class T>
void read_value(const Json& json, std::vector<T>& out) {
  if (!json.is_array()) throw RecordDecodeError("", "not an array");
  std::vector<T> values;
  values.reserve(json.size());  // the elements exist already: the count is not a claim
  std::size_t index = 0;
  for (const Json& element : json) {
    T value{};
    try {
      read_value(element, value);
    } catch (const RecordDecodeError& error) {
      throw error.inside_index(index);
    }
    values.push_back(std::move(value));
    ++index;
  }
  out = std::move(values);
}

template <class T>
void read_value(const Json& json, SharedList<T>& out) {
  std::vector<T> values;
  read_value(json, values);
  out = SharedList<T>(std::move(values));
}

template <class T>
void read_value(const Json& json, std::map<std::string, T>& out) {
  if (!json.is_object()) throw RecordDecodeError("", "not an object");
  std::map<std::string, T> values;
  for (auto it = json.begin(); it != json.end(); ++it) {
    T value{};
    try {
      read_value(it.value(), value);
    } catch (const RecordDecodeError& error) {
      throw error.inside_key(it.key());
    }
    values.emplace(it.key(), std::move(value));
  }
  out = std::move(values);
}

// Reads the members of one JSON object. Every failure names the key.
class ObjectReader {
 public:
  explicit ObjectReader(const Json& json);

  // Present, non-null and of the right type.
  template <class T>
  void required(const char* key, T& out) const {
    const Json* value = find(key);
    if (value == nullptr) throw RecordDecodeError(key, "missing");
    read_at(key, *value, out);
  }

  // Missing or null gives none.
  template <class T>
  void optional(const char* key, std::optional<T>& out) const {
    out.reset();
    if (const Json* value = find(key)) {
      T decoded{};
      read_at(key, *value, decoded);
      out = std::move(decoded);
    }
  }

  // Missing or null gives `fallback`.
  template <class T, class D>
  void defaulted(const char* key, T& out, D&& fallback) const {
    if (const Json* value = find(key)) {
      read_at(key, *value, out);
    } else {
      out = std::forward<D>(fallback);
    }
  }

  // Whether the key is there with a non-null value.
  bool has(const char* key) const { return find(key) != nullptr; }

  // The raw value of a required key, for callers that walk it themselves.
  const Json& member(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr) throw RecordDecodeError(key, "missing");
    return *value;
  }

 private:
  const Json* find(const char* key) const;

  template <class T>
  static void read_at(const char* key, const Json& value, T& out) {
    try {
      read_value(value, out);
    } catch (const RecordDecodeError& error) {
      throw error.inside_key(key);
    }
  }

  const Json& json_;
};

inline OrderedJson write_value(const std::string& value) { return value; }
inline OrderedJson write_value(bool value) { return value; }
inline OrderedJson write_value(std::uint64_t value) { return value; }
inline OrderedJson write_value(std::int64_t value) { return value; }
inline OrderedJson write_value(double value) { return value; }

template <class T>
OrderedJson write_value(const T& record) {
  OrderedJson json;
  to_json(json, record);
  return json;
}

template <class T>
OrderedJson write_value(const std::vector<T>& values) {
  OrderedJson json = OrderedJson::array();
  for (const T& value : values) json.push_back(write_value(value));
  return json;
}

template <class T>
OrderedJson write_value(const SharedList<T>& values) {
  OrderedJson json = OrderedJson::array();
  for (const T& value : values) json.push_back(write_value(value));
  return json;
}

template <class T>
OrderedJson write_value(const std::map<std::string, T>& values) {
  OrderedJson json = OrderedJson::object();
  for (const auto& [key, value] : values) json[key] = write_value(value);
  return json;
}

// Writes the members of one JSON object in the order of the calls.
class ObjectWriter {
 public:
  explicit ObjectWriter(OrderedJson& json) : json_(json) { json_ = OrderedJson::object(); }

  template <class T>
  void put(const char* key, const T& value) {
    json_[key] = write_value(value);
  }

  // Absent optionals are left out, never written as null.
  template <class T>
  void put(const char* key, const std::optional<T>& value) {
    if (value) json_[key] = write_value(*value);
  }

 private:
  OrderedJson& json_;
};

}  // namespace json_fields
}  // namespace tovel::editor

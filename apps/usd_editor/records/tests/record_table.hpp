#pragma once

// One table per record: a complete object, which of its keys are required,
// and what each key's absence must do. Every key is tried missing, null and
// of the wrong type; encoding must write exactly the Part's keys.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor::testing {

struct RecordTable {
  Json full;                          // every key present with a valid value
  std::set<std::string> required;     // missing or null fails
  std::set<std::string> alwaysWritten;  // written even when absent on input (defaults)
};

// A value of another JSON type than `value`.
inline Json wrong_type_for(const Json& value) {
  if (value.is_object()) return 5;
  if (value.is_string()) return Json::array({1});
  return "text";
}

inline std::set<std::string> keys_of(const OrderedJson& json) {
  std::set<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.insert(it.key());
  return keys;
}

template <class T>
void check_record_table(const RecordTable& table) {
  // The full object decodes and encodes back with every one of its keys.
  T decoded{};
  ASSERT_NO_THROW(decoded = table.full.get<T>()) << table.full.dump();
  std::set<std::string> all_keys;
  for (auto it = table.full.begin(); it != table.full.end(); ++it) all_keys.insert(it.key());
  EXPECT_EQ(keys_of(OrderedJson(decoded)), all_keys);

  // Unknown keys are ignored.
  Json extra = table.full;
  extra["someKeyNoRecordHas"] = Json::array({1, 2});
  EXPECT_NO_THROW((void)extra.get<T>());

  for (auto it = table.full.begin(); it != table.full.end(); ++it) {
    const std::string& key = it.key();
    const bool required = table.required.count(key) != 0;
    Json missing = table.full;
    missing.erase(key);
    Json null_value = table.full;
    null_value[key] = nullptr;
    Json wrong = table.full;
    wrong[key] = wrong_type_for(it.value());
    if (required) {
      EXPECT_THROW((void)missing.get<T>(), RecordDecodeError) << "missing " << key;
      EXPECT_THROW((void)null_value.get<T>(), RecordDecodeError) << "null " << key;
    } else {
      T from_missing{};
      ASSERT_NO_THROW(from_missing = missing.get<T>()) << "missing " << key;
      T from_null{};
      ASSERT_NO_THROW(from_null = null_value.get<T>()) << "null " << key;
      // An absent optional is left out; a defaulted field is written anyway.
      const std::set<std::string> written = keys_of(OrderedJson(from_missing));
      EXPECT_EQ(written.count(key) != 0, table.alwaysWritten.count(key) != 0) << "written " << key;
      EXPECT_EQ(OrderedJson(from_missing), OrderedJson(from_null)) << key;
    }
    try {
      (void)wrong.get<T>();
      ADD_FAILURE() << "wrong type accepted for " << key;
    } catch (const RecordDecodeError& error) {
      EXPECT_EQ(error.path().rfind(key, 0), 0u) << error.what();
    }
  }

  // Written output never holds null.
  EXPECT_EQ(OrderedJson(decoded).dump().find("null"), std::string::npos);
}

}  // namespace tovel::editor::testing

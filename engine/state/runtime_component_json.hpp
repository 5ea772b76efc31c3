#pragma once

// One component as a JSON value, for the capsule and query views: an authored
// record decoded by its payload codec, or a captured runtime state read in its
// capture layout. A value that cannot be decoded never fails the view: it is
// written {"binaryBytes":N} with N its byte count.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/state/runtime_component_state.hpp"

#include <string>
#include <string_view>

namespace tovel {

// `name` is the component name found for the record's type id ("Unknown"
// when none matched).
void append_authored_component_value_json(std::string& out, const ComponentRecord& record, std::string_view name);
[[nodiscard]] std::string authored_component_value_json(const ComponentRecord& record, std::string_view name);

// The state's version is not consulted; bytes after the last field are ignored.
void append_runtime_component_value_json(std::string& out, const RuntimeComponentState& state);
[[nodiscard]] std::string runtime_component_value_json(const RuntimeComponentState& state);

// The name of the first of the sixteen named authored component types whose
// type id equals `type_id`, else "Unknown".
[[nodiscard]] std::string_view authored_component_name(StableComponentTypeId type_id);

}  // namespace tovel

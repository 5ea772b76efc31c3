#pragma once

// The JSON answers of runtime control: a capsule's summary (and, with
// details, its script state, entities and bodies), and a runtime query's
// result. Compact, keys in a fixed order, written by hand.

#include "engine/state/runtime_capsule.hpp"
#include "engine/state/runtime_query.hpp"

#include <string>

namespace tovel {

[[nodiscard]] std::string runtime_capsule_json(const RuntimeCapsule& capsule, bool include_details);
// The capsule form with details, stamped with this build, platform and the
// current time, ending in "truncated".
[[nodiscard]] std::string runtime_query_result_json(const RuntimeQueryResult& result);

}  // namespace tovel

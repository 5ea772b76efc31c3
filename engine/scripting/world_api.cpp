#include "engine/scripting/world_api.hpp"

#include <array>
#include <utility>

namespace tovel {
namespace {

using Entry = std::pair<std::string_view, lua_CFunction>;

constexpr std::array kWorldMethods{
    Entry{"view", world_view},
    Entry{"query", world_query},
    Entry{"query_count", world_query_count},
    Entry{"query_first", world_query_first},
    Entry{"has_component", world_has_component},
    Entry{"emit", world_emit},
    Entry{"events", world_events},
    Entry{"state_get", world_state_get},
    Entry{"state_set", world_state_set},
    Entry{"state_add", world_state_add},
    Entry{"state_toggle", world_state_toggle},
    Entry{"entity_state_get", world_entity_state_get},
    Entry{"entity_state_set", world_entity_state_set},
    Entry{"time", world_time},
    Entry{"after", world_after},
    Entry{"every", world_every},
    Entry{"cancel_timer", world_cancel_timer},
    Entry{"preload_asset", world_preload_asset},
    Entry{"release_asset", world_release_asset},
};

}  // namespace

lua_CFunction world_function(std::string_view name) {
    for (const auto& [method, function] : kWorldMethods) {
        if (method == name) {
            return function;
        }
    }
    return nullptr;
}

}  // namespace tovel
